#pragma once

// A daemon's uptime as sampled by one poll, ticking on between polls for display.

#include <chrono>
#include <cstdint>
#include <string>

namespace zendrova {

/// One poll's reading of a daemon's uptime and when it was taken.
struct UptimeSample {
    /// A wall-clock instant.
    using TimePoint = std::chrono::system_clock::time_point;

    std::uint64_t milliseconds = 0;  ///< the daemon's uptime when sampled
    TimePoint sampledAt;  ///< when the poll took the sample

    /// The uptime text at `at`: the sample plus the time since, never less than the sample
    /// (a clock that went back adds nothing) and saturating instead of wrapping.
    std::string text(TimePoint at) const;

    /// Field-wise equality.
    bool operator==(const UptimeSample&) const = default;
};

}  // namespace zendrova
