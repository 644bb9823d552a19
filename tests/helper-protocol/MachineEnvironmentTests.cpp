// The validation environment as the running machine gives it, read in a private network
// namespace set up with a known gateway and known interfaces; and the environment built from
// interface lists and texts, which must leave out exactly what cannot shadow an overlay.

#include "zendrova/helper-protocol/TunRequestValidation.hpp"
#include "support/NetworkNamespace.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zendrova {
namespace {

using TunRequestValidation::Environment;
using test::runIp;

IPv4CIDR block(std::string_view text) {
    return IPv4CIDR::parse(text).value();
}

TEST(MachineEnvironment, GatewayAndActiveSubnetsOfThisMachine) {
    test::runInNetworkNamespace([] {
        // Only loopback: nothing to protect.
        const auto bare = TunRequestValidation::environmentOfThisMachine();
        ASSERT_TRUE(bare) << std::strerror(bare.error());
        EXPECT_EQ(*bare, Environment{});

        ASSERT_TRUE(runIp({"link", "add", "lan0", "type", "veth", "peer", "name", "lan0p"}));
        ASSERT_TRUE(runIp({"addr", "add", "192.168.7.20/24", "dev", "lan0"}));
        ASSERT_TRUE(runIp({"addr", "add", "10.40.0.3/16", "dev", "lan0"}));
        ASSERT_TRUE(runIp({"link", "set", "lan0", "up"}));
        ASSERT_TRUE(runIp({"link", "set", "lan0p", "up"}));
        ASSERT_TRUE(runIp({"link", "add", "idle0", "type", "veth", "peer", "name", "idle0p"}));
        ASSERT_TRUE(runIp({"addr", "add", "172.16.5.1/24", "dev", "idle0"}));  // down: left out
        ASSERT_TRUE(runIp({"route", "add", "default", "via", "192.168.7.1"}));

        const auto environment = TunRequestValidation::environmentOfThisMachine();
        ASSERT_TRUE(environment) << std::strerror(environment.error());
        EXPECT_EQ(environment->defaultGatewayIPv4, IPv4Address::parse("192.168.7.1"));
        EXPECT_EQ(environment->activeInterfaceSubnets,
                  (std::vector<IPv4CIDR>{block("192.168.7.20/24"), block("10.40.0.3/16")}));

        // What validation then refuses on this machine.
        using TunRequestValidation::Failure;
        using TunRequestValidation::failureOf;
        using TunRequestValidation::validate;
        EXPECT_EQ(failureOf(validate("192.168.0.2", "192.168.0.0/16", 1400, *environment)),
                  Failure::containsDefaultGateway);
        EXPECT_EQ(failureOf(validate("10.40.9.2", "10.40.9.0/24", 1400, *environment)), Failure::insideActiveSubnet);
        EXPECT_EQ(failureOf(validate("10.41.0.2", "10.41.0.0/24", 1400, *environment)), std::nullopt);
    });
}

TEST(MachineEnvironment, ActiveSubnetsLeaveOutLoopbackUtunAndDownInterfaces) {
    const std::vector<InterfaceAddress> addresses = {
        {"eth0", true, false, 0xC0A80117, 0xFFFFFF00},  // 192.168.1.23/24
        {"utun3", true, false, 0x0A070002, 0xFFFFFF00}, // another overlay: never blocks
        {"lo", true, true, 0x7F000001, 0xFF000000},     // loopback, by its flag
        {"lo0", true, false, 0x0A630001, 0xFFFF0000},   // only named like a loopback: kept
        {"eth1", false, false, 0x0A000001, 0xFF000000}, // down
        {"eth0", true, false, 0x0A0A0A0A, 0xFF00FF00},  // a non-contiguous mask counts its leading run
        {"eth0", true, false, 0xC0A80117, 0xFFFFFF00},  // duplicates stay
    };
    EXPECT_EQ(TunRequestValidation::activeInterfaceSubnets(addresses),
              (std::vector<IPv4CIDR>{block("192.168.1.23/24"), block("10.99.0.1/16"), block("10.10.10.10/8"),
                                     block("192.168.1.23/24")}));
}

TEST(MachineEnvironment, TextsThatDoNotParseAreLeftOutInOrder) {
    const auto environment = Environment::fromTexts(
        "fe80::1", {"junk", "10.0.0.1/16", "10.0.0.0/33", "", "10.0.0.0/8/1", "192.168.1.23/24", "fe80::1/64"});
    EXPECT_EQ(environment.defaultGatewayIPv4, std::nullopt);
    EXPECT_EQ(environment.activeInterfaceSubnets, (std::vector<IPv4CIDR>{block("10.0.0.1/16"), block("192.168.1.23/24")}));
    EXPECT_EQ(Environment::fromTexts("010.0.0.1", {}).defaultGatewayIPv4, IPv4Address::parse("10.0.0.1"));
}

}  // namespace
}  // namespace zendrova
