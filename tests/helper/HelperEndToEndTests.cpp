// The real helper and real client processes: admission with real uids and fixture account files,
// ownership repair through the helper, and retirement.

#include "HelperHarness.hpp"

#include "zendrova/common/UUID.hpp"
#include "support/ProcessOnPid.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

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
        EXPECT_NE(run.err.find("refused the connection: uid " + std::to_string(uid)), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("is in none of the administrators' groups"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(harness->log().find("zendrova-helper: refusing uid " + std::to_string(uid) +
                                      ": not an administrator\n"),
                  std::string::npos)
            << harness->log();
    }
}

// Started with descriptors 0 to 2 closed, the helper fills them before it opens anything: its
// log, on descriptor 2, must never go into a client's connection, and it serves as usual.
TEST_F(HelperEndToEndTest, StartedWithStandardDescriptorsClosedItServesAndLogsIntoNoConnection) {
    harness.emplace(passwd(homes.path()), group(true));
    fs::permissions(homes.path(), fs::perms(0755));
    harness->closeStandardDescriptors();
    harness->start();
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        const fs::path link = "/proc/" + std::to_string(harness->pid()) + "/fd/" + std::to_string(descriptor);
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(link, error), "/dev/null") << descriptor << ": " << error.message();
    }
    const auto refused = hello(plainUser, plainUser, harness->stampedClient());
    EXPECT_EQ(refused.exitStatus, 2) << refused.err;
    EXPECT_NE(refused.err.find("refused the connection: uid " + std::to_string(plainUser)), std::string::npos)
        << refused.err;
    const auto admitted = hello(primaryAdmin, adminGid, harness->stampedClient());
    EXPECT_EQ(admitted.exitStatus, 0) << admitted.err;
}

TEST_F(HelperEndToEndTest, WithoutAdminGroupEveryoneIsRefused) {
    startHelper(false);
    const auto run = hello(primaryAdmin, adminGid, harness->stampedClient());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("refused the connection: none of the administrators' groups (admin, "
                           "sudo, wheel) exists"),
              std::string::npos)
        << run.err;
    EXPECT_NE(harness->log().find("refusing uid 1501: not an administrator"), std::string::npos) << harness->log();
}

// A fresh Debian or Ubuntu machine names its administrators "sudo", Fedora and Arch "wheel".
TEST_F(HelperEndToEndTest, MembersOfSudoOrWheelAreAdministratorsWhereAdminIsMissing) {
    harness.emplace(passwd(homes.path()), "root:x:0:\nplain:x:1503:\nmany:x:1502:\nsudo:x:27:plain\nwheel:x:10:many\n");
    harness->start();
    for (const auto& [uid, gid] : {std::pair{plainUser, gid_t{1503}}, std::pair{manyGroups, gid_t{1502}}}) {
        const auto run = hello(uid, gid, harness->stampedClient());
        EXPECT_EQ(run.exitStatus, 0) << uid << ": " << run.err;
    }
    const auto refused = hello(primaryAdmin, adminGid, harness->stampedClient());
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_NE(refused.err.find("the helper refused the connection: uid 1501 (primary) is in none "
                               "of the administrators' "
                               "groups (admin, sudo, wheel)"),
              std::string::npos)
        << refused.err;
}

TEST_F(HelperEndToEndTest, ClientsWithoutTheApplicationIdentityOfTheTeamGetNothing) {
    startHelper();
    // A stamped copy that someone other than root could rewrite.
    const auto userOwned = harness->directory() / "user-owned-helperctl";
    fs::copy_file(harness->stampedClient(), userOwned);
    ASSERT_EQ(::chown(userOwned.c_str(), plainUser, plainUser), 0);
    for (const auto& [client, reason] :
         {std::pair{harness->unstampedClient(), "is not stamped with the application's identity"},
          std::pair{harness->wrongTeamClient(), "team (OTHERTEAM9) may differ from the helper's"},
          std::pair{userOwned, "is not a file owned by root that only root can write"}}) {
        const auto run = hello(primaryAdmin, adminGid, client);
        EXPECT_EQ(run.exitStatus, 2) << client;
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_NE(harness->log().find("zendrova-helper: refusing uid 1501: " + client.string() +
                                      " is not the application's program\n"),
                  std::string::npos)
            << harness->log();
    }
    // The helper is unharmed and still serves the real application.
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 0);
}

// The program's path is the client's to choose: a name holding a line break and a terminal
// escape shows up escaped on its own line, and forges no line of the helper's.
TEST_F(HelperEndToEndTest, AnUnstampedProgramsPathCannotForgeLogLines) {
    startHelper();
    const auto directory = harness->directory() / "x\nzendrova-helper: listening on forged\x1b[2J";
    fs::create_directory(directory);
    fs::permissions(directory, fs::perms(0755));
    const auto client = directory / "helperctl";
    fs::copy_file(harness->unstampedClient(), client);
    EXPECT_EQ(hello(primaryAdmin, adminGid, client).exitStatus, 2);
    const auto log = harness->log();
    EXPECT_NE(log.find("zendrova-helper: refusing uid 1501: " + harness->directory().string() +
                       "/x\\x0azendrova-helper: listening on forged\\x1b[2J/helperctl is not the application's "
                       "program\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("\nzendrova-helper: listening on forged"), std::string::npos) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST_F(HelperEndToEndTest, HelperWithoutOwnTeamRefusesEveryConnection) {
    startHelper();
    // A running helper rereads its own identity for every connection.
    ASSERT_EQ(::removexattr((harness->directory() / "zendrova-helper").c_str(), "security.zendrova.team"), 0);
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 2);
    EXPECT_NE(harness->log().find("zendrova-helper: refusing connections: own code signature has no team identity\n"),
              std::string::npos);
}

// Whoever may write the socket's directory may rename things over the socket while root sets it
// up, so the helper refuses such a directory before it binds anything there.
TEST_F(HelperEndToEndTest, SocketDirectoriesOthersCanChangeAreRefusedAtStart) {
    struct Case {
        uid_t owner;
        mode_t mode;
        const char* reason;
    };
    for (const auto& [owner, mode, reason] :
         {Case{plainUser, 0755, "is not owned by root"}, Case{0, 0777, "is writable by group or others"},
          Case{0, 01777, "is writable by group or others"}, Case{0, 0775, "is writable by group or others"}}) {
        harness.emplace(passwd(homes.path()), group(true));
        const auto directory = harness->directory() / "sockets";
        fs::create_directory(directory);
        ASSERT_EQ(::chown(directory.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(directory.c_str(), mode), 0);
        harness->useSocket(directory / "helper.sock");
        EXPECT_THROW(harness->start(), std::runtime_error) << reason;
        EXPECT_NE(harness->log().find("zendrova-helper: cannot start: the socket directory " + directory.string() +
                                      " " + reason),
                  std::string::npos)
            << harness->log();
        EXPECT_FALSE(fs::exists(fs::symlink_status(directory / "helper.sock")));
    }
    // A root-owned directory that only root can write is served, however deep.
    harness.emplace(passwd(homes.path()), group(true));
    fs::create_directories(harness->directory() / "run" / "zendrova");
    harness->useSocket(harness->directory() / "run" / "zendrova" / "helper.sock");
    harness->start();
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 0);
}

std::size_t occurrences(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

// One administrator's client holding many idle connections. With the usual soft descriptor limit
// far below the hard one, the helper takes the hard one and caps what one user holds, so another
// administrator is served. With no room at all, it runs out, and says so rather than blaming
// anyone's code identity; once the connections go, it serves again. (Under the sanitizers the
// harness keeps UBSan's vptr check, which needs a free descriptor of its own, from killing the
// helper at its limit over a valid object.)
TEST_F(HelperEndToEndTest, OneUsersConnectionsCannotLockOtherAdministratorsOut) {
    struct Case {
        rlim_t soft, hard;
        bool exhausted;
    };
    std::vector<Case> cases{{64, 1024, false}, {40, 40, true}};
    for (const auto& [soft, hard, exhausted] : cases) {
        SCOPED_TRACE(soft);
        harness.emplace(passwd(homes.path()), group(true));
        harness->limitDescriptors(soft, hard);
        harness->start();
        auto holder = harness->spawn(harness->stampedConnector(), primaryAdmin, adminGid, {"hold", "100"});
        const std::string tally = holder.readLine();
        const auto other = hello(secondAdmin, adminGid, harness->stampedClient());
        const std::string log = harness->log();
        if (exhausted) {
            EXPECT_EQ(other.exitStatus, 2);
            EXPECT_NE(log.find("zendrova-helper: refusing a connection: out of resources ("), std::string::npos) << log;
        } else {
            EXPECT_EQ(tally, "served 32 refused 68 unanswered 0");
            EXPECT_EQ(other.exitStatus, 0) << other.err << log;
            EXPECT_NE(log.find("zendrova-helper: refusing uid 1501: too many connections (at most "
                               "32 at once)\n"),
                      std::string::npos)
                << log;
        }
        EXPECT_EQ(log.find("code signature"), std::string::npos) << log;
        EXPECT_EQ(log.find("code-signing"), std::string::npos) << log;
        holder.stop(SIGKILL);
        // Generous: under the sanitizers every connection thread of the holder has to notice the
        // hang-up on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = -1;
        while ((status = hello(secondAdmin, adminGid, harness->stampedClient()).exitStatus) != 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(status, 0) << harness->log();
    }
}

// How many refusals of `line` the log accounts for: those written plus those its summaries say
// were left out.
std::size_t refusalsAccountedFor(const std::string& log, const std::string& line) {
    std::size_t total = occurrences(log, "zendrova-helper: " + line + "\n");
    const std::string summary = "zendrova-helper: left out ";
    for (auto at = log.find(summary); at != std::string::npos; at = log.find(summary, at + 1)) {
        const auto end = log.find('\n', at);
        if (log.substr(at, end - at).ends_with(" of: " + line)) {
            total += std::stoul(log.substr(at + summary.size()));
        }
    }
    return total;
}

// Waits, with no further connection, until the log accounts for `count` refusals of `line`
// (the last summary is written once its second is over, whatever comes next).
bool awaitRefusalsAccountedFor(const HelperHarness& harness, const std::string& line, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (refusalsAccountedFor(harness.log(), line) < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// A user refused in a loop: each distinct refusal is written once a second at most, and a summary
// says how many repeats were left out, so every refusal is accounted for in a few lines.
TEST_F(HelperEndToEndTest, RepeatedRefusalsAreCoalescedIntoCountedSummaries) {
    startHelper();
    constexpr int attempts = 400;
    const auto run =
        harness->run(harness->stampedConnector(), plainUser, plainUser, {"cycle", std::to_string(attempts)});
    EXPECT_EQ(run.out, "served 0 refused " + std::to_string(attempts) + "\n") << run.err;
    const std::string line = "refusing uid 1503: not an administrator";
    EXPECT_TRUE(awaitRefusalsAccountedFor(*harness, line, attempts)) << harness->log();
    EXPECT_EQ(refusalsAccountedFor(harness->log(), line), static_cast<std::size_t>(attempts)) << harness->log();
    EXPECT_LT(occurrences(harness->log(), line), 40u) << harness->log();
    // Other lines are not held back by the flood.
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 0);
}

// True once every thread of the process is stopped.
bool stopped(pid_t pid) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string stat = test::readFile(task.path() / "stat");
        const auto state = stat.find(") ");
        if (state == std::string::npos || (stat[state + 2] != 'T' && stat[state + 2] != 't')) {
            return false;
        }
    }
    return !error;
}

// The process that connected has ended and a stamped program run by root sits on its pid by the
// time the helper looks (the helper is held stopped meanwhile): whichever way the kernel lets the
// helper pin its peer, the pid's new owner does not hold the connection, so the process left
// with the connection gets nothing.
TEST_F(HelperEndToEndTest, AProgramOnTheRecycledPidOfTheConnectingProcessIsNotItsPeer) {
    startHelper();
    const auto stampedSleep = harness->stampedCopy("/bin/sleep");
    ASSERT_EQ(::kill(harness->pid(), SIGSTOP), 0);
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
         !stopped(harness->pid()) && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto client = harness->spawn(harness->stampedConnector(), primaryAdmin, adminGid, {"handed-over", "1"});
    const std::string connected = client.readLine();
    ASSERT_TRUE(connected.starts_with("connector ")) << connected;
    const pid_t connector = std::stoi(connected.substr(10));
    const pid_t occupant = test::startOnPid(connector, {stampedSleep.string(), "60"});
    EXPECT_EQ(occupant, connector) << std::strerror(errno);
    ASSERT_EQ(::kill(harness->pid(), SIGCONT), 0);
    EXPECT_EQ(client.readLine(), "refused") << harness->log();
    client.stop(SIGKILL);
    if (occupant > 0) {
        ::kill(occupant, SIGKILL);
        ::waitpid(occupant, nullptr, 0);
    }
    EXPECT_NE(harness->log().find("refusing connections: could not attach code-signing requirement"),
              std::string::npos)
        << harness->log();
    // The helper goes on serving the real client.
    EXPECT_EQ(hello(primaryAdmin, adminGid, harness->stampedClient()).exitStatus, 0);
}

// Below Linux 5.3 (no pidfd_open, no SO_PEERPIDFD) nothing pins a client: the helper says once at
// start that it will refuse everyone and why, and its client, seeing the same kernel, says that
// rather than blaming its identity or its user.
TEST_F(HelperEndToEndTest, OnAKernelThatCannotPinClientsBothSidesSayWhy) {
    const std::vector<std::string> oldKernel = {HelperHarness::oldKernel().string(), "--profile", "5.2", "--"};
    harness.emplace(passwd(homes.path()), group(true));
    harness->runUnder(oldKernel);
    harness->start();
    std::vector<std::string> arguments = oldKernel;
    for (const auto& argument : {harness->stampedClient().string(), std::string("--socket"),
                                 harness->socket().string(), std::string("hello")}) {
        arguments.push_back(argument);
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto run = harness->runAs(primaryAdmin, adminGid, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find("the helper refused the connection: this kernel (Linux "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("pidfd_open: Function not implemented"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("team"), std::string::npos) << run.err;
    }
    const std::string log = harness->log();
    EXPECT_EQ(occurrences(log, "zendrova-helper: refusing every connection: this kernel (Linux "), 1u) << log;
    EXPECT_NE(log.find("pidfd_open: Function not implemented"), std::string::npos) << log;
}

std::size_t threadCount(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(tasks), fs::directory_iterator()));
}

// ThreadSanitizer's runtime starts a background thread of its own in a process once it has a
// second thread; that thread wakes on its own schedule and is not the helper's.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t runtimeThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr std::size_t runtimeThreads = 1;
#else
constexpr std::size_t runtimeThreads = 0;
#endif
#else
constexpr std::size_t runtimeThreads = 0;
#endif

// The voluntary context switches of the main thread of `pid`, once no connection thread is left
// (they end soon after their clients). Nothing when it does not settle. While idle the main
// thread is the helper's only thread of its own.
std::optional<unsigned long> voluntarySwitchesWhenSettled(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (threadCount(pid) > 1 + runtimeThreads) {
        if (std::chrono::steady_clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string status =
        test::readFile(fs::path("/proc") / std::to_string(pid) / "task" / std::to_string(pid) / "status");
    const std::string key = "\nvoluntary_ctxt_switches:";
    const auto at = status.find(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stoul(status.substr(at + key.size()));
}

// An idle helper sleeps until a client comes: no periodic wake-up, neither from the start nor
// after a flood whose summary has been written.
TEST_F(HelperEndToEndTest, AnIdleHelperIsNeverWokenUp) {
    startHelper();
    const auto wakeUpsWhileIdle = [&] {
        // Lets the helper finish what it was writing and go back to its wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto before = voluntarySwitchesWhenSettled(harness->pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const auto after = voluntarySwitchesWhenSettled(harness->pid());
        return before && after ? std::optional<unsigned long>(*after - *before) : std::nullopt;
    };
    EXPECT_EQ(wakeUpsWhileIdle(), 0u);

    const std::string line = "refusing uid 1503: not an administrator";
    harness->run(harness->stampedConnector(), plainUser, plainUser, {"cycle", "50"});
    ASSERT_TRUE(awaitRefusalsAccountedFor(*harness, line, 50)) << harness->log();
    EXPECT_EQ(wakeUpsWhileIdle(), 0u);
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

// A home, or the configuration alone, on a file system that is read-only to the helper (such as
// a unit's read-only view of everything outside its writable paths): the reply names that cause,
// and the configuration keeps its owner.
TEST_F(HelperEndToEndTest, RepairOnAReadOnlyFileSystemSaysSo) {
    struct Case {
        const char* readOnly;  // below the user's home
        const char* message;
    };
    for (const auto& [readOnly, message] :
         {Case{"", "could not open the mesh configuration lock: Read-only file system"},
          Case{".zendrova/config.toml", "could not restore mesh configuration ownership: Read-only file system"}}) {
        harness.emplace(passwd(homes.path()), group(true));
        fs::permissions(homes.path(), fs::perms(0755));
        const auto home = homes.path() / "primary";
        makeRootOwnedConfiguration(home, primaryAdmin, adminGid);
        harness->mountReadOnlyForHelper(home / readOnly);
        harness->start();
        const auto run = harness->run(harness->stampedClient(), primaryAdmin, adminGid, {"--json", "repair-config"});
        EXPECT_EQ(run.exitStatus, 1) << readOnly << ": " << run.err;
        EXPECT_EQ(nlohmann::json::parse(run.out), (nlohmann::json{{"result", "failed"}, {"message", message}}));
        EXPECT_EQ(statusOf(home / ".zendrova" / "config.toml").st_uid, 0u);
        fs::remove_all(home);
    }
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
