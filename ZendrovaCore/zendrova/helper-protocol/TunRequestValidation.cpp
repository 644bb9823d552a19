#include "zendrova/helper-protocol/TunRequestValidation.hpp"

#include <algorithm>

namespace zendrova::TunRequestValidation {

std::string_view errorDescription(Failure failure) {
    switch (failure) {
        case Failure::invalidAddress:
            return "not a valid IPv4 address";
        case Failure::invalidCIDR:
            return "not a valid IPv4 CIDR block";
        case Failure::prefixOutOfRange:
            return "the CIDR prefix must be between /8 and /30";
        case Failure::addressOutsideCIDR:
            return "the overlay IP is not inside its own CIDR";
        case Failure::networkOrBroadcastAddress:
            return "the overlay IP is the network or broadcast address";
        case Failure::mtuOutOfRange:
            return "the MTU must be between 576 and 9000";
        case Failure::overlapsReservedRange:
            return "the overlay CIDR overlaps a reserved address range";
        case Failure::containsDefaultGateway:
            return "the overlay CIDR contains the default gateway";
        case Failure::insideActiveSubnet:
            return "the overlay CIDR is equal to or inside an active interface's subnet";
    }
    return {};
}

Error::Error(Failure failure)
    : ::zendrova::Error(std::string(errorDescription(failure))), failure_(failure) {}

const std::array<IPv4CIDR, 4>& reservedRanges() {
    // A function-local static is initialised exactly once, even with concurrent first calls.
    static const std::array<IPv4CIDR, 4> ranges = [] {
        std::array<IPv4CIDR, 4> parsed{};
        std::transform(reservedRangeTexts.begin(), reservedRangeTexts.end(), parsed.begin(),
                       [](std::string_view text) { return IPv4CIDR::parse(text).value(); });
        return parsed;
    }();
    return ranges;
}

std::optional<std::string> netmaskText(int prefix) {
    if (prefix < 0 || prefix > 32) {
        return std::nullopt;
    }
    return IPv4Address{IPv4CIDR::mask(prefix)}.text();
}

std::optional<int> prefix(std::string_view cidrText) {
    const auto cidr = IPv4CIDR::parse(cidrText);
    if (!cidr) {
        return std::nullopt;
    }
    return cidr->prefixLength;
}

std::optional<Failure> validate(std::string_view ipv4, std::string_view cidr, std::uint16_t mtu,
                                const Environment& environment) {
    const auto address = IPv4Address::parse(ipv4);
    if (!address) {
        return Failure::invalidAddress;
    }
    const auto block = IPv4CIDR::parse(cidr);
    if (!block) {
        return Failure::invalidCIDR;
    }
    if (!cidrPrefixRange.contains(block->prefixLength)) {
        return Failure::prefixOutOfRange;
    }
    if (!block->contains(*address)) {
        return Failure::addressOutsideCIDR;
    }
    if (*address == block->network() || *address == block->broadcast()) {
        return Failure::networkOrBroadcastAddress;
    }
    if (!mtuRange.contains(mtu)) {
        return Failure::mtuOutOfRange;
    }
    const auto& reserved = reservedRanges();
    if (std::any_of(reserved.begin(), reserved.end(),
                    [&](const IPv4CIDR& range) { return block->overlaps(range); })) {
        return Failure::overlapsReservedRange;
    }
    if (environment.defaultGatewayIPv4) {
        const auto gateway = IPv4Address::parse(*environment.defaultGatewayIPv4);
        if (gateway && block->contains(*gateway)) {
            return Failure::containsDefaultGateway;
        }
    }
    for (const auto& subnetText : environment.activeInterfaceSubnets) {
        const auto subnet = IPv4CIDR::parse(subnetText);
        if (subnet && block->isEqualToOrInside(*subnet)) {
            return Failure::insideActiveSubnet;
        }
    }
    return std::nullopt;
}

}  // namespace zendrova::TunRequestValidation
