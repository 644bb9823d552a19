/*
 * Drops expired attempts, then derives the delay from how many remain.
 */
#include "zendrova/control/DaemonCrashRecovery.hpp"

#include <algorithm>

namespace zendrova {

std::optional<double> DaemonCrashRecovery::nextDelay(TimePoint now) {
    std::erase_if(attempts, [&](TimePoint attempt) { return now - attempt >= window; });
    if (attempts.size() >= maxAttempts) {
        return std::nullopt;
    }
    constexpr double longestDelay = 8;
    // Counted before this attempt is added: 0, 1 or 2 earlier ones give 1, 2 or 4 seconds.
    const double delay = std::min(longestDelay, static_cast<double>(1U << attempts.size()));
    attempts.push_back(now);
    return delay;
}

}  // namespace zendrova
