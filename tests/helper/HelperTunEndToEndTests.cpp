// "openTun" through the real helper and real client processes, each test in a private network
// namespace: the device as the kernel reports it, refusals with the namespace's own gateway and
// subnets, interfaces that must not block, existing routes, and devices nobody received.

#include "HelperHarness.hpp"
#include "HelperService.hpp"
#include "support/NetworkNamespace.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <thread>

namespace zendrova {
namespace {

using namespace test::fixture;
using test::commandOutput;
using test::HelperHarness;
using test::runIp;

constexpr const char* ip = "/bin/ip";

bool hasInterface(const std::string& name) {
    const auto names = test::interfaceNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> utunDevices() {
    std::vector<std::string> found;
    for (const auto& name : test::interfaceNames()) {
        if (name.starts_with("utun") && name != "utun9") {  // utun9 is the tests' own veth
            found.push_back(name);
        }
    }
    return found;
}

// The kernel removes a device once its last descriptor is closed, after an RCU grace period.
bool disappears(const std::string& name) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (!hasInterface(name)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A stand-in for a machine's interface: one end of a veth pair, the other end up and address-less.
bool addInterface(const std::string& name) {
    const std::string peer = "p-" + name;
    return runIp({"link", "add", name, "type", "veth", "peer", "name", peer}) && runIp({"link", "set", peer, "up"});
}

// Runs body in a fresh network namespace with a running helper.
void withHelper(const std::function<void(HelperHarness&)>& body) {
    if (const auto reason = HelperHarness::unavailableReason()) {
        GTEST_SKIP() << *reason;
    }
    test::runInNetworkNamespace([&] {
        test::TemporaryDirectory homes;
        HelperHarness harness(passwd(homes.path()), group(true));
        harness.start();
        body(harness);
    });
}

HelperHarness::ClientRun openTun(HelperHarness& harness, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"open-tun"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return harness.run(harness.stampedClient(), primaryAdmin, adminGid, all);
}

TEST(HelperTunEndToEndTest, DeviceIsConfiguredRoutedAndGoneWhenTheClientCloses) {
    withHelper([](HelperHarness& harness) {
        auto client = harness.spawn(harness.stampedClient(), primaryAdmin, adminGid,
                                    {"open-tun", "10.7.0.2", "10.7.0.0/24", "1400"});
        const std::string name = client.readLine();
        ASSERT_TRUE(name.starts_with("utun")) << name;
        const auto link = commandOutput({ip, "-o", "link", "show", "dev", name});
        EXPECT_NE(link.find("mtu 1400"), std::string::npos) << link;
        EXPECT_NE(link.find(",UP"), std::string::npos) << link;
        const auto address = commandOutput({ip, "-o", "-4", "addr", "show", "dev", name});
        // Local and peer address are the same, so ip shows the one address with its /32.
        EXPECT_NE(address.find("inet 10.7.0.2/32 "), std::string::npos) << address;
        const auto route = commandOutput({ip, "route", "show", "dev", name});
        EXPECT_TRUE(route.starts_with("10.7.0.0/24 ")) << route;
        EXPECT_NE(route.find("scope link"), std::string::npos) << route;

        EXPECT_EQ(client.stop(SIGTERM), 0);
        EXPECT_TRUE(disappears(name));
    });
}

TEST(HelperTunEndToEndTest, CommandReceivesTheDeviceAsDescriptorZero) {
    withHelper([](HelperHarness& harness) {
        // The descriptor is the TUN device itself: its fdinfo names the interface.
        const auto run = openTun(harness, {"10.7.0.2", "10.7.0.0/24", "1400", "--", "/bin/sh", "-c",
                                           "grep '^iff:' /proc/self/fdinfo/0; exit 7"});
        EXPECT_EQ(run.exitStatus, 7) << run.err;
        EXPECT_TRUE(run.out.starts_with("iff:\tutun")) << run.out;
        EXPECT_TRUE(disappears(run.out.substr(5, run.out.size() - 6)));
    });
}

TEST(HelperTunEndToEndTest, RefusalsUseTheNamespacesGatewayAndSubnets) {
    withHelper([](HelperHarness& harness) {
        ASSERT_TRUE(addInterface("eth9"));
        ASSERT_TRUE(runIp({"addr", "add", "10.1.0.2/16", "dev", "eth9"}));
        ASSERT_TRUE(runIp({"link", "set", "eth9", "up"}));
        ASSERT_TRUE(runIp({"route", "add", "default", "via", "10.1.0.1"}));
        ASSERT_TRUE(addInterface("lan0"));
        ASSERT_TRUE(runIp({"addr", "add", "172.20.1.5/24", "dev", "lan0"}));
        ASSERT_TRUE(runIp({"link", "set", "lan0", "up"}));
        ASSERT_TRUE(runIp({"route", "add", "10.9.0.0/24", "dev", "lan0"}));

        const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
            {{"10.7.0", "10.7.0.0/24", "1400"}, "not a valid IPv4 address"},
            {{"10.7.0.2", "10.7.0.0/31", "1400"}, "the CIDR prefix must be between /8 and /30"},
            {{"10.7.0.2", "10.7.0.0/24", "9001"}, "the MTU must be between 576 and 9000"},
            {{"127.10.0.1", "127.10.0.0/16", "1400"}, "the overlay CIDR overlaps a reserved address range"},
            {{"10.7.0.2", "10.0.0.0/8", "1400"}, "the overlay CIDR contains the default gateway"},
            {{"172.20.1.7", "172.20.1.0/25", "1400"},
             "the overlay CIDR is equal to or inside an active interface's subnet"},
            {{"10.9.0.2", "10.9.0.0/24", "1400"}, "could not add the overlay route (it may already be routed)"},
        };
        for (const auto& [arguments, message] : cases) {
            const auto run = openTun(harness, arguments);
            EXPECT_EQ(run.exitStatus, 1) << message;
            EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("File exists"), std::string::npos) << "the kernel's reason is for the journal";
        }
        EXPECT_TRUE(utunDevices().empty()) << "a refused request left a device behind";
        // The route the kernel refused is in the log with the kernel's reason, on one line after
        // the listening line; the refused requests said nothing there.
        const std::string log = harness.log();
        const auto routed = log.find("zendrova-helper: openTun: could not route 10.9.0.0/24 through utun");
        ASSERT_NE(routed, std::string::npos) << log;
        const std::string line = log.substr(routed, log.find('\n', routed) - routed);
        EXPECT_TRUE(line.ends_with(": File exists")) << line;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    });
}

TEST(HelperTunEndToEndTest, UtunAndDownInterfacesDoNotBlockAndRequestsRunConcurrently) {
    withHelper([](HelperHarness& harness) {
        ASSERT_TRUE(addInterface("utun9"));
        ASSERT_TRUE(runIp({"addr", "add", "10.7.0.5/24", "dev", "utun9", "noprefixroute"}));
        ASSERT_TRUE(runIp({"link", "set", "utun9", "up"}));
        ASSERT_TRUE(addInterface("down0"));
        ASSERT_TRUE(runIp({"addr", "add", "10.8.0.5/24", "dev", "down0"}));

        auto first = harness.spawn(harness.stampedClient(), primaryAdmin, adminGid,
                                   {"open-tun", "10.7.0.2", "10.7.0.0/24", "1400"});
        auto second = harness.spawn(harness.stampedClient(), secondAdmin, adminGid,
                                    {"open-tun", "10.8.0.2", "10.8.0.0/24", "1280"});
        const auto firstName = first.readLine();
        const auto secondName = second.readLine();
        EXPECT_TRUE(firstName.starts_with("utun")) << firstName;
        EXPECT_TRUE(secondName.starts_with("utun")) << secondName;
        EXPECT_NE(firstName, secondName);
        // While both devices are held, the helper still answers others.
        EXPECT_EQ(harness.run(harness.stampedClient(), primaryAdmin, adminGid, {"hello"}).exitStatus, 0);
        EXPECT_EQ(first.stop(SIGTERM), 0);
        EXPECT_EQ(second.stop(SIGTERM), 0);
    });
}

TEST(HelperTunEndToEndTest, DeviceOfAClientThatHungUpDoesNotSurvive) {
    if (const auto reason = HelperHarness::unavailableReason()) {
        GTEST_SKIP() << *reason;
    }
    test::runInNetworkNamespace([] {
        auto facilities = HelperService::Facilities::system();
        facilities.exitAfterRetirement = [] {};
        std::string created;
        facilities.tun.createUtun = [&created, create = facilities.tun.createUtun] {
            auto device = create();
            created = device ? device->name : "";
            return device;
        };
        const auto service = std::make_shared<HelperService>(std::move(facilities));
        auto [helperEnd, clientEnd] = Seqpacket::pair();
        const HelperConnection connection(std::move(helperEnd));
        MessageDictionary request;
        const std::string json = HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400).encode();
        request.entries.emplace("request", MessageDictionary::Bytes(json.begin(), json.end()));
        clientEnd.reset();
        service->handleMessage(Datagram{request.encode(), {}, false}, 0, connection);
        ASSERT_TRUE(created.starts_with("utun")) << "the whole pipeline ran";
        EXPECT_TRUE(disappears(created));
    });
}

}  // namespace
}  // namespace zendrova
