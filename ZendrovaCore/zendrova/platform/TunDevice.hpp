// Internal to the library: not installed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zendrova/platform/SystemResult.hpp"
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
// Fails with the kernel's reason (ENOENT: no /dev/net/tun; EPERM: no CAP_NET_ADMIN; EBUSY: the
// named device is in use), or with EINVAL for a template longer than an interface name or
// holding a NUL byte.
SystemResult<TunDevice> createTunDevice(std::string_view nameTemplate = "utun%d");

}  // namespace zendrova
