#pragma once

#include "zendrova/platform/SystemResult.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace zendrova {

/// One IPv4 address of an interface; address and netmask in host order, first octet most
/// significant.
struct InterfaceAddress {
    std::string name;  ///< the interface's name
    bool up = false;  ///< whether the interface is up
    bool loopback = false;  ///< whether it is a loopback interface
    std::uint32_t address = 0;  ///< the IPv4 address
    std::uint32_t netmask = 0;  ///< the IPv4 netmask

    /// Field-wise equality.
    bool operator==(const InterfaceAddress&) const = default;
};

/// The system's interface address list (getifaddrs), keeping the entries that have both an IPv4
/// address and an IPv4 netmask, in list order; an interface with several addresses gives one entry
/// each; or the reason the list cannot be obtained.
SystemResult<std::vector<InterfaceAddress>> ipv4InterfaceAddresses();

}  // namespace zendrova
