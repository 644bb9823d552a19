#pragma once

// The back-off between restarts of a daemon that keeps crashing: at most three restarts in
// any ten minutes, after 1, 2 and 4 seconds.

#include <chrono>
#include <optional>
#include <vector>

namespace zendrova {

/// The restart attempts of one daemon and the delay before its next restart.
struct DaemonCrashRecovery {
    /// A wall-clock instant.
    using TimePoint = std::chrono::system_clock::time_point;

    /// An attempt stops counting once it is this old.
    static constexpr std::chrono::seconds window{600};
    /// The most restart attempts counted at once.
    static constexpr std::size_t maxAttempts = 3;

    /// The restart attempts still counted, oldest first.
    std::vector<TimePoint> attempts;

    /// The delay in seconds before restarting a daemon that crashed at `now`, recording the
    /// attempt; nothing when the attempts of the last ten minutes are used up.
    std::optional<double> nextDelay(TimePoint now);

    /// Field-wise equality.
    bool operator==(const DaemonCrashRecovery&) const = default;
};

}  // namespace zendrova
