/*
 * Turns address/prefix text into a block and answers range questions about it with 32-bit masks.
 * Each query derives its mask from the prefix length when called, so the host bits that parsing
 * keeps do not affect the answer.
 */
#include "zendrova/common/IPv4CIDR.hpp"

#include <algorithm>

namespace zendrova {

std::optional<IPv4CIDR> IPv4CIDR::parse(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view addressText = text.substr(0, slash);
    const std::string_view prefixText = text.substr(slash + 1);
    if (prefixText.find('/') != std::string_view::npos) {
        return std::nullopt;  // more than two pieces
    }
    const auto address = IPv4Address::parse(addressText);
    const auto prefix = detail::parseBoundedDecimal(prefixText, 32);
    if (!address || !prefix) {
        return std::nullopt;
    }
    return IPv4CIDR{*address, static_cast<int>(*prefix)};
}

std::uint32_t IPv4CIDR::mask(int prefixLength) {
    if (prefixLength <= 0) {
        // Shifting a 32-bit value by 32 is undefined, so a /0 has to return before the shift
        // below.
        return 0;
    }
    if (prefixLength >= 32) {
        return 0xFFFFFFFFu;
    }
    // A /24 shifts by 8 and gives 0xFFFFFF00.
    return 0xFFFFFFFFu << (32 - prefixLength);
}

IPv4Address IPv4CIDR::network() const { return {address.value & mask(prefixLength)}; }

IPv4Address IPv4CIDR::broadcast() const { return {address.value | ~mask(prefixLength)}; }

bool IPv4CIDR::contains(IPv4Address candidate) const {
    return (candidate.value & mask(prefixLength)) == network().value;
}

bool IPv4CIDR::overlaps(const IPv4CIDR& other) const {
    const std::uint32_t shared = mask(std::min(prefixLength, other.prefixLength));
    return (network().value & shared) == (other.network().value & shared);
}

bool IPv4CIDR::isEqualToOrInside(const IPv4CIDR& outer) const {
    return prefixLength >= outer.prefixLength && outer.contains(network());
}

}  // namespace zendrova
