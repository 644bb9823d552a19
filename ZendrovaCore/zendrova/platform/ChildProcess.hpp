#pragma once

#include "zendrova/platform/RunningChild.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// Runs one program to completion, bounded by a time limit.
///
/// The program is started as a RunningChild (explicit path and arguments, a process group of its
/// own, default signal dispositions, no descriptors but 0, 1 and 2); the caller may itself have
/// 0, 1 or 2 closed. Standard output (and,
/// when asked, standard error) goes into a temporary file that is unlinked as soon as it is
/// opened, so nothing is left on disk whatever happens. The child may write at most `outputLimit`
/// plus `writeMargin` bytes to any file (RLIMIT_FSIZE, with SIGXFSZ ignored so that further writes
/// fail with EFBIG), so output without end cannot fill the temporary directory, while a program
/// that prints a little more than is kept is not failed for it. When the time limit
/// passes, the child's process group is killed with SIGKILL and the child is reaped before `run`
/// returns.
class ChildProcess {
public:
    /// What to run and how.
    struct Request {
        /// The program's path; no PATH search.
        std::filesystem::path executable{};
        std::vector<std::string> arguments{};  ///< without argv[0], which is the executable path
        /// Exactly these variables; absent: the caller's own environment is inherited.
        std::optional<EnvironmentMap> environment{};
        /// How long the program may run before its process group is killed.
        std::chrono::nanoseconds timeLimit{std::chrono::seconds(10)};
        /// How many bytes of each captured stream are kept, from the start.
        std::size_t outputLimit = 64 * 1024;
        bool captureStandardError = false;  ///< otherwise standard error goes to the null device
        /// A descriptor handed to the child as its standard input (not taken over);
        /// absent: the null device.
        std::optional<int> standardInput{};
    };

    /// How much more than `outputLimit` the child may write to a file.
    static constexpr std::size_t writeMargin = 64 * 1024;

    /// How the program ended.
    enum class Termination { exited, signalled, timedOut };  ///< it exited, was ended by a signal, or was killed at the time limit

    /// How the program ended and what it printed.
    struct Result {
        Termination termination = Termination::exited;  ///< how the program ended
        int code = 0;  ///< the exit status, or the signal that ended the child
        std::string standardOutput;  ///< standard output, at most `outputLimit` bytes of it
        std::string standardError;  ///< standard error when captured, at most `outputLimit` bytes of it

        /// Whether the program exited with `status`.
        bool exitedWith(int status) const { return termination == Termination::exited && code == status; }
        /// Field-wise equality.
        bool operator==(const Result&) const = default;
    };

    /// Throws std::system_error when the capture file cannot be made or the program cannot be
    /// started (missing, not executable, not a program, a NUL byte in its name or an argument);
    /// the child never outlives the call.
    static Result run(const Request& request);

    /// A regular file (after symbolic links) that this process may execute.
    static bool isExecutableFile(const std::filesystem::path& path);

    /// The calling process's own environment.
    static EnvironmentMap currentEnvironment();

    /// $TMPDIR when set and not empty, else /tmp: where capture files are made.
    static std::filesystem::path temporaryDirectory();
};

}  // namespace zendrova
