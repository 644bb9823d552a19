#pragma once

#include "zendrova/platform/InterfaceAddresses.hpp"
#include "zendrova/platform/TunDevice.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

// What provisioning a TUN device needs from the system, each step a replaceable function so the
// request handling can be driven without touching the machine's interfaces.
struct TunFacilities {
    std::function<std::optional<std::string>()> defaultGateway;
    std::function<std::vector<InterfaceAddress>()> interfaceAddresses;
    std::function<std::optional<TunDevice>()> createUtun;
    // Address as local and peer address /32, MTU, link up. False on any failure.
    std::function<bool(const std::string& interfaceName, std::uint32_t address, std::uint32_t mtu)> configure;
    // A link-scope route of the (masked) network through the interface. False on any failure,
    // a route that already exists included.
    std::function<bool(std::uint32_t network, std::uint8_t prefixLength, const std::string& interfaceName)> addRoute;

    // The Linux kernel's: /dev/net/tun, rtnetlink and getifaddrs.
    static TunFacilities system();
};

}  // namespace zendrova
