/*
 * Formats an uptime as a clock, with whole days in front.
 */
#include "zendrova/control/StatusInfo.hpp"

#include <cstdio>

namespace zendrova {

std::string StatusInfo::formatUptime(std::uint64_t ms) {
    constexpr std::uint64_t msPerHour = 3'600'000;
    constexpr std::uint64_t msPerDay = 86'400'000;
    const unsigned long long seconds = (ms / 1'000) % 60;
    const unsigned long long minutes = ((ms / 1'000) % 3'600) / 60;
    // Hours wrap at 24 only from one day on: 93784000 ms is 26 hours, 3 minutes and 4 seconds,
    // giving 1d 02:03:04.
    const unsigned long long hours = ms < msPerDay ? ms / msPerHour : (ms / msPerHour) % 24;
    char clock[64];
    std::snprintf(clock, sizeof clock, "%02llu:%02llu:%02llu", hours, minutes, seconds);
    if (ms < msPerDay) {
        return clock;
    }
    return std::to_string(ms / msPerDay) + "d " + clock;
}

}  // namespace zendrova
