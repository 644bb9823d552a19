// Internal to the library: not installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zendrova/platform/UniqueFd.hpp"

namespace zendrova {

// A layer-3 TUN device and the descriptor that keeps it alive: the kernel removes the device
// when the last descriptor for it closes.
struct TunDevice {
    UniqueFd descriptor;
    std::string name;
};

// Opens /dev/net/tun and attaches a new device (IFF_TUN | IFF_NO_PI, so packets carry no
// extra header) named after the template; "%d" lets the kernel pick the first free unit.
// Absent on any failure: no device, no permission, or a template longer than an interface name.
std::optional<TunDevice> createTunDevice(std::string_view nameTemplate = "utun%d");

}  // namespace zendrova
