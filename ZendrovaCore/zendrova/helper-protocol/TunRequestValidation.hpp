#pragma once

#include "zendrova/common/Error.hpp"

#include "zendrova/common/ClosedRange.hpp"
#include "zendrova/helper-protocol/IPv4CIDR.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The rules a TUN request (overlay address, overlay network, MTU) must meet before the
// helper configures it on this machine. Pure functions of their inputs.
namespace zendrova::TunRequestValidation {

// Why a request was refused; the first failing rule decides.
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

// The text sent back to the client unchanged.
std::string_view errorDescription(Failure failure);

// A refusal as an exception, for callers that throw it; what() is the failure text.
class Error : public ::zendrova::Error {
public:
    explicit Error(Failure failure);
    Failure failure() const { return failure_; }

private:
    Failure failure_;
};

inline constexpr ClosedRange<int> cidrPrefixRange{8, 30};
inline constexpr ClosedRange<std::uint16_t> mtuRange{576, 9000};

// Blocks an overlay must never overlap: "this network", loopback, link-local, and
// multicast together with everything above it.
inline constexpr std::array<std::string_view, 4> reservedRangeTexts{
    "0.0.0.0/8", "127.0.0.0/8", "169.254.0.0/16", "224.0.0.0/3"};

// reservedRangeTexts parsed once per process.
const std::array<IPv4CIDR, 4>& reservedRanges();

// The machine's network state when the request arrives. Entries that do not parse are ignored.
struct Environment {
    std::optional<std::string> defaultGatewayIPv4;
    // One "address/prefix" text per active IPv4 interface address.
    std::vector<std::string> activeInterfaceSubnets;

    bool operator==(const Environment&) const = default;
};

// Dotted-decimal netmask of a prefix length; absent below 0 or above 32.
std::optional<std::string> netmaskText(int prefix);

// Prefix length of a CIDR text that IPv4CIDR::parse accepts.
std::optional<int> prefix(std::string_view cidrText);

// Empty when the request may be configured, else the first rule it breaks.
std::optional<Failure> validate(std::string_view ipv4, std::string_view cidr, std::uint16_t mtu,
                                const Environment& environment);

}  // namespace zendrova::TunRequestValidation
