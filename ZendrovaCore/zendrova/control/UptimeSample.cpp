/*
 * Extrapolates a sampled uptime to another instant. The clock difference is taken in milliseconds
 * as a double, clamped to the unsigned 64-bit range, added to the sample with saturation and then
 * formatted as text.
 */
#include "zendrova/control/UptimeSample.hpp"

#include "zendrova/control/StatusInfo.hpp"

#include <cmath>
#include <limits>

namespace zendrova {

namespace {

constexpr auto maxMilliseconds = std::numeric_limits<std::uint64_t>::max();

double millisecondsBetween(UptimeSample::TimePoint from, UptimeSample::TimePoint to) {
    using Milliseconds = std::chrono::duration<double, std::milli>;
    UptimeSample::TimePoint::rep ticks = 0;
    // Subtracting whole ticks first keeps the small fractions that two large epoch values,
    // converted to double separately, would partly lose.
    if (__builtin_sub_overflow(to.time_since_epoch().count(), from.time_since_epoch().count(), &ticks)) {
        // Centuries apart: the clock's own type cannot hold the difference, a double can.
        return Milliseconds(to.time_since_epoch()).count() - Milliseconds(from.time_since_epoch()).count();
    }
    return Milliseconds(UptimeSample::TimePoint::duration(ticks)).count();
}

std::uint64_t elapsedMilliseconds(UptimeSample::TimePoint from, UptimeSample::TimePoint to) {
    double milliseconds = millisecondsBetween(from, to);
    if (std::isnan(milliseconds) || milliseconds < 0) {
        milliseconds = 0;
    }
    // 2^64 exactly as a double: every finite value below it fits.
    constexpr double limit = 18446744073709551616.0;
    if (!std::isfinite(milliseconds) || milliseconds >= limit) {
        return maxMilliseconds;
    }
    return static_cast<std::uint64_t>(milliseconds);
}

}  // namespace

std::string UptimeSample::text(TimePoint at) const {
    const auto elapsed = elapsedMilliseconds(sampledAt, at);
    // The test is arranged so that it cannot wrap itself: with a sample of maximum - 5 and 10 ms
    // elapsed, 10 > 5 selects the maximum.
    const auto total = elapsed > maxMilliseconds - milliseconds ? maxMilliseconds : milliseconds + elapsed;
    return StatusInfo::formatUptime(total);
}

}  // namespace zendrova
