#pragma once

// A daemon's uptime as sampled by one poll, ticking on between polls for display.

#include <chrono>
#include <cstdint>
#include <string>

namespace zendrova {

struct UptimeSample {
    using TimePoint = std::chrono::system_clock::time_point;

    std::uint64_t milliseconds = 0;  ///< the daemon's uptime when sampled
    TimePoint sampledAt;

    /// The uptime text at `at`: the sample plus the time since, never less than the sample
    /// (a clock that went back adds nothing) and saturating instead of wrapping.
    std::string text(TimePoint at) const;

    /// Field-wise equality.
    bool operator==(const UptimeSample&) const = default;
};

}  // namespace zendrova
