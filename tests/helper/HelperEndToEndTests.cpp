// The real helper and real client processes: admission with real uids and fixture account files,
// ownership repair through the helper, and retirement.

#include "HelperHarness.hpp"

#include "common/UUID.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace zendrova {
namespace {

namespace fs = std::filesystem;
using test::HelperHarness;

using namespace test::fixture;

class HelperEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = HelperHarness::unavailableReason()) {
            GTEST_SKIP() << *reason;
        }
    }

    void startHelper(bool withAdmin = true) {
        harness.emplace(passwd(homes.path()), group(withAdmin));
        fs::permissions(homes.path(), fs::perms(0755));
        harness->start();
    }

    HelperHarness::ClientRun hello(uid_t uid, gid_t gid, const fs::path& client) {
        return harness->run(client, uid, gid, {"--json", "hello"});
    }

    test::TemporaryDirectory homes;
    std::optional<HelperHarness> harness;
};

TEST_F(HelperEndToEndTest, AdministratorsAreAdmittedWhateverTheirGroupCount) {
    startHelper();
    for (const auto& [uid, gid] : {std::pair{primaryAdmin, adminGid}, std::pair{manyGroups, gid_t{1502}}}) {
        const auto run = hello(uid, gid, harness->stampedClient());
        EXPECT_EQ(run.exitStatus, 0) << uid << ": " << run.err;
        const auto reply = nlohmann::json::parse(run.out);
        EXPECT_EQ(reply["result"], "ok");
        EXPECT_EQ(reply["status"]["lifecycle"], "running");
        EXPECT_EQ(reply["status"]["build"], 4);
    }
    EXPECT_EQ(harness->log().find("refusing"), std::string::npos) << harness->log();
}

TEST_F(HelperEndToEndTest, NonAdministratorsAreRefusedWithTheirUidLogged) {
    startHelper();
    for (const uid_t uid : {plainUser, noAccount}) {
        const auto run = hello(uid, uid, harness->stampedClient());
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("refused the connection"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(harness->log().find("zendrova-helper: refusing uid " + std::to_string(uid) +
                                      ": not an administrator\n"),
                  std::string::npos)
            << harness->log();
    }
}

TEST_F(HelperEndToEndTest, WithoutAdminGroupEveryoneIsRefused) {
    startHelper(false);
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 2);
    EXPECT_NE(harness->log().find("refusing uid 1501: not an administrator"), std::string::npos) << harness->log();
}

TEST_F(HelperEndToEndTest, ClientsWithoutTheApplicationIdentityOfTheTeamGetNothing) {
    startHelper();
    for (const auto& client : {harness->unstampedClient(), harness->wrongTeamClient()}) {
        const auto run = hello(primaryAdmin, adminGid, client);
        EXPECT_EQ(run.exitStatus, 2) << client;
        EXPECT_TRUE(run.out.empty());
    }
    // The helper is unharmed and still serves the real application.
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 0);
}

TEST_F(HelperEndToEndTest, HelperWithoutOwnTeamRefusesEveryConnection) {
    startHelper();
    // A running helper rereads its own identity for every connection.
    ASSERT_EQ(::removexattr((harness->directory() / "zendrova-helper").c_str(), "security.zendrova.team"), 0);
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 2);
    EXPECT_NE(harness->log().find("zendrova-helper: refusing connections: own code signature has no team identity\n"),
              std::string::npos);
}

// A user's ".zendrova" with a root-owned 0644 configuration, as root leaves it behind.
void makeRootOwnedConfiguration(const fs::path& home, uid_t uid, gid_t gid) {
    fs::create_directories(home / ".zendrova");
    ASSERT_EQ(::chown(home.c_str(), uid, gid), 0);
    ASSERT_EQ(::chown((home / ".zendrova").c_str(), uid, gid), 0);
    test::writeFile(home / ".zendrova" / "config.toml", "[peer.a]\n");
    fs::permissions(home / ".zendrova" / "config.toml", fs::perms(0644));
}

struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status;
}

TEST_F(HelperEndToEndTest, EachClientRepairsItsOwnConfiguration) {
    startHelper();
    makeRootOwnedConfiguration(homes.path() / "primary", primaryAdmin, adminGid);
    makeRootOwnedConfiguration(homes.path() / "second", secondAdmin, adminGid);
    for (const auto& [uid, name] : {std::pair{primaryAdmin, "primary"}, std::pair{secondAdmin, "second"}}) {
        const auto run = harness->run(harness->stampedClient(), uid, adminGid, {"repair-config"});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.out, "ok\n");
        const auto status = statusOf(homes.path() / name / ".zendrova" / "config.toml");
        EXPECT_EQ(status.st_uid, uid);
        EXPECT_EQ(status.st_gid, adminGid);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
}

TEST_F(HelperEndToEndTest, RepairRefusalsCarryTheirMessages) {
    startHelper();
    // primary's configuration directory belongs to second.
    makeRootOwnedConfiguration(homes.path() / "primary", secondAdmin, adminGid);
    const auto foreign = harness->run(harness->stampedClient(), primaryAdmin, adminGid, {"repair-config"});
    EXPECT_EQ(foreign.exitStatus, 1);
    EXPECT_NE(foreign.err.find("the mesh configuration directory is not owned by the current user"), std::string::npos)
        << foreign.err;
    EXPECT_EQ(statusOf(homes.path() / "primary" / ".zendrova" / "config.toml").st_uid, 0u);

    const auto homeless = harness->run(harness->stampedClient(), noHome, adminGid, {"--json", "repair-config"});
    EXPECT_EQ(homeless.exitStatus, 1);
    EXPECT_EQ(nlohmann::json::parse(homeless.out),
              (nlohmann::json{{"result", "failed"}, {"message", "no account for uid 1504"}}));
}

TEST_F(HelperEndToEndTest, RetirementEndsTheHelperWithStatusZeroAfterTheReply) {
    startHelper();
    const auto stale = harness->run(harness->stampedClient(), primaryAdmin, adminGid,
                                    {"retire", "--runtime-id", UUID::random().text()});
    EXPECT_EQ(stale.exitStatus, 1);
    EXPECT_NE(stale.err.find("helper runtime changed before retirement"), std::string::npos) << stale.err;
    EXPECT_FALSE(harness->waitForExit(std::chrono::milliseconds(50)));

    const auto retire = harness->run(harness->stampedClient(), primaryAdmin, adminGid, {"retire"});
    EXPECT_EQ(retire.exitStatus, 0) << retire.err;
    EXPECT_EQ(retire.out, "ok\n");
    EXPECT_EQ(harness->waitForExit(std::chrono::seconds(5)), 0);
}

}  // namespace
}  // namespace zendrova
