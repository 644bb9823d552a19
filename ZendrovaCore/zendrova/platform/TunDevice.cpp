#include "zendrova/platform/TunDevice.hpp"

#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace zendrova {

namespace {
constexpr const char* tunClonePath = "/dev/net/tun";
}

SystemResult<TunDevice> createTunDevice(std::string_view nameTemplate) {
    ifreq request{};
    // The name must fit with its terminating NUL; an embedded NUL would silently shorten it.
    if (nameTemplate.size() >= sizeof(request.ifr_name) || nameTemplate.find('\0') != std::string_view::npos) {
        return SystemFailure{EINVAL};
    }
    UniqueFd descriptor(::open(tunClonePath, O_RDWR | O_CLOEXEC));
    if (!descriptor) {
        return SystemFailure::ofErrno();
    }
    std::memcpy(request.ifr_name, nameTemplate.data(), nameTemplate.size());
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    if (::ioctl(descriptor.get(), TUNSETIFF, &request) != 0) {
        return SystemFailure::ofErrno();
    }
    // The kernel writes the chosen name back, NUL-terminated within the buffer.
    const std::string name(request.ifr_name, ::strnlen(request.ifr_name, sizeof(request.ifr_name)));
    return TunDevice{std::move(descriptor), name};
}

}  // namespace zendrova
