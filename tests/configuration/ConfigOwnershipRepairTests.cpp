/*
 * Checks how ConfigOwnershipRepair hands a root-owned configuration back to its user, and when it
 * refuses. Each test arranges a .zendrova directory in a temporary home, runs the repair for one
 * fixed user and compares the message, or its absence, with the expected one. Successful and
 * harmless cases return nullopt and are followed by a look at owners and modes. Refusals are
 * table-driven: each entry brings a function that builds the directory and the message it must
 * lead to. Files really change owner, so the tests are skipped without root.
 */
#include "zendrova/configuration/ConfigOwnershipRepair.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace zendrova {
namespace {

namespace fs = std::filesystem;

// Plain numbers suffice, since chown needs no matching account. They have to differ from each
// other and from 0, or a foreign owner would pass for the user or root.
constexpr uid_t user = 60001;
constexpr gid_t userGroup = 60001;
constexpr uid_t otherUser = 60002;
constexpr uid_t thirdUser = 60003;

struct Ownership {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    // Lets one expectation compare owner, group and mode together.
    bool operator==(const Ownership&) const = default;
};

// Uses lstat, so a symbolic link is described by its own owner and not by its target's. The test
// with a linked configuration depends on this.
Ownership ownershipOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_uid, status.st_gid, status.st_mode & 07777};
}

// Meant for real files and directories: lchown would change a link itself, but chmod follows it.
// The explicit chmod makes the mode independent of the umask.
void own(const fs::path& path, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The members are public because the arrange functions of the refusal table work on the fixture
// from outside the class.
class ConfigOwnershipRepairTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!test::runningAsRoot()) {
            GTEST_SKIP() << "ownership repair changes file owners, which needs root";
        }
        // Just names the paths; nothing is created, so each test decides what exists.
        directory = temporary.path() / ".zendrova";
        configuration = directory / "config.toml";
        lock = directory / "config.toml.lock";
    }

    void makeUserDirectory() {
        fs::create_directory(directory);
        own(directory, user, userGroup, 0700);
    }

    void writeRootConfiguration() {
        test::writeFile(configuration, "[peer.a]\n");
        own(configuration, 0, 0, 0644);
    }

    // Returns nullopt when there is nothing to report, otherwise the reason for refusing.
    std::optional<std::string> repair() { return ConfigOwnershipRepair::repair(temporary.path(), user, userGroup); }
    test::TemporaryDirectory temporary;
    fs::path directory, configuration, lock;
};

TEST_F(ConfigOwnershipRepairTest, MissingDirectoryIsNothingToRepair) {
    EXPECT_EQ(repair(), std::nullopt);
    EXPECT_FALSE(fs::exists(directory));
}

TEST_F(ConfigOwnershipRepairTest, RootOwnedConfigurationAndMissingLockAreGivenBack) {
    makeUserDirectory();
    writeRootConfiguration();
    EXPECT_EQ(repair(), std::nullopt);
    EXPECT_EQ(ownershipOf(configuration), (Ownership{user, userGroup, 0600}));
    // No lock was planted, so the repair has to create it, and as the user's own file. A lock left
    // to root could shut the user out.
    EXPECT_EQ(ownershipOf(lock), (Ownership{user, userGroup, 0600}));
    EXPECT_EQ(test::readFile(configuration), "[peer.a]\n");
}

TEST_F(ConfigOwnershipRepairTest, SymbolicLinkConfigurationIsLeftAlone) {
    makeUserDirectory();
    const fs::path target = temporary.path() / "elsewhere.toml";
    test::writeFile(target, "secret");
    own(target, 0, 0, 0644);
    fs::create_symlink(target, configuration);
    // A linked configuration is no error but is skipped. Following it would give the user whatever
    // root-owned file the link names.
    EXPECT_EQ(repair(), std::nullopt);
    EXPECT_EQ(ownershipOf(target), (Ownership{0, 0, 0644}));
    EXPECT_TRUE(fs::is_symlink(configuration));
    // The test itself made the link as root, so uid 0 here means the link was not handed over
    // either.
    EXPECT_EQ(ownershipOf(configuration).uid, 0u);
}

TEST_F(ConfigOwnershipRepairTest, LockOwnedByThirdUserStopsBeforeTheConfiguration) {
    makeUserDirectory();
    writeRootConfiguration();
    test::writeFile(lock, "");
    own(lock, thirdUser, thirdUser, 0600);
    EXPECT_EQ(repair(), std::string(ConfigOwnershipRepair::lockUnsafe));
    // The configuration alone would have been repaired, as an earlier test shows. That it still
    // belongs to root proves the lock is checked before anything else is changed.
    EXPECT_EQ(ownershipOf(configuration), (Ownership{0, 0, 0644}));
    EXPECT_EQ(ownershipOf(lock).uid, thirdUser);
}

// Cases that end in a refusal, each set up by its own arrangement of the directory.
struct Refusal {
    const char* name;
    // Takes the base fixture, so the same helpers serve the plain tests and the table.
    std::function<void(ConfigOwnershipRepairTest&)> arrange;
    std::string_view expected;
};

class ConfigOwnershipRepairRefusalTest : public ConfigOwnershipRepairTest,
                                         public ::testing::WithParamInterface<Refusal> {};

TEST_P(ConfigOwnershipRepairRefusalTest, Refuses) {
    GetParam().arrange(*this);
    EXPECT_EQ(repair(), std::string(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigOwnershipRepairRefusalTest,
    ::testing::Values(
        Refusal{"DirectoryOwnedByOtherUser",
                [](auto& t) {
                    fs::create_directory(t.directory);
                    own(t.directory, otherUser, otherUser, 0700);
                },
                ConfigOwnershipRepair::directoryNotOwned},
        Refusal{"DirectoryIsSymbolicLink",
                [](auto& t) {
                    // The real directory has the right owner and mode, which leaves the link as
                    // the sole reason to refuse.
                    fs::create_directory(t.temporary.path() / "real");
                    own(t.temporary.path() / "real", user, userGroup, 0700);
                    fs::create_directory_symlink(t.temporary.path() / "real", t.directory);
                },
                ConfigOwnershipRepair::couldNotOpenDirectory},
        Refusal{"HardLinkedConfiguration",
                [](auto& t) {
                    t.makeUserDirectory();
                    t.writeRootConfiguration();
                    // Owner and mode belong to the inode, not the name, so repairing the
                    // configuration would also hand over the file under its second name.
                    fs::create_hard_link(t.configuration, t.temporary.path() / "second-name");
                },
                ConfigOwnershipRepair::configurationUnsafe},
        Refusal{"ConfigurationOwnedByOtherUser",
                [](auto& t) {
                    t.makeUserDirectory();
                    test::writeFile(t.configuration, "");
                    // Neither root nor the user owns it, so there is no root-owned file to give
                    // back.
                    own(t.configuration, otherUser, otherUser, 0600);
                },
                ConfigOwnershipRepair::configurationUnsafe},
        Refusal{"ConfigurationIsFifo",
                [](auto& t) {
                    t.makeUserDirectory();
                    // Created by root, like a configuration that would be repaired, so the file
                    // type alone makes the difference.
                    ASSERT_EQ(::mkfifo(t.configuration.c_str(), 0600), 0);
                },
                ConfigOwnershipRepair::configurationUnsafe},
        Refusal{"LockIsSymbolicLink",
                [](auto& t) {
                    t.makeUserDirectory();
                    // The repair must fail to open the lock rather than follow the link to a
                    // system file.
                    fs::create_symlink("/etc/passwd", t.lock);
                },
                ConfigOwnershipRepair::couldNotOpenLock},
        Refusal{"LockIsHardLinked",
                [](auto& t) {
                    t.makeUserDirectory();
                    test::writeFile(t.lock, "");
                    // Owner and mode are already right, so the refusal comes from the second link.
                    own(t.lock, user, userGroup, 0600);
                    fs::create_hard_link(t.lock, t.temporary.path() / "lock-copy");
                },
                ConfigOwnershipRepair::lockUnsafe}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zendrova
