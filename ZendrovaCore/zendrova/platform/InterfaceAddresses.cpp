/*
 * Walks the system's linked list of interface addresses once and copies the IPv4 entries out as
 * plain values, so nothing returned points into the list, which is freed on return.
 */
#include "zendrova/platform/InterfaceAddresses.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

namespace zendrova {

namespace {

struct InterfaceListDeleter {
    void operator()(ifaddrs* list) const noexcept { ::freeifaddrs(list); }
};

// Accepts null because list entries may lack an address or a netmask.
bool isIPv4(const sockaddr* address) { return address != nullptr && address->sa_family == AF_INET; }

std::uint32_t hostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

}  // namespace

SystemResult<std::vector<InterfaceAddress>> ipv4InterfaceAddresses() {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) {
        return SystemFailure::ofErrno();
    }
    const std::unique_ptr<ifaddrs, InterfaceListDeleter> list(raw);
    std::vector<InterfaceAddress> entries;
    for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        if (!isIPv4(entry->ifa_addr) || !isIPv4(entry->ifa_netmask)) {
            continue;
        }
        entries.push_back(InterfaceAddress{
            .name = entry->ifa_name != nullptr ? entry->ifa_name : "",
            .up = (entry->ifa_flags & IFF_UP) != 0,
            .loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0,
            .address = hostOrder(entry->ifa_addr),
            .netmask = hostOrder(entry->ifa_netmask),
        });
    }
    return entries;
}

}  // namespace zendrova
