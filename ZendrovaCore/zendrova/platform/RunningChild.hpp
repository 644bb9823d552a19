#pragma once

#include "zendrova/platform/UniqueFd.hpp"

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// Environment variables of a child process, by name.
using EnvironmentMap = std::map<std::string, std::string>;

/// A child process that runs while its parent does other work, held by a pidfd.
///
/// It is started from an explicit path and argument list (no shell, no PATH search) in a process
/// group of its own, with every signal at its default disposition, an empty signal mask and no
/// descriptors but the three placed as its 0, 1 and 2 (any descriptors of the caller's, even 0 to
/// 2 themselves). Waiting sleeps on the pidfd until the child ends or a deadline passes; nothing
/// waits for it by looking again and again. Killing takes its whole process group, so what it
/// started goes too, and reaps it; the object does that at the latest when it goes, so the child
/// never outlives it.
///
/// Thread contract: one owner at a time; the calls are not synchronised with one another.
class RunningChild {
public:
    /// What to start and where its standard streams go.
    struct Start {
        /// The program's path; no PATH search.
        std::filesystem::path executable{};
        std::vector<std::string> arguments{};  ///< without argv[0], which is the executable path
        /// Exactly these variables; absent: the caller's own environment is inherited.
        std::optional<EnvironmentMap> environment{};
        /// Descriptors placed as the child's 0, 1 and 2 (not taken over); -1: the null device.
        int standardInput = -1;
        int standardOutput = -1;  ///< placed as the child's 1
        int standardError = -1;  ///< placed as the child's 2
        /// The most the child may write to any file; past it a write fails with EFBIG (SIGXFSZ
        /// is ignored) instead of killing the child. Absent: the caller's own limit.
        std::optional<rlim_t> fileSizeLimit{};
    };

    /// How the child ended.
    struct Ending {
        bool signalled = false;  ///< otherwise it exited
        int code = 0;            ///< the exit status, or the signal that ended it

        /// Whether the child exited with `status`.
        bool exitedWith(int status) const { return !signalled && code == status; }
        /// Field-wise equality.
        bool operator==(const Ending&) const = default;
    };

    /// The clock deadlines are measured on.
    using Clock = std::chrono::steady_clock;

    /// The time point `limit` from now; the end of time for a limit beyond what the clock counts.
    static Clock::time_point deadlineAfter(Clock::duration limit);

    /// Returns once the program runs. Throws std::system_error when it cannot be started (missing,
    /// not executable, not a program, a NUL byte in its name, an argument or the environment, no
    /// descriptor or process left); no child is left behind then.
    static RunningChild start(const Start& request);

    /// A moved-from object owns no child; it reads as having exited with status 0.
    RunningChild(RunningChild&& other) noexcept;
    /// Kills and reaps the child held, if any, and takes `other`'s over.
    RunningChild& operator=(RunningChild&& other) noexcept;
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;
    ~RunningChild();

    /// The child's process ID.
    pid_t pid() const { return pid_; }

    /// How it ended, once it has (reaping it then); never blocks.
    std::optional<Ending> ended();
    /// Sleeps until it ends or `deadline` passes: how it ended, or nothing at the deadline.
    std::optional<Ending> waitUntil(Clock::time_point deadline);
    /// waitUntil the time point `limit` from now.
    std::optional<Ending> waitFor(Clock::duration limit);
    /// Kills its process group, and the child itself should it have left the group, with SIGKILL,
    /// and reaps it. How it ended (normally by that signal, unless it had ended already).
    Ending kill();

private:
    RunningChild(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}

    /// Reaps the child, which has ended or is about to. A status the system took away (the caller
    /// lets it reap children itself) reads as exit status 0.
    Ending reap();

    pid_t pid_ = -1;
    UniqueFd pidfd_;
    std::optional<Ending> ending_;
};

}  // namespace zendrova
