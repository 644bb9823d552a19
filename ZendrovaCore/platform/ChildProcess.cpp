#include "platform/ChildProcess.hpp"

#include "common/UUID.hpp"
#include "platform/CloseOnExec.hpp"
#include "platform/PathNames.hpp"
#include "platform/SystemError.hpp"
#include "platform/UniqueFd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace zendrova {

namespace {

// The caller may run with 0, 1 or 2 closed (a background service often does), so a descriptor
// it opens can land there and be overwritten while the child's standard streams are arranged.
// Every descriptor handed to the child is therefore moved above them first.
UniqueFd aboveStandardStreams(UniqueFd fd, const char* what) {
    if (!fd || fd.get() > STDERR_FILENO) {
        return fd;
    }
    UniqueFd moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved) {
        throwErrno(errno, what);
    }
    return moved;
}

UniqueFd openAboveStandardStreams(const char* path, int flags) {
    return aboveStandardStreams(UniqueFd(::open(path, flags | O_CLOEXEC)), path);
}

// A capture file: created under a fresh random name, unlinked at once, read back from the start.
UniqueFd openCaptureFile() {
    const auto path = ChildProcess::temporaryDirectory() / UUID::random().text();
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        throwErrno(errno, "create " + path.string());
    }
    ::unlink(path.c_str());
    return aboveStandardStreams(std::move(fd), "capture file");
}

std::string readCapture(const UniqueFd& fd, std::size_t limit) {
    // The child has ended: what it wrote is all there, so only that much is set aside.
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && info.st_size >= 0) {
        limit = std::min(limit, static_cast<std::size_t>(info.st_size));
    }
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

// What the child is given: descriptors (all above 2) for its standard streams, and the most it
// may write to any file, so that a child writing without end cannot fill the capture file's
// file system.
struct ChildSetup {
    int input;
    int output;
    int error;
    rlim_t fileSizeLimit;
};

// Runs in the forked child, where only async-signal-safe calls are allowed: everything it needs
// was prepared before the fork. Reports a failure as its errno on `report` and ends.
[[noreturn]] void becomeChild(const ChildSetup& setup, int report, const char* path, char* const argv[],
                              char* const envp[]) {
    // Own process group (so a time-out can kill what the child starts too).
    ::setpgid(0, 0);
    // Every signal at its default, except that going past the file size limit fails the write
    // instead of killing the child; nothing blocked.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        action.sa_handler = signal == SIGXFSZ ? SIG_IGN : SIG_DFL;
        ::sigaction(signal, &action, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and reserved ones
    }
    const rlimit fileSize{setup.fileSizeLimit, setup.fileSizeLimit};
    int failure = 0;
    if (::dup2(setup.input, STDIN_FILENO) < 0 || ::dup2(setup.output, STDOUT_FILENO) < 0 ||
        ::dup2(setup.error, STDERR_FILENO) < 0 || ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0 ||
        !markCloseOnExecFrom(STDERR_FILENO + 1)) {
        failure = errno;
    } else {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, argv, envp);
        failure = errno;
    }
    [[maybe_unused]] const auto written = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// Forks and executes the program; returns once it runs, or throws the errno that kept it from
// starting (the child is reaped then).
pid_t startChild(const ChildSetup& setup, const char* path, char* const argv[], char* const envp[]) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throwErrno(errno, "pipe");
    }
    UniqueFd reportRead = aboveStandardStreams(UniqueFd(ends[0]), "pipe");
    UniqueFd reportWrite = aboveStandardStreams(UniqueFd(ends[1]), "pipe");

    // No signal handler of ours may run in the child before its dispositions are reset.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeChild(setup, reportWrite.get(), path, argv, envp);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        throwErrno(forkError, "fork");
    }
    reportWrite.reset();

    int failure = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throwErrno(failure, std::string("start ") + path);
    }
    return pid;  // end of file: the exec went through
}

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
    const UniqueFd output = openCaptureFile();
    UniqueFd error;
    if (request.captureStandardError) {
        error = openCaptureFile();
    }
    const UniqueFd nullDevice = openAboveStandardStreams("/dev/null", O_RDWR);
    if (!nullDevice) {
        throwErrno(errno, "open /dev/null");
    }
    UniqueFd input;
    if (request.standardInput) {
        input = UniqueFd(::fcntl(*request.standardInput, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        if (!input) {
            throwErrno(errno, "standard input");
        }
    }
    const ChildSetup setup{
        .input = input ? input.get() : nullDevice.get(),
        .output = output.get(),
        .error = error ? error.get() : nullDevice.get(),
        // A limit too large to add the margin to is no limit.
        .fileSizeLimit = request.outputLimit > RLIM_INFINITY - ChildProcess::writeMargin
                             ? RLIM_INFINITY
                             : static_cast<rlim_t>(request.outputLimit + ChildProcess::writeMargin),
    };

    // execve reads the name up to a NUL byte: it would run another program than the one named.
    if (holdsNulByte(request.executable)) {
        throw std::system_error(EINVAL, std::generic_category(), "executable with a NUL byte");
    }
    std::vector<std::string> argumentTexts{request.executable.string()};
    for (const auto& argument : request.arguments) {
        if (text::holdsNulByte(argument)) {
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
                text::holdsNulByte(value)) {
                throw std::system_error(EINVAL, std::generic_category(), "environment variable " + name);
            }
            environmentTexts.push_back(name + "=" + value);
        }
        envp = pointers(environmentTexts);
    }

    // A time limit beyond what the clock can count waits as long as it takes.
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = request.timeLimit >= std::chrono::steady_clock::time_point::max() - now
                              ? std::chrono::steady_clock::time_point::max()
                              : now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(request.timeLimit);
    const pid_t pid =
        startChild(setup, request.executable.c_str(), argv.data(), request.environment ? envp.data() : environ);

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
