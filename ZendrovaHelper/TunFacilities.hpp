#pragma once

#include "zendrova/helper-protocol/TunRequestValidation.hpp"
#include "zendrova/platform/InterfaceAddresses.hpp"
#include "zendrova/platform/SystemResult.hpp"
#include "zendrova/platform/TunDevice.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {

// What provisioning a TUN device needs from the system, each step a replaceable function so the
// request handling can be driven without touching the machine's interfaces. Every step that
// changes the machine gives the kernel's reason when it fails.
struct TunFacilities {
    std::function<SystemResult<std::optional<IPv4Address>>()> defaultGateway;
    std::function<SystemResult<std::vector<InterfaceAddress>>()> interfaceAddresses;
    std::function<SystemResult<TunDevice>()> createUtun;
    // The request's address as local and peer address /32.
    std::function<SystemStatus(const std::string& interfaceName, const ValidatedTunRequest& request)> assignAddress;
    // The request's MTU, and the link up.
    std::function<SystemStatus(const std::string& interfaceName, const ValidatedTunRequest& request)> setMtuAndUp;
    // A link-scope route of the request's (masked) network through the interface; EEXIST when
    // the network is routed already.
    std::function<SystemStatus(const std::string& interfaceName, const ValidatedTunRequest& request)> addRoute;

    // The Linux kernel's: /dev/net/tun, rtnetlink and getifaddrs.
    static TunFacilities system();
};

}  // namespace zendrova
