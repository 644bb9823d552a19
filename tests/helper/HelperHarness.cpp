/*
 * Builds a temporary directory holding fixture account files and copies of the helper and its
 * client programs, some stamped with identity attributes, and runs them as forked children. The
 * start method turns the settings made beforehand into an argument list, an environment and
 * child-side setup, then polls until the helper accepts work or has ended. Clients are forked
 * separately, see the same account files through bind mounts in their own mount namespace, and
 * drop to the requested uid before exec. Exit statuses 122 to 126 tell which setup step failed in
 * a child. The stored helper pid is set back to -1 once its end is seen, which is what keeps the
 * destructor from signalling a stale pid.
 */
#include "HelperHarness.hpp"

#include "zendrova/platform/ExtendedAttributes.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"

#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace zendrova::test {
namespace {

namespace fs = std::filesystem;

const fs::path binaryDirectory = ZENDROVA_TEST_BINARY_DIR;

// Writing attributes under security.* takes privilege on Linux, one reason the harness needs root.
// The file has to exist first, so callers stamp after copying.
void stamp(const fs::path& file, const std::string& identifier, const std::string& teamName) {
    writeExtendedAttribute(file, "security.zendrova.identifier", identifier);
    writeExtendedAttribute(file, "security.zendrova.team", teamName);
}

// The mode is set outright, whatever the source had, because clients under other uids must be able
// to execute the copy. Overwriting lets the same name be copied again.
void copyExecutable(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
}

// Adds `option` to the sanitizer options variable `name` in `environment` ("NAME=value" texts).
void addSanitizerOption(std::vector<std::string>& environment, std::string_view name, const std::string& option) {
    // The "=" belongs to the prefix so that a variable whose name merely begins the same way does
    // not match.
    const std::string prefix = std::string(name) + "=";
    for (auto& entry : environment) {
        if (entry.starts_with(prefix)) {
            // Options already set are kept: "UBSAN_OPTIONS=a=1" becomes
            // "UBSAN_OPTIONS=a=1:suppressions=...".
            entry += ":" + option;
            return;
        }
    }
    environment.push_back(prefix + option);
}

// The pointers borrow the strings' own buffers, so `arguments` must outlive the result and must
// not grow or change after this call. The closing null pointer is what exec takes as the end of
// the list.
std::vector<char*> argv(std::vector<std::string>& arguments) {
    std::vector<char*> pointers;
    for (auto& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Reads until end of file, which a pipe reports only once every write end is closed; callers must
// close their own copy first or this never returns. An interrupted read is retried, and another
// error ends the loop with the text read so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return text;
        }
    }
}

// Reaps the child, so call it once per pid. A normal exit gives its own code and a death by signal
// gives 128 plus the signal number, as shells do: SIGKILL (9) reads as 137.
int waitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// In a forked child: private mounts, with the fixture account files over the machine's.
bool seeFixtureAccounts(const std::string& passwd, const std::string& group) {
    // The order matters: a new namespace first, then private propagation for the whole tree, and
    // only then the bind mounts. Where the root mount is shared, binding before the second step
    // would spread the fixture files to the machine's own namespace.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
}

// In the forked child: see the fixture accounts, become uid:gid with no supplementary groups,
// wire the descriptors, exec.
[[noreturn]] void becomeClient(const fs::path& accounts, uid_t uid, gid_t gid, int out, int err,
                               char* const* arguments) {
    // The pipe ends are close-on-exec, but the duplicate made by dup2 is not, so the program keeps
    // just the standard descriptor. A negative number leaves the inherited one in place.
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
    }
    if (err >= 0) {
        ::dup2(err, STDERR_FILENO);
    }
    // Mounting needs root, so this comes before the uid changes.
    if (!seeFixtureAccounts((accounts / "passwd").string(), (accounts / "group").string())) {
        ::_exit(124);
    }
    // The uid goes last: once setuid has given up root, setgroups and setgid would be refused.
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
        ::_exit(125);
    }
    ::execv(arguments[0], arguments);
    ::_exit(126);
}

}  // namespace

std::optional<std::string> HelperHarness::unavailableReason() {
    if (!runningAsRoot()) {
        return "the helper's end-to-end tests need root (real uids, identity attributes, mount namespaces)";
    }
    TemporaryDirectory probe;
    const auto file = probe.path() / "probe";
    writeFile(file, "");
    // Attribute support depends on the file system behind the temporary directory, so the only
    // sure check is to write one there.
    try {
        writeExtendedAttribute(file, "security.zendrova.team", "probe");
    } catch (const std::system_error& error) {
        return "the temporary directory " + probe.path().string() +
               " does not keep security.* attributes (set TMPDIR to tmpfs or ext4): " + error.what();
    }
    return std::nullopt;
}

// The initializers of socket_ and logPath_ use directory_, which works because the class declares
// directory_ before them.
HelperHarness::HelperHarness(const std::string& passwd, const std::string& group)
    : socket_(directory_.path() / "helper.sock"), logPath_(directory_.path() / "helper.log") {
    // Clients run as other users: they must reach the socket and execute the copies.
    fs::permissions(directory(), fs::perms(0755));
    writeFile(directory() / "passwd", passwd);
    writeFile(directory() / "group", group);
    // Clients read these files through the bind mounts under their own uid, so they must be
    // readable by everyone.
    fs::permissions(directory() / "passwd", fs::perms(0644));
    fs::permissions(directory() / "group", fs::perms(0644));
    const auto helper = directory() / "zendrova-helper";
    copyExecutable(binaryDirectory / "ZendrovaHelper" / "zendrova-helper", helper);
    stamp(helper, "com.zendrova.helper", team);
    const auto client = binaryDirectory / "tools" / "helperctl" / "zendrova-helperctl";
    copyExecutable(client, stampedClient());
    stamp(stampedClient(), "com.zendrova.app", team);
    copyExecutable(client, unstampedClient());
    // Carries the right identifier with another team, so a refusal of this client can only come
    // from the team.
    copyExecutable(client, wrongTeamClient());
    stamp(wrongTeamClient(), "com.zendrova.app", "OTHERTEAM9");
    copyExecutable(binaryDirectory / "tests" / "helper" / "zendrova-test-connector", stampedConnector());
    stamp(stampedConnector(), "com.zendrova.app", team);
}

// The test for a positive pid matters: helper_ is -1 before start and after a seen exit, and kill
// with -1 would signal every process it may reach.
HelperHarness::~HelperHarness() {
    if (helper_ > 0) {
        ::kill(helper_, SIGKILL);
        waitStatus(helper_);
    }
}

void HelperHarness::start() {
    const std::string passwd = (directory() / "passwd").string();
    const std::string group = (directory() / "group").string();
    // A wrapper goes in front: {"W", "x"} gives W x zendrova-helper --socket PATH. With none, the
    // helper itself is the program executed.
    std::vector<std::string> arguments = wrapper_;
    for (const auto& argument : {(directory() / "zendrova-helper").string(), std::string("--socket"), socket_.string()}) {
        arguments.push_back(argument);
    }
    // Taken after the last push_back, since growing the vector would move the strings the pointers
    // refer to.
    auto pointers = argv(arguments);
    std::vector<std::string> environment;
    // Works on a copy, so an added sanitizer option reaches the helper but not the test process.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    if (descriptorLimit_) {
        const auto suppressions = directory() / "ubsan-suppressions";
        writeFile(suppressions, "vptr:*\n");  // by type name cannot work: naming the type needs the vtable too
        addSanitizerOption(environment, "UBSAN_OPTIONS", "suppressions=" + suppressions.string());
    }
    auto environmentPointers = argv(environment);
    // Truncating drops the text of an earlier run, whose "listening on" would otherwise end the
    // wait at once.
    const int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log < 0) {
        throw std::system_error(errno, std::generic_category(), "helper log");
    }
    helper_ = ::fork();
    if (helper_ == 0) {
        ::dup2(log, STDERR_FILENO);
        // Private mounts, so the fixture account files replace the machine's for the helper only.
        if (!seeFixtureAccounts(passwd, group)) {
            ::_exit(124);
        }
        // Two calls per path, because Linux ignores the read-only flag while creating a bind mount
        // and applies it only on a remount. The namespace is already private here, so the change
        // stays with the helper.
        for (const auto& path : readOnlyPaths_) {
            if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                ::_exit(122);
            }
        }
        // Set in the child, so the test keeps its own limits.
        if (descriptorLimit_) {
            const struct rlimit limit { descriptorLimit_->first, descriptorLimit_->second };
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
                ::_exit(123);
            }
        }
        if (closeStandardDescriptors_) {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        }
        ::execve(pointers[0], pointers.data(), environmentPointers.data());
        ::_exit(126);
    }
    ::close(log);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!listening()) {
        int status = 0;
        // Without blocking, this both notices an early end and reaps the child; the pid is then
        // forgotten because the system may reuse it.
        if (::waitpid(helper_, &status, WNOHANG) == helper_) {
            helper_ = -1;
            throw std::runtime_error("the helper ended before listening: " + this->log());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // helper_ stays set here, so the destructor still kills the silent process.
            throw std::runtime_error("the helper did not start listening");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The helper says so in its log; without one, a connection to its socket goes through once it
// listens (the test's own, refused by admission, is harmless).
bool HelperHarness::listening() const {
    if (!closeStandardDescriptors_) {
        return log().find("listening on") != std::string::npos;
    }
    try {
        // Only success counts; the returned connection is dropped at once.
        Seqpacket::connect(socket_);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

std::optional<int> HelperHarness::waitForExit(std::chrono::milliseconds limit) {
    const auto status = exitStatusWithin(helper_, limit);
    if (status) {
        helper_ = -1;
    }
    return status;
}

fs::path HelperHarness::oldKernel() {
    return binaryDirectory / "tests" / "oldkernel" / "zendrova-oldkernel";
}

// Reads the file afresh on each call, which lets start poll it while the helper writes.
std::string HelperHarness::log() const {
    return readFile(logPath_);
}

HelperHarness::ClientRun HelperHarness::run(const fs::path& client, uid_t uid, gid_t gid,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {client.string(), "--socket", socket_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return runAs(uid, gid, std::move(all));
}

HelperHarness::ClientRun HelperHarness::runAs(uid_t uid, gid_t gid, std::vector<std::string> arguments) {
    auto pointers = argv(arguments);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeClient(directory(), uid, gid, out[1], err[1], pointers.data());
    }
    ::close(out[1]);
    ::close(err[1]);
    ClientRun result;
    // Both pipes are drained at the same time. Reading one to its end first could hang: a client
    // blocked on the other, full pipe would never close the first.
    std::thread errors([&] { result.err = readAll(err[0]); });
    result.out = readAll(out[0]);
    errors.join();
    ::close(out[0]);
    ::close(err[0]);
    // Waiting comes after reading, as a client stuck on a full pipe would never exit.
    result.exitStatus = waitStatus(pid);
    return result;
}

HelperHarness::Running HelperHarness::spawn(const fs::path& client, uid_t uid, gid_t gid,
                                            const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {client.string(), "--socket", socket_.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return spawnAs(uid, gid, std::move(all));
}

// The caller owns the pid and the read end of the pipe, and stop gives both back. Standard error
// is not captured; it stays the test's own.
HelperHarness::Running HelperHarness::spawnAs(uid_t uid, gid_t gid, std::vector<std::string> arguments) {
    auto pointers = argv(arguments);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeClient(directory(), uid, gid, out[1], -1, pointers.data());
    }
    ::close(out[1]);
    return Running{pid, out[0]};
}

// Only the file name is kept, so a program named like an existing copy replaces it.
fs::path HelperHarness::stampedCopy(const fs::path& program) const {
    const auto copy = directory() / program.filename();
    copyExecutable(program, copy);
    stamp(copy, "com.zendrova.app", team);
    return copy;
}

// Reads byte by byte so that nothing past the newline is taken from the pipe and lost to the next
// call. An empty result means either a blank line or end of output.
std::string HelperHarness::Running::readLine() {
    std::string line;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    return line;
}

// Ends the use of this object: the pid is reaped and the pipe closed, so call it once. A client
// that does not handle SIGTERM (15) returns 143.
int HelperHarness::Running::stop(int signal) {
    ::kill(pid, signal);
    const int status = waitStatus(pid);
    ::close(out);
    return status;
}

// execv does not search PATH, so the first argument must be a path. A failed exec exits with 126
// and so gives an empty string like other failures.
std::string commandOutput(std::vector<std::string> arguments) {
    auto pointers = argv(arguments);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(pointers[0], pointers.data());
        ::_exit(126);
    }
    ::close(out[1]);
    std::string text = readAll(out[0]);
    ::close(out[0]);
    return waitStatus(pid) == 0 ? text : std::string();
}

std::vector<std::string> interfaceNames() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        // The list ends with an entry whose index is 0. Names are copied because freeing the list
        // frees them too.
        for (auto* entry = list; entry->if_index != 0; ++entry) {
            names.emplace_back(entry->if_name);
        }
        ::if_freenameindex(list);
    }
    return names;
}

namespace fixture {

// Users with gid 1500 belong to admin through this field alone, without being listed in the group
// file. "many" has its own gid 1502 and gets there only through the group file. The sixth field of
// "nohome" is left empty on purpose.
std::string passwd(const fs::path& homes) {
    const auto home = [&](const char* name) { return (homes / name).string(); };
    return "root:x:0:0:root:/root:/bin/sh\n"
           "primary:x:1501:1500::" + home("primary") + ":/bin/sh\n"
           "many:x:1502:1502::" + home("many") + ":/bin/sh\n"
           "plain:x:1503:1503::" + home("plain") + ":/bin/sh\n"
           "nohome:x:1504:1500:::/bin/sh\n"
           "second:x:1505:1500::" + home("second") + ":/bin/sh\n";
}

std::string group(bool withAdmin) {
    std::string text = "root:x:0:\nplain:x:1503:\nmany:x:1502:\n";
    // Gids 2000 to 2097 make 98 groups; with its own 1502 and admin, "many" reaches 100. Admin
    // must stay last in the text, so that a lookup which stops early misses it.
    for (int gid = 2000; gid < 2098; ++gid) {
        text += "g" + std::to_string(gid) + ":x:" + std::to_string(gid) + ":many\n";
    }
    if (withAdmin) {
        text += "admin:x:1500:many\n";
    }
    return text;
}

}  // namespace fixture
}  // namespace zendrova::test
