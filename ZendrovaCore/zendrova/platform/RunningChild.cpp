#include "zendrova/platform/RunningChild.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/platform/CloseOnExec.hpp"
#include "zendrova/platform/PathNames.hpp"
#include "zendrova/platform/SystemError.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

extern char** environ;

namespace zendrova {

namespace {

// A copy of `fd` above 0, 1 and 2. The child's standard streams are arranged with dup2 onto
// those numbers, which would overwrite a descriptor that was already there (a caller with 0 to 2
// closed gets them back from its next open) or keep it open across the exec.
UniqueFd aboveStandardStreams(int fd, const char* what) {
    UniqueFd moved(::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    if (!moved) {
        throwErrno(errno, what);
    }
    return moved;
}

// The stream the caller gave, or the null device for -1, above 0, 1 and 2.
UniqueFd standardStream(int fd, const char* what) {
    if (fd >= 0) {
        return aboveStandardStreams(fd, what);
    }
    const UniqueFd nullDevice(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!nullDevice) {
        throwErrno(errno, "open /dev/null");
    }
    return aboveStandardStreams(nullDevice.get(), what);
}

// What the forked child does before the exec, prepared beforehand: it may make only
// async-signal-safe calls.
struct ChildSetup {
    int input;
    int output;
    int error;
    std::optional<rlim_t> fileSizeLimit;
};

// Runs in the forked child. Reports a failure as its errno on `report` and ends.
[[noreturn]] void becomeChild(const ChildSetup& setup, int report, const char* path, char* const argv[],
                              char* const envp[]) {
    // Own process group, so that killing the group takes what the child starts too.
    ::setpgid(0, 0);
    // Every signal at its default, except that going past a file size limit fails the write
    // instead of killing the child.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        action.sa_handler = signal == SIGXFSZ && setup.fileSizeLimit ? SIG_IGN : SIG_DFL;
        ::sigaction(signal, &action, nullptr);  // fails harmlessly for SIGKILL, SIGSTOP and reserved ones
    }
    int failure = 0;
    const rlimit fileSize{setup.fileSizeLimit.value_or(0), setup.fileSizeLimit.value_or(0)};
    if (::dup2(setup.input, STDIN_FILENO) < 0 || ::dup2(setup.output, STDOUT_FILENO) < 0 ||
        ::dup2(setup.error, STDERR_FILENO) < 0 ||
        (setup.fileSizeLimit && ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) ||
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

// Null-terminated pointer arrays over strings that outlive the fork.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& text : texts) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

void waitForAnyEnding(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

RunningChild RunningChild::start(const Start& request) {
    // execve reads each text up to a NUL byte: it would run another program, or pass other
    // arguments or variables, than the ones named.
    if (holdsNulByte(request.executable)) {
        throw std::system_error(EINVAL, std::generic_category(), "executable with a NUL byte");
    }
    std::vector<std::string> argumentTexts{request.executable.string()};
    for (const auto& argument : request.arguments) {
        if (text::holdsNulByte(argument)) {
            throw std::system_error(EINVAL, std::generic_category(), "argument with a NUL byte");
        }
        argumentTexts.push_back(argument);
    }
    auto argv = pointers(argumentTexts);
    std::vector<std::string> environmentTexts;
    if (request.environment) {
        for (const auto& [name, value] : *request.environment) {
            // A name with "=" or a NUL anywhere would reach the child as some other variable.
            if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos ||
                text::holdsNulByte(value)) {
                throw std::system_error(EINVAL, std::generic_category(), "environment variable " + name);
            }
            environmentTexts.push_back(name + "=" + value);
        }
    }
    auto envp = pointers(environmentTexts);

    const UniqueFd input = standardStream(request.standardInput, "standard input");
    const UniqueFd output = standardStream(request.standardOutput, "standard output");
    const UniqueFd error = standardStream(request.standardError, "standard error");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        throwErrno(errno, "pipe");
    }
    UniqueFd reportRead(ends[0]);
    UniqueFd reportWrite(ends[1]);
    reportRead = aboveStandardStreams(reportRead.get(), "pipe");
    reportWrite = aboveStandardStreams(reportWrite.get(), "pipe");
    const ChildSetup setup{input.get(), output.get(), error.get(), request.fileSizeLimit};

    // No signal handler of ours may run in the child before its dispositions are reset.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0) {
        becomeChild(setup, reportWrite.get(), request.executable.c_str(), argv.data(),
                    request.environment ? envp.data() : environ);
    }
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0) {
        throwErrno(forkError, "fork");
    }
    reportWrite.reset();

    // The child is not reaped before this object does it, so its pid names it until then.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    const int pidfdError = errno;
    int failure = 0;
    ssize_t got = 0;
    do {
        got = ::read(reportRead.get(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        waitForAnyEnding(pid);
        throwErrno(failure, "start " + request.executable.string());
    }
    if (!pidfd) {
        ::kill(-pid, SIGKILL);
        waitForAnyEnding(pid);
        throwErrno(pidfdError, "pidfd_open");
    }
    return RunningChild(pid, std::move(pidfd));  // end of file: the exec went through
}

RunningChild::RunningChild(RunningChild&& other) noexcept
    : pid_(other.pid_), pidfd_(std::move(other.pidfd_)), ending_(other.ending_) {
    other.ending_ = Ending{};  // the moved-from object owns no child
}

RunningChild& RunningChild::operator=(RunningChild&& other) noexcept {
    if (this != &other) {
        if (!ending_) {
            kill();
        }
        pid_ = other.pid_;
        pidfd_ = std::move(other.pidfd_);
        ending_ = other.ending_;
        other.ending_ = Ending{};
    }
    return *this;
}

RunningChild::~RunningChild() {
    if (!ending_) {
        kill();
    }
}

std::optional<RunningChild::Ending> RunningChild::ended() {
    return waitUntil(Clock::time_point::min());
}

std::optional<RunningChild::Ending> RunningChild::waitUntil(Clock::time_point deadline) {
    if (ending_) {
        return ending_;
    }
    for (;;) {
        const auto now = Clock::now();
        long long milliseconds = 0;
        if (deadline > now) {
            milliseconds = std::min<long long>(
                std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count(), INT_MAX);
        }
        // The pidfd becomes readable when the child ends.
        pollfd entry{pidfd_.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(milliseconds));
        if (ready > 0) {
            return reap();
        }
        if (ready < 0 && errno != EINTR) {
            throwErrno(errno, "poll");
        }
        if (ready == 0 && Clock::now() >= deadline) {
            return std::nullopt;
        }
    }
}

RunningChild::Clock::time_point RunningChild::deadlineAfter(Clock::duration limit) {
    const auto now = Clock::now();
    return limit >= Clock::time_point::max() - now ? Clock::time_point::max() : now + limit;
}

std::optional<RunningChild::Ending> RunningChild::waitFor(Clock::duration limit) {
    return waitUntil(deadlineAfter(limit));
}

RunningChild::Ending RunningChild::kill() {
    if (ending_) {
        return *ending_;
    }
    // Unreaped, the child keeps its pid and its group's id from being reused.
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    return reap();
}

RunningChild::Ending RunningChild::reap() {
    int status = 0;
    pid_t reaped;
    while ((reaped = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    Ending ending;
    if (reaped == pid_ && WIFSIGNALED(status)) {
        ending = {true, WTERMSIG(status)};
    } else if (reaped == pid_ && WIFEXITED(status)) {
        ending = {false, WEXITSTATUS(status)};
    }
    ending_ = ending;
    pidfd_.reset();
    return ending;
}

}  // namespace zendrova
