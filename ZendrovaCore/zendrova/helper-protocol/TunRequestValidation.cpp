/*
 * Decides whether a requested overlay address, network and MTU may be configured, given the
 * machine's default gateway and interface subnets. An Environment comes either from texts or from
 * the running machine, and validate() then tests the request against it without reading any system
 * state itself. The rules run from parsing through the request's own consistency to conflicts with
 * reserved ranges and the live network, and the first broken one is the answer.
 */
#include "zendrova/helper-protocol/TunRequestValidation.hpp"

#include "zendrova/platform/Rtnetlink.hpp"

#include <algorithm>
#include <bit>
#include <system_error>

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
        // Both arrays have four elements, so each text fills the slot of the same index. value()
        // would throw on a text that does not parse, so a new entry must be a valid CIDR block.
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

Environment Environment::fromTexts(const std::optional<std::string>& defaultGatewayIPv4,
                                   const std::vector<std::string>& activeInterfaceSubnets) {
    Environment environment;
    if (defaultGatewayIPv4) {
        // A gateway text that does not parse leaves the field empty, and validate() then skips its
        // gateway rule.
        environment.defaultGatewayIPv4 = IPv4Address::parse(*defaultGatewayIPv4);
    }
    for (const auto& text : activeInterfaceSubnets) {
        if (const auto subnet = IPv4CIDR::parse(text)) {
            environment.activeInterfaceSubnets.push_back(*subnet);
        }
    }
    return environment;
}

std::vector<IPv4CIDR> activeInterfaceSubnets(const std::vector<InterfaceAddress>& addresses) {
    std::vector<IPv4CIDR> subnets;
    for (const auto& entry : addresses) {
        if (entry.name.starts_with("utun") || entry.loopback || !entry.up) {
            continue;
        }
        subnets.push_back(IPv4CIDR{IPv4Address{entry.address}, std::countl_one(entry.netmask)});
    }
    return subnets;
}

SystemResult<std::optional<IPv4Address>> defaultGatewayOfThisMachine() {
    // Only std::system_error becomes a failure value, carrying its code; other exceptions pass
    // through to the caller.
    try {
        const auto gateway = Rtnetlink().defaultGatewayIPv4();
        return gateway ? std::optional(IPv4Address{*gateway}) : std::nullopt;
    } catch (const std::system_error& error) {
        return SystemFailure{error.code().value()};
    }
}

SystemResult<Environment> environmentOfThisMachine() {
    auto gateway = defaultGatewayOfThisMachine();
    // A failed read must not pass for "no gateway", since validate() would then silently drop that
    // rule. The same holds for the interface list below.
    if (!gateway) {
        return SystemFailure{gateway.error()};
    }
    const auto interfaces = ipv4InterfaceAddresses();
    if (!interfaces) {
        return SystemFailure{interfaces.error()};
    }
    return Environment{*gateway, activeInterfaceSubnets(*interfaces)};
}

std::optional<Failure> failureOf(const Validation& validation) {
    if (const auto* failure = std::get_if<Failure>(&validation)) {
        return *failure;
    }
    return std::nullopt;
}

Validation validate(std::string_view ipv4, std::string_view cidr, std::uint16_t mtu,
                    const Environment& environment) {
    const auto address = IPv4Address::parse(ipv4);
    if (!address) {
        return Failure::invalidAddress;
    }
    const auto block = IPv4CIDR::parse(cidr);
    if (!block) {
        return Failure::invalidCIDR;
    }
    // Capping the prefix at 30 leaves at least two host addresses once the next rules exclude the
    // network and broadcast addresses.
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
    if (environment.defaultGatewayIPv4 && block->contains(*environment.defaultGatewayIPv4)) {
        return Failure::containsDefaultGateway;
    }
    if (std::ranges::any_of(environment.activeInterfaceSubnets,
                            [&](const IPv4CIDR& subnet) { return block->isEqualToOrInside(subnet); })) {
        return Failure::insideActiveSubnet;
    }
    // The constructor is private and validate() is its friend, so this return is where a request
    // becomes a checked one.
    return ValidatedTunRequest(*address, *block, mtu);
}

}  // namespace zendrova::TunRequestValidation
