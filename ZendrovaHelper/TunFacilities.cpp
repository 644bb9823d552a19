#include "TunFacilities.hpp"

#include "zendrova/platform/Rtnetlink.hpp"

#include <optional>
#include <system_error>

namespace zendrova {
namespace {

// Each connection thread keeps one rtnetlink socket for all its provisionings (a socket is not
// shared between threads; replies to abandoned requests are skipped by sequence number).
Rtnetlink& threadNetlink() {
    thread_local std::optional<Rtnetlink> netlink;
    if (!netlink) {
        netlink.emplace();
    }
    return *netlink;
}

}  // namespace

TunFacilities TunFacilities::system() {
    TunFacilities facilities;
    facilities.defaultGateway = []() -> std::optional<std::string> {
        try {
            return threadNetlink().defaultGatewayIPv4();
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    };
    facilities.interfaceAddresses = [] { return ipv4InterfaceAddresses(); };
    facilities.createUtun = [] { return createTunDevice(); };
    facilities.configure = [](const std::string& name, std::uint32_t address, std::uint32_t mtu) {
        try {
            threadNetlink().configurePointToPoint(name, address, mtu);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    facilities.addRoute = [](std::uint32_t network, std::uint8_t prefixLength, const std::string& name) {
        try {
            threadNetlink().addRoute(network, prefixLength, name);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return facilities;
}

}  // namespace zendrova
