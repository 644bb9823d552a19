#include "platform/ChildProcess.hpp"

#include "common/UUID.hpp"
#include "platform/UniqueFd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace zendrova {

namespace {

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A capture file: created under a fresh random name, unlinked at once, read back from the start.
UniqueFd openCaptureFile() {
    const auto path = ChildProcess::temporaryDirectory() / UUID::random().text();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        throwErrno(errno, "create " + path.string());
    }
    ::unlink(path.c_str());
    return fd;
}

std::string readCapture(const UniqueFd& fd, std::size_t limit) {
    std::string out(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t n = ::pread(fd.get(), out.data() + filled, limit - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    out.resize(filled);
    return out;
}

class FileActions {
public:
    FileActions() { check(::posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    void open(int target, const char* path, int flags) {
        check(::posix_spawn_file_actions_addopen(&actions_, target, path, flags, 0), "addopen");
    }
    void dup2(int fd, int target) { check(::posix_spawn_file_actions_adddup2(&actions_, fd, target), "adddup2"); }
    void closeFrom(int lowest) {
        check(::posix_spawn_file_actions_addclosefrom_np(&actions_, lowest), "addclosefrom");
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    static void check(int error, const char* what) {
        if (error != 0) {
            throwErrno(error, what);
        }
    }
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
public:
    // Own process group (so a time-out can kill what the child started too), every signal at
    // its default disposition and nothing blocked: the child does not inherit our handlers' state.
    SpawnAttributes() {
        check(::posix_spawnattr_init(&attributes_));
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        check(::posix_spawnattr_setsigmask(&attributes_, &none));
        check(::posix_spawnattr_setsigdefault(&attributes_, &all));
        check(::posix_spawnattr_setpgroup(&attributes_, 0));
        check(::posix_spawnattr_setflags(&attributes_,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    static void check(int error) {
        if (error != 0) {
            throwErrno(error, "posix_spawnattr");
        }
    }
    posix_spawnattr_t attributes_{};
};

// Null-terminated pointer arrays over strings that outlive the spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throwErrno(errno, "waitpid");
        }
    }
    return status;
}

// Waits until the child has exited (without reaping it) or the deadline passes.
// Returns whether it exited in time.
bool waitForExit(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (!pidfd) {
            // No pidfd (an old kernel or a filter): look again every few milliseconds.
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                info.si_pid == pid) {
                return true;
            }
            if (now >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                deadline - now, std::chrono::milliseconds(5)));
            continue;
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(std::max(deadline - now, std::chrono::steady_clock::duration::zero()));
        pollfd entry{pidfd.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(remaining.count(), 1'000'000'000)));
        if (ready > 0) {
            return true;
        }
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            throwErrno(errno, "poll");
        }
    }
}

}  // namespace

ChildProcess::Result ChildProcess::run(const Request& request) {
    UniqueFd output = openCaptureFile();
    UniqueFd error;
    if (request.captureStandardError) {
        error = openCaptureFile();
    }

    FileActions actions;
    if (request.standardInput) {
        actions.dup2(*request.standardInput, STDIN_FILENO);
    } else {
        actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    }
    actions.dup2(output.get(), STDOUT_FILENO);
    if (error) {
        actions.dup2(error.get(), STDERR_FILENO);
    } else {
        actions.open(STDERR_FILENO, "/dev/null", O_WRONLY);
    }
    actions.closeFrom(STDERR_FILENO + 1);
    const SpawnAttributes attributes;

    std::vector<std::string> argumentTexts{request.executable.string()};
    for (const auto& argument : request.arguments) {
        if (argument.find('\0') != std::string::npos) {
            throw std::system_error(EINVAL, std::generic_category(), "argument with a NUL byte");
        }
    }
    argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
    auto argv = pointers(argumentTexts);
    std::vector<std::string> environmentTexts;
    std::vector<char*> envp;
    if (request.environment) {
        for (const auto& [name, value] : *request.environment) {
            // A name with "=" or a NUL anywhere would reach the child as some other variable.
            if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
                value.find('\0') != std::string::npos) {
                throw std::system_error(EINVAL, std::generic_category(), "environment variable " + name);
            }
            environmentTexts.push_back(name + "=" + value);
        }
        envp = pointers(environmentTexts);
    }

    const auto deadline = std::chrono::steady_clock::now() + request.timeLimit;
    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, request.executable.c_str(), actions.get(), attributes.get(),
                                         argv.data(), request.environment ? envp.data() : environ);
    if (spawnError != 0) {
        throwErrno(spawnError, "posix_spawn " + request.executable.string());
    }

    Result result;
    bool exitedInTime = false;
    try {
        exitedInTime = waitForExit(pid, deadline);
    } catch (...) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reap(pid);
        throw;
    }
    if (!exitedInTime) {
        // The whole group, so that what the child started goes too; the child itself in case
        // it left the group.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reap(pid);
        result.termination = Termination::timedOut;
        result.code = SIGKILL;
    } else {
        const int status = reap(pid);
        if (WIFEXITED(status)) {
            result.termination = Termination::exited;
            result.code = WEXITSTATUS(status);
        } else {
            result.termination = Termination::signalled;
            result.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
    }
    result.standardOutput = readCapture(output, request.outputLimit);
    if (error) {
        result.standardError = readCapture(error, request.outputLimit);
    }
    return result;
}

bool ChildProcess::isExecutableFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) &&
           ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

EnvironmentMap ChildProcess::currentEnvironment() {
    EnvironmentMap out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

std::filesystem::path ChildProcess::temporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return (tmp != nullptr && *tmp != '\0') ? std::filesystem::path(tmp) : std::filesystem::path("/tmp");
}

}  // namespace zendrova
