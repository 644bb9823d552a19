#include "support/ProcessOnPid.hpp"

#include <fcntl.h>
#include <linux/sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace zendrova::test {

pid_t startOnPid(pid_t pid, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Closed by the exec: end of file says the program runs, an errno says why it does not.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return -1;
    }
    clone_args clone{};
    clone.exit_signal = SIGCHLD;
    clone.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
    clone.set_tid_size = 1;
    const long child = ::syscall(SYS_clone3, &clone, sizeof clone);
    if (child == 0) {
        ::close(report[0]);
        // Only the report pipe and 0 to 2 may survive: the program must hold no connection of ours.
        if (report[1] > 3) {
            ::syscall(SYS_close_range, 3U, static_cast<unsigned>(report[1] - 1), 0U);
        }
        ::syscall(SYS_close_range, static_cast<unsigned>(report[1] + 1), ~0U, 0U);
        ::execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int cloneError = errno;
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        errno = cloneError;
        return -1;
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        int status = 0;
        ::waitpid(static_cast<pid_t>(child), &status, 0);
        errno = error;
        return -1;
    }
    return static_cast<pid_t>(child);
}

}  // namespace zendrova::test
