#pragma once

// A daemon's log file: opened afresh for each run with one previous run kept beside it, and
// read back from its end for display.

#include "zendrova/platform/UniqueFd.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace zendrova {

/// Where a daemon's log lives and how it is rotated and read back.
struct DaemonLog {
    /// The previous run's log: the whole file name followed by ".1".
    static std::filesystem::path rotatedLocation(const std::filesystem::path& at);

    /// Creates missing directories, moves an existing log to rotatedLocation (replacing the
    /// one there in the same rename), and returns a new empty log (mode 0600) open for writing,
    /// close-on-exec. Raises std::filesystem::filesystem_error at the first failing step; the
    /// files are then as they were, or the previous log has been moved and there is no new one.
    static UniqueFd openRotating(const std::filesystem::path& at);

    /// The last `maxBytes` bytes as text: ill-formed UTF-8 (such as a character cut by the
    /// start) becomes U+FFFD, white space at both ends is trimmed. Every failure gives "".
    static std::string tail(const std::filesystem::path& at, std::int64_t maxBytes);
};

}  // namespace zendrova
