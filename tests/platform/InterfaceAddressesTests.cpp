/*
 * Builds a known set of interfaces in a private network namespace and checks that
 * ipv4InterfaceAddresses reports one entry for each IPv4 address. The ip tool and Rtnetlink create
 * the state first, then a single listing is compared, in order, with the expected entries.
 */
#include "zendrova/platform/InterfaceAddresses.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "zendrova/platform/Ipv4Text.hpp"
#include "zendrova/platform/Rtnetlink.hpp"
#include "zendrova/platform/TunDevice.hpp"
#include "support/NetworkNamespace.hpp"

namespace zendrova {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InterfaceAddress, outside the unnamed one, for failed matches to print readable entries.
void PrintTo(const InterfaceAddress& entry, std::ostream* out) {
    *out << entry.name << (entry.up ? " up " : " down ") << (entry.loopback ? "loopback " : "") << ipv4Text(entry.address) << " mask "
         << ipv4Text(entry.netmask);
}

namespace {

using test::runInNetworkNamespace;
using test::runIp;
using testing::ElementsAre;

TEST(InterfaceAddresses, ListsEveryIPv4AddressWithItsNetmaskAndUpState) {
    runInNetworkNamespace([] {
        ASSERT_TRUE(runIp({"link", "add", "down0", "type", "veth", "peer", "name", "down0p"}));
        ASSERT_TRUE(runIp({"addr", "add", "10.1.0.5/24", "dev", "down0"}));
        ASSERT_TRUE(runIp({"link", "add", "multi0", "type", "veth", "peer", "name", "multi0p"}));
        ASSERT_TRUE(runIp({"addr", "add", "10.2.0.5/24", "dev", "multi0"}));
        ASSERT_TRUE(runIp({"addr", "add", "10.3.1.5/16", "dev", "multi0"}));
        // Only this end is raised. Its peer multi0p stays down, so the expected "up" means that
        // the interface is enabled, not that it has a carrier.
        ASSERT_TRUE(runIp({"link", "set", "multi0", "up"}));
        // An interface with only an IPv6 address has no entry.
        ASSERT_TRUE(runIp({"link", "add", "six0", "type", "veth", "peer", "name", "six0p"}));
        ASSERT_TRUE(runIp({"addr", "add", "fd00::1/64", "dev", "six0"}));
        auto tun = createTunDevice();
        ASSERT_TRUE(tun);
        Rtnetlink().configurePointToPoint(tun->name, 0x0A070002, 1400);

        const auto addresses = ipv4InterfaceAddresses();
        ASSERT_TRUE(addresses) << std::strerror(addresses.error());
        EXPECT_THAT(*addresses,
                    ElementsAre(InterfaceAddress{"lo", true, true, 0x7F000001, 0xFF000000},
                                InterfaceAddress{"down0", false, false, 0x0A010005, 0xFFFFFF00},
                                InterfaceAddress{"multi0", true, false, 0x0A020005, 0xFFFFFF00},
                                InterfaceAddress{"multi0", true, false, 0x0A030105, 0xFFFF0000},
                                InterfaceAddress{"utun0", true, false, 0x0A070002, 0xFFFFFFFF}));
    });
}

}  // namespace
}  // namespace zendrova
