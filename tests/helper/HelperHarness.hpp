#pragma once

#include "support/TestSupport.hpp"

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zendrova::test {

// The real zendrova-helper running as a child process on a temporary socket, inside a private
// mount namespace where fixture passwd and group files stand in for the machine's, with stamped,
// unstamped and wrong-team copies of zendrova-helperctl to talk to it. Needs root.
class HelperHarness {
public:
    static constexpr const char* team = "ZTESTTEAM1";

    struct ClientRun {
        int exitStatus = -1;
        std::string out;
        std::string err;
    };

    // Why the harness cannot run here, or nothing when it can.
    static std::optional<std::string> unavailableReason();

    HelperHarness(const std::string& passwd, const std::string& group);
    ~HelperHarness();
    HelperHarness(const HelperHarness&) = delete;
    HelperHarness& operator=(const HelperHarness&) = delete;

    const std::filesystem::path& directory() const { return directory_.path(); }
    const std::filesystem::path& socket() const { return socket_; }

    // Makes the helper listen on another path (before start).
    void useSocket(const std::filesystem::path& path) { socket_ = path; }

    // Starts the helper and waits until it listens; throws when it ends first.
    void start();
    // The helper's exit status once it has ended, or nothing when it still runs after the wait.
    std::optional<int> waitForExit(std::chrono::milliseconds limit);
    // Everything the helper wrote to standard error.
    std::string log() const;

    std::filesystem::path stampedClient() const { return directory() / "zendrova-helperctl"; }
    std::filesystem::path unstampedClient() const { return directory() / "unstamped-helperctl"; }
    std::filesystem::path wrongTeamClient() const { return directory() / "wrong-team-helperctl"; }
    // A stamped client that makes many connections (tests/helper/programs/connector.cpp).
    std::filesystem::path stampedConnector() const { return directory() / "connector"; }

    // The helper's descriptor limits (before start); by default it inherits the test's. A helper
    // limited so is started with UndefinedBehaviorSanitizer's vptr reports suppressed (a no-op in
    // other builds): that check makes a pipe to read the vtable, and in a process with no
    // descriptor left it fails and reports a valid object as "invalid vptr". Every other check
    // stays on.
    void limitDescriptors(rlim_t soft, rlim_t hard) { descriptorLimit_ = {soft, hard}; }
    // Starts the helper with descriptors 0 to 2 closed (before start); it then has no log to
    // watch, so start waits for the socket to listen instead.
    void closeStandardDescriptors() { closeStandardDescriptors_ = true; }
    // Makes `path` a read-only bind mount in the helper's own mount namespace (before start), as
    // a unit's read-only file system would leave it; nothing changes for anyone else.
    void mountReadOnlyForHelper(const std::filesystem::path& path) { readOnlyPaths_.push_back(path.string()); }
    pid_t pid() const { return helper_; }
    // Starts the helper through another program (before start), for example one that runs it as
    // if on an older kernel: `wrapper` is that program and its arguments, the helper's follow.
    void runUnder(std::vector<std::string> wrapper) { wrapper_ = std::move(wrapper); }
    // The program that runs another as if on an older kernel (tests/oldkernel).
    static std::filesystem::path oldKernel();

    // Runs a client as uid:gid (no supplementary groups) with "--socket SOCKET" and the arguments,
    // in a mount namespace of its own where it sees the same account files as the helper.
    ClientRun run(const std::filesystem::path& client, uid_t uid, gid_t gid, const std::vector<std::string>& arguments);

    // Starts a client as above without waiting; its standard output is a pipe read by readLine.
    struct Running {
        pid_t pid = -1;
        int out = -1;
        std::string readLine();
        int stop(int signal);  // sends the signal and returns the exit status
    };
    Running spawn(const std::filesystem::path& client, uid_t uid, gid_t gid, const std::vector<std::string>& arguments);

    // As run and spawn, for any program: `arguments` is the whole list, the program first.
    ClientRun runAs(uid_t uid, gid_t gid, std::vector<std::string> arguments);
    Running spawnAs(uid_t uid, gid_t gid, std::vector<std::string> arguments);

    // A copy of another client program in the harness directory, stamped as the application.
    std::filesystem::path stampedCopy(const std::filesystem::path& program) const;

private:
    TemporaryDirectory directory_;
    std::filesystem::path socket_;
    std::filesystem::path logPath_;
    pid_t helper_ = -1;
    std::optional<std::pair<rlim_t, rlim_t>> descriptorLimit_;
    bool closeStandardDescriptors_ = false;
    std::vector<std::string> wrapper_;
    std::vector<std::string> readOnlyPaths_;

    bool listening() const;
};

// The accounts the end-to-end tests run as.
namespace fixture {
inline constexpr gid_t adminGid = 1500;
inline constexpr uid_t primaryAdmin = 1501;  // primary group admin
inline constexpr uid_t manyGroups = 1502;    // admin is the last of its 100 groups
inline constexpr uid_t plainUser = 1503;     // not an administrator
inline constexpr uid_t noHome = 1504;        // administrator without a home directory
inline constexpr uid_t secondAdmin = 1505;
inline constexpr uid_t noAccount = 1599;     // no passwd entry

// Homes are directories under `homes` named after the users.
std::string passwd(const std::filesystem::path& homes);
std::string group(bool withAdmin);
}  // namespace fixture

// Standard output of a program run as root (for reading back what the kernel reports); empty
// when it fails.
std::string commandOutput(std::vector<std::string> arguments);

// The names of every network interface of the current namespace.
std::vector<std::string> interfaceNames();

}  // namespace zendrova::test
