#pragma once

#include "zendrova/common/Error.hpp"

#include "zendrova/common/ClosedRange.hpp"
#include "zendrova/common/IPv4CIDR.hpp"
#include "zendrova/platform/InterfaceAddresses.hpp"
#include "zendrova/platform/SystemResult.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zendrova {

class ValidatedTunRequest;

// The rules a TUN request (overlay address, overlay network, MTU) must meet before the
// helper configures it on this machine. Pure functions of their inputs, apart from
// environmentOfThisMachine, which reads the machine's state for them.
namespace TunRequestValidation {

/// Why a request was refused; the first failing rule decides.
enum class Failure {
    invalidAddress,
    invalidCIDR,
    prefixOutOfRange,
    addressOutsideCIDR,
    networkOrBroadcastAddress,
    mtuOutOfRange,
    overlapsReservedRange,
    containsDefaultGateway,
    insideActiveSubnet,
};

/// The text sent back to the client unchanged.
std::string_view errorDescription(Failure failure);

/// A refusal as an exception, for callers that throw it; what() is the failure text.
class Error : public ::zendrova::Error {
public:
    /// The refusal `failure`, with its description as what().
    explicit Error(Failure failure);
    /// The rule the request broke.
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

inline constexpr ClosedRange<int> cidrPrefixRange{8, 30};
inline constexpr ClosedRange<std::uint16_t> mtuRange{576, 9000};

/// Blocks an overlay must never overlap: "this network", loopback, link-local, and
/// multicast together with everything above it.
inline constexpr std::array<std::string_view, 4> reservedRangeTexts{
    "0.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "224.0.0.0/3"};

/// reservedRangeTexts parsed once per process.
const std::array<IPv4CIDR, 4>& reservedRanges();

/// The machine's network state when the request arrives.
struct Environment {
    std::optional<IPv4Address> defaultGatewayIPv4;  ///< the IPv4 default gateway, absent when there is none
    /// One block (interface address and prefix) per active IPv4 interface address.
    std::vector<IPv4CIDR> activeInterfaceSubnets;

    /// From texts as a routing tool prints them ("192.168.1.1", "192.168.1.23/24"); a text
    /// that does not parse (an IPv6 gateway, say) is left out, never an error.
    static Environment fromTexts(const std::optional<std::string>& defaultGatewayIPv4,
                                 const std::vector<std::string>& activeInterfaceSubnets);

    /// Field-wise equality.
    bool operator==(const Environment&) const = default;
};

/// The subnets of the interface addresses that can shadow an overlay, in list order: up, not a
/// loopback interface (its block is reserved anyway) and not a utun device (an overlay already
/// configured on another one never blocks a request). The prefix is the netmask's leading run
/// of one bits. Duplicates stay.
std::vector<IPv4CIDR> activeInterfaceSubnets(const std::vector<InterfaceAddress>& addresses);

/// The running machine's state: the IPv4 default gateway of the main routing table (rtnetlink)
/// and the active interface subnets (getifaddrs); or the reason either could not be read.
SystemResult<Environment> environmentOfThisMachine();

/// The IPv4 default gateway of the running machine's main routing table, absent when it has
/// none; or the reason the table could not be read.
SystemResult<std::optional<IPv4Address>> defaultGatewayOfThisMachine();

/// Dotted-decimal netmask of a prefix length; absent below 0 or above 32.
std::optional<std::string> netmaskText(int prefix);

/// Prefix length of a CIDR text that IPv4CIDR::parse accepts.
std::optional<int> prefix(std::string_view cidrText);

/// The parsed request when it may be configured, else the first rule it breaks.
using Validation = std::variant<ValidatedTunRequest, Failure>;
Validation validate(std::string_view ipv4, std::string_view cidr, std::uint16_t mtu,
                    const Environment& environment);

/// The rule a validation found broken; nothing when the request passed.
std::optional<Failure> failureOf(const Validation& validation);

}  // namespace TunRequestValidation

/// A TUN request that passed every rule, holding the values it was checked as. Only validation
/// makes one, so whatever configures a device can only be handed a checked request.
class ValidatedTunRequest {
public:
    /// The overlay address.
    IPv4Address address() const { return address_; }
    /// The overlay network as the client wrote it (host bits kept); network() masks them.
    IPv4CIDR cidr() const { return cidr_; }
    /// The MTU.
    std::uint16_t mtu() const { return mtu_; }

    /// Field-wise equality.
    bool operator==(const ValidatedTunRequest&) const = default;

private:
    ValidatedTunRequest(IPv4Address address, IPv4CIDR cidr, std::uint16_t mtu)
        : address_(address), cidr_(cidr), mtu_(mtu) {}
    friend TunRequestValidation::Validation TunRequestValidation::validate(std::string_view, std::string_view,
                                                                           std::uint16_t,
                                                                           const TunRequestValidation::Environment&);

    IPv4Address address_;
    IPv4CIDR cidr_;
    std::uint16_t mtu_;
};

}  // namespace zendrova
