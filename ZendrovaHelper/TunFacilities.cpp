#include "TunFacilities.hpp"

#include "platform/Rtnetlink.hpp"

#include <system_error>

namespace zendrova {

TunFacilities TunFacilities::system() {
    TunFacilities facilities;
    facilities.defaultGateway = []() -> std::optional<std::string> {
        try {
            return Rtnetlink().defaultGatewayIPv4();
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    };
    facilities.interfaceAddresses = [] { return ipv4InterfaceAddresses(); };
    facilities.createUtun = [] { return createTunDevice(); };
    facilities.configure = [](const std::string& name, std::uint32_t address, std::uint32_t mtu) {
        try {
            Rtnetlink().configurePointToPoint(name, address, mtu);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    facilities.addRoute = [](std::uint32_t network, std::uint8_t prefixLength, const std::string& name) {
        try {
            Rtnetlink().addRoute(network, prefixLength, name);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return facilities;
}

}  // namespace zendrova
