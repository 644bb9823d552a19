#pragma once

// The quality class of a link's round-trip time.

#include <cstdint>
#include <optional>

namespace zendrova {

enum class LinkQuality { good, fair, poor, unknown };

/// Unknown without a measurement; good up to 200 ms, fair up to 300 ms, poor above.
constexpr LinkQuality linkQuality(std::optional<std::uint32_t> rttMs) {
    if (!rttMs) {
        return LinkQuality::unknown;
    }
    if (*rttMs <= 200) {
        return LinkQuality::good;
    }
    return *rttMs <= 300 ? LinkQuality::fair : LinkQuality::poor;
}

}  // namespace zendrova
