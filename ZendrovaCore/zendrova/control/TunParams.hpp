#pragma once

// The TUN parameters of one instance, as the command-line tool prints them (one JSON line)
// and as the helper's "openTun" request needs them.


#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// The overlay address, network and MTU of an instance's TUN device.
struct TunParams {
    std::string ip;    ///< the overlay IPv4 address
    std::string cidr;  ///< the overlay network in CIDR form
    std::uint16_t mtu = 0;  ///< the device's MTU in bytes

    static constexpr std::string_view ipKey = "ip";  ///< the JSON key of the address
    static constexpr std::string_view cidrKey = "cidr";  ///< the JSON key of the network
    static constexpr std::string_view mtuKey = "mtu";  ///< the JSON key of the MTU


    /// Reads the first non-empty line (lines end at "\n" only) of the tool's output; nothing
    /// when there is no such line or it is not a TunParams record. Later lines are never tried.
    static std::optional<TunParams> decode(std::string_view standardOutput);

    /// Field-wise equality.
    bool operator==(const TunParams&) const = default;
};

}  // namespace zendrova
