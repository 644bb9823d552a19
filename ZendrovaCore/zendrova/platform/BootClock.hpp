// Internal to the library: not installed.
#pragma once

#include <asio/basic_waitable_timer.hpp>

#include <time.h>

#include <algorithm>
#include <chrono>

namespace zendrova {

// A clock that keeps counting while the machine is suspended (CLOCK_BOOTTIME); steady_clock
// stops then on Linux, so a time limit on it would stretch by the length of every sleep.
struct BootClock {
    using rep = std::chrono::nanoseconds::rep;
    using period = std::chrono::nanoseconds::period;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    }
};

// The event loop sleeps on a monotonic clock, which does not see a suspend: waiting at most this
// long at a time makes it look at BootClock again soon after a resume.
struct BootClockWaitTraits {
    static constexpr BootClock::duration longestWait = std::chrono::seconds(1);

    static BootClock::duration to_wait_duration(const BootClock::duration& d) { return std::min(d, longestWait); }
    static BootClock::duration to_wait_duration(const BootClock::time_point& t) {
        return to_wait_duration(t - BootClock::now());
    }
};

using BootTimer = asio::basic_waitable_timer<BootClock, BootClockWaitTraits>;

}  // namespace zendrova
