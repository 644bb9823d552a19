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

// One rtnetlink step, its thrown kernel error turned into the step's result.
template <typename Step>
SystemStatus netlinkStep(Step step) {
    try {
        step(threadNetlink());
        return Done{};
    } catch (const std::system_error& error) {
        return SystemFailure{error.code().value()};
    }
}

}  // namespace

TunFacilities TunFacilities::system() {
    TunFacilities facilities;
    facilities.defaultGateway = TunRequestValidation::defaultGatewayOfThisMachine;
    facilities.interfaceAddresses = ipv4InterfaceAddresses;
    facilities.createUtun = [] { return createTunDevice(); };
    facilities.assignAddress = [](const std::string& name, const ValidatedTunRequest& request) {
        return netlinkStep([&](Rtnetlink& netlink) { netlink.assignPointToPointAddress(name, request.address().value); });
    };
    facilities.setMtuAndUp = [](const std::string& name, const ValidatedTunRequest& request) {
        return netlinkStep([&](Rtnetlink& netlink) { netlink.setMtuAndLinkUp(name, request.mtu()); });
    };
    facilities.addRoute = [](const std::string& name, const ValidatedTunRequest& request) {
        const IPv4CIDR cidr = request.cidr();
        return netlinkStep([&](Rtnetlink& netlink) {
            netlink.addRoute(cidr.network().value, static_cast<std::uint8_t>(cidr.prefixLength), name);
        });
    };
    return facilities;
}

}  // namespace zendrova
