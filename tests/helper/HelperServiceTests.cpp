#include "HelperService.hpp"

#include "zendrova/helper-protocol/HelperWire.hpp"
#include "zendrova/helper-protocol/IPv4Address.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace zendrova {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Datagram requestDatagram(std::string_view json) {
    MessageDictionary dictionary;
    dictionary.entries.emplace("request", bytesOf(json));
    return Datagram{dictionary.encode(), {}, false};
}

Datagram requestDatagram(const HelperRequest& request) {
    return requestDatagram(request.encode());
}

// A fake device: a pipe whose write end stands for the device's descriptor, so the test sees
// through the read end whether every copy of it was closed.
struct FakeDevice {
    UniqueFd readEnd;
    TunDevice make() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        readEnd.reset(ends[0]);
        return TunDevice{UniqueFd(ends[1]), "utun7"};
    }
    bool closedEverywhere() const {
        return ::fcntl(readEnd.get(), F_SETFL, O_NONBLOCK) == 0 && [&] {
            char c;
            return ::read(readEnd.get(), &c, 1) == 0;
        }();
    }
};

// Records what provisioning asked of the system.
struct FakeSystem {
    std::vector<std::string> calls;
    std::optional<std::string> gateway;
    std::vector<InterfaceAddress> interfaces;
    // The errno each step fails with; 0 for success.
    int createError = 0, addressError = 0, linkError = 0, routeError = 0;
    FakeDevice device;
    std::function<void()> duringCreate = [] {};
    int exits = 0;

    HelperService::Facilities facilities() {
        HelperService::Facilities f;
        f.tun.defaultGateway = [this] {
            calls.push_back("gateway");
            return gateway ? IPv4Address::parse(*gateway) : std::nullopt;
        };
        f.tun.interfaceAddresses = [this] {
            calls.push_back("interfaces");
            return interfaces;
        };
        f.tun.createUtun = [this]() -> SystemResult<TunDevice> {
            calls.push_back("create");
            duringCreate();
            if (createError != 0) {
                return SystemFailure{createError};
            }
            return device.make();
        };
        const auto outcome = [](int error) { return error != 0 ? SystemStatus(SystemFailure{error}) : Done{}; };
        f.tun.assignAddress = [this, outcome](const std::string& name, const ValidatedTunRequest& request) {
            calls.push_back("address " + name + " " + request.address().text());
            return outcome(addressError);
        };
        f.tun.setMtuAndUp = [this, outcome](const std::string& name, const ValidatedTunRequest& request) {
            calls.push_back("link " + name + " " + std::to_string(request.mtu()));
            return outcome(linkError);
        };
        f.tun.addRoute = [this, outcome](const std::string& name, const ValidatedTunRequest& request) {
            calls.push_back("route " + request.cidr().network().text() + "/" +
                            std::to_string(request.cidr().prefixLength) + " " + name);
            return outcome(routeError);
        };
        f.ownTeamIdentifier = [] { return std::optional<std::string>("TEAM"); };
        f.exitAfterRetirement = [this] { ++exits; };
        return f;
    }
};

struct Received {
    std::optional<HelperReply> reply;
    std::vector<UniqueFd> descriptors;
    std::optional<std::uint64_t> tunIndex;
};

class HelperServiceTest : public ::testing::Test {
protected:
    HelperServiceTest() {
        auto [helperEnd, clientEnd] = Seqpacket::pair();
        connection.emplace(std::move(helperEnd));
        client = std::move(clientEnd);
    }

    HelperService& service() {
        if (!service_) {
            service_ = std::make_shared<HelperService>(system.facilities());
        }
        return *service_;
    }

    Received handle(const Datagram& datagram, uid_t uid = 501) {
        service().handleMessage(datagram, uid, *connection);
        return receive();
    }

    Received receive() {
        auto datagram = Seqpacket::receive(client.get());
        EXPECT_TRUE(datagram);
        Received received;
        const auto dictionary = MessageDictionary::decode(datagram->bytes);
        EXPECT_TRUE(dictionary);
        if (const auto* bytes = dictionary->bytes("reply")) {
            received.reply = HelperReply::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        }
        if (const auto* index = dictionary->unsignedInteger("tun_fd")) {
            received.tunIndex = *index;
        }
        received.descriptors = std::move(datagram->descriptors);
        return received;
    }

    bool nothingPending() const {
        char c;
        return ::recv(client.get(), &c, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
    }

    HelperReply hello() { return *handle(requestDatagram(HelperRequest::hello())).reply; }

    FakeSystem system;
    std::optional<HelperConnection> connection;
    UniqueFd client;
    std::shared_ptr<HelperService> service_;
};

struct RefusalCase {
    const char* name;
    Bytes datagram;
    HelperReply expected;
    bool truncated = false;
};

class HelperServiceRefusalTest : public HelperServiceTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(HelperServiceRefusalTest, AnswersWithItsFixedReply) {
    const auto received = handle(Datagram{GetParam().datagram, {}, GetParam().truncated});
    EXPECT_EQ(received.reply, GetParam().expected);
    EXPECT_TRUE(received.descriptors.empty());
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(system.exits, 0);
    EXPECT_TRUE(nothingPending());
}

MessageDictionary::Value text(std::string_view value) {
    return std::string(value);
}

Bytes dictionaryDatagram(std::string key, MessageDictionary::Value value) {
    MessageDictionary dictionary;
    dictionary.entries.emplace(std::move(key), std::move(value));
    return dictionary.encode();
}

Bytes requestBytes(std::string_view json) {
    return requestDatagram(json).bytes;
}

const HelperReply malformed = HelperReply::failed("malformed request");
const HelperReply undecodable = HelperReply::failed("undecodable request");

INSTANTIATE_TEST_SUITE_P(
    Cases, HelperServiceRefusalTest,
    ::testing::Values(
        RefusalCase{"RequestIsTextNotData", dictionaryDatagram("request", text(R"({"wireVersion":1,"operation":"hello"})")), malformed},
        RefusalCase{"NoRequestKey", dictionaryDatagram("reply", bytesOf("{}")), malformed},
        RefusalCase{"NotCbor", bytesOf("{\"request\":1}"), malformed},
        RefusalCase{"EmptyDatagram", Bytes{}, malformed},
        RefusalCase{"TruncatedDatagram", requestDatagram(HelperRequest::hello()).bytes, malformed, true},
        RefusalCase{"EmptyObject", requestBytes("{}"), undecodable},
        RefusalCase{"NotJson", requestBytes("hello"), undecodable},
        RefusalCase{"FractionalVersion", requestBytes(R"({"wireVersion":1.5,"operation":"hello"})"), undecodable},
        RefusalCase{"VersionBeforeOperation", requestBytes(R"({"wireVersion":2,"operation":"hello"})"),
                    HelperReply("incompatibleProtocol", "unsupported helper protocol version")},
        RefusalCase{"OperationCaseMatters", requestBytes(R"({"wireVersion":1,"operation":"Hello"})"),
                    HelperReply("unsupportedOperation", "unsupported helper operation")},
        RefusalCase{"OpenTunWithoutMtu",
                    requestBytes(R"({"wireVersion":1,"operation":"openTun","tunIPv4":"10.7.0.2","tunCIDR":"10.7.0.0/24"})"),
                    HelperReply::failed("missing TUN parameters")},
        RefusalCase{"RetireWithoutIdentifier", requestBytes(R"({"wireVersion":1,"operation":"retireIfIdle"})"),
                    HelperReply::failed("helper runtime changed before retirement")},
        RefusalCase{"RetireWithStaleIdentifier", requestDatagram(HelperRequest::retireIfIdle(UUID::random())).bytes,
                    HelperReply::failed("helper runtime changed before retirement")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperServiceTest, HelloReportsTheSameRunningStatusEveryTime) {
    const auto first = hello();
    const auto second = hello();
    ASSERT_TRUE(first.status);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, HelperReply("ok", std::nullopt, HelperStatusReply(1, 4, "running", service().runtimeID)));
    // TUN fields on a hello are ignored.
    EXPECT_EQ(*handle(requestDatagram(R"({"wireVersion":1,"operation":"hello","tunMTU":1400})")).reply, first);
}

TEST_F(HelperServiceTest, AcceptedRetirementEndsTheProcessOnlyAfterTheReply) {
    int pendingAtExit = -1;
    auto facilities = system.facilities();
    facilities.exitAfterRetirement = [&] { pendingAtExit = nothingPending() ? 0 : 1; };
    service_ = std::make_shared<HelperService>(std::move(facilities));
    const auto received = handle(requestDatagram(HelperRequest::retireIfIdle(service().runtimeID)));
    EXPECT_EQ(received.reply, HelperReply::ok());
    EXPECT_EQ(pendingAtExit, 1) << "the reply must be queued to the client before the process ends";
}

TEST_F(HelperServiceTest, RetirementWhoseClientVanishedKeepsTheHelperDraining) {
    client.reset();
    service().handleMessage(requestDatagram(HelperRequest::retireIfIdle(service().runtimeID)), 501, *connection);
    EXPECT_EQ(system.exits, 0);

    auto [helperEnd, clientEnd] = Seqpacket::pair();
    connection.emplace(std::move(helperEnd));
    client = std::move(clientEnd);
    EXPECT_EQ(hello().status->lifecycle, "draining");
    EXPECT_EQ(handle(requestDatagram(HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400))).reply,
              HelperReply("draining"));
    EXPECT_TRUE(system.calls.empty()) << "draining touches nothing";
    // A further matching retirement is accepted again, this time with a client to answer.
    EXPECT_EQ(handle(requestDatagram(HelperRequest::retireIfIdle(service().runtimeID))).reply, HelperReply::ok());
    EXPECT_EQ(system.exits, 1);
}

TEST_F(HelperServiceTest, RetirementIsBusyWhileAnOpenTunHoldsItsAdmission) {
    std::promise<void> entered;
    std::promise<void> proceed;
    auto proceedFuture = proceed.get_future().share();
    system.duringCreate = [&] {
        entered.set_value();
        proceedFuture.wait();
    };
    service();
    auto [tunHelperEnd, tunClientEnd] = Seqpacket::pair();
    std::thread provisioning([&, socket = std::move(tunHelperEnd)]() mutable {
        const HelperConnection tunConnection(std::move(socket));
        service().handleMessage(requestDatagram(HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400)), 501,
                                tunConnection);
    });
    entered.get_future().wait();
    EXPECT_EQ(handle(requestDatagram(HelperRequest::retireIfIdle(service().runtimeID))).reply, HelperReply("busy"));
    EXPECT_EQ(system.exits, 0);
    proceed.set_value();
    provisioning.join();
    EXPECT_TRUE(Seqpacket::receive(tunClientEnd.get()));
    EXPECT_EQ(handle(requestDatagram(HelperRequest::retireIfIdle(service().runtimeID))).reply, HelperReply::ok());
    EXPECT_EQ(system.exits, 1);
}

TEST_F(HelperServiceTest, OpenTunRunsThePipelineAndHandsTheDescriptorOver) {
    const auto received = handle(requestDatagram(HelperRequest::openTun("10.7.0.2", "10.7.0.9/24", 1400)));
    EXPECT_EQ(received.reply, HelperReply("ok", std::nullopt, std::nullopt, "utun7"));
    EXPECT_EQ(system.calls, (std::vector<std::string>{"gateway", "interfaces", "create", "address utun7 10.7.0.2",
                                                      "link utun7 1400", "route 10.7.0.0/24 utun7"}));
    ASSERT_EQ(received.descriptors.size(), 1u);
    EXPECT_EQ(received.tunIndex, 0u);
    EXPECT_FALSE(system.device.closedEverywhere()) << "the client holds the device";
}

struct ProvisioningFailure {
    const char* name;
    std::function<void(FakeSystem&)> arrange;
    HelperRequest request;
    std::string message;
    std::vector<std::string> calls;
    bool deviceCreated;
    // What the helper logs: the step and the kernel's reason; nothing for a refused request.
    std::string logLine;
};

class HelperServiceProvisioningFailureTest : public HelperServiceTest,
                                             public ::testing::WithParamInterface<ProvisioningFailure> {};

TEST_P(HelperServiceProvisioningFailureTest, RefusesReleasesAndLeavesNoDevice) {
    GetParam().arrange(system);
    ::testing::internal::CaptureStderr();
    const auto received = handle(requestDatagram(GetParam().request));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, GetParam().logLine.empty() ? "" : "zendrova-helper: " + GetParam().logLine + "\n");
    EXPECT_EQ(received.reply, HelperReply::failed(GetParam().message));
    EXPECT_TRUE(received.descriptors.empty());
    EXPECT_EQ(system.calls, GetParam().calls);
    if (GetParam().deviceCreated) {
        EXPECT_TRUE(system.device.closedEverywhere());
    }
    // The admission was released: an idle helper accepts retirement.
    EXPECT_EQ(handle(requestDatagram(HelperRequest::retireIfIdle(service().runtimeID))).reply, HelperReply::ok());
}

const std::vector<std::string> snapshotOnly{"gateway", "interfaces"};
const std::vector<std::string> upToCreate{"gateway", "interfaces", "create"};
const std::vector<std::string> upToAddress{"gateway", "interfaces", "create", "address utun7 10.7.0.2"};
const std::vector<std::string> upToLink{"gateway", "interfaces", "create", "address utun7 10.7.0.2", "link utun7 1400"};
const std::vector<std::string> upToRoute{"gateway", "interfaces", "create", "address utun7 10.7.0.2", "link utun7 1400",
                                         "route 10.7.0.0/24 utun7"};

INSTANTIATE_TEST_SUITE_P(
    Cases, HelperServiceProvisioningFailureTest,
    ::testing::Values(
        ProvisioningFailure{"UnparsableAddressStillSnapshots", [](FakeSystem&) {},
                            HelperRequest::openTun("10.7.0", "10.7.0.0/24", 1400), "not a valid IPv4 address",
                            snapshotOnly, false, ""},
        ProvisioningFailure{"GatewayInsideOverlay", [](FakeSystem& s) { s.gateway = "10.7.0.1"; },
                            HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400),
                            "the overlay CIDR contains the default gateway", snapshotOnly, false, ""},
        ProvisioningFailure{"InsideActiveSubnet",
                            [](FakeSystem& s) { s.interfaces = {{"eth0", true, false, 0x0A070005, 0xFFFF0000}}; },
                            HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400),
                            "the overlay CIDR is equal to or inside an active interface's subnet", snapshotOnly, false,
                            ""},
        ProvisioningFailure{"CreationFails", [](FakeSystem& s) { s.createError = EPERM; },
                            HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400),
                            "could not create the utun interface", upToCreate, false,
                            "openTun: could not create a TUN device: Operation not permitted"},
        ProvisioningFailure{"AddressFails", [](FakeSystem& s) { s.addressError = EADDRNOTAVAIL; },
                            HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400),
                            "could not configure the utun interface", upToAddress, true,
                            "openTun: could not give utun7 the address 10.7.0.2: Cannot assign requested address"},
        ProvisioningFailure{"LinkFails", [](FakeSystem& s) { s.linkError = EINVAL; },
                            HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400),
                            "could not configure the utun interface", upToLink, true,
                            "openTun: could not set utun7's MTU to 1400 and bring it up: Invalid argument"},
        ProvisioningFailure{"RouteFails", [](FakeSystem& s) { s.routeError = EEXIST; },
                            HelperRequest::openTun("10.7.0.2", "10.7.0.9/24", 1400),
                            "could not add the overlay route (it may already be routed)", upToRoute, true,
                            "openTun: could not route 10.7.0.0/24 through utun7: File exists"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelperServiceTest, DeviceOfAClientThatHungUpIsClosed) {
    client.reset();
    service().handleMessage(requestDatagram(HelperRequest::openTun("10.7.0.2", "10.7.0.0/24", 1400)), 501, *connection);
    EXPECT_EQ(system.calls.size(), upToRoute.size());
    EXPECT_TRUE(system.device.closedEverywhere());
}

TEST_F(HelperServiceTest, RepairWithoutAccountNamesTheUid) {
    // A uid far outside any account database.
    EXPECT_EQ(handle(requestDatagram(HelperRequest::repairConfigOwnership()), 3999999).reply,
              HelperReply::failed("no account for uid 3999999"));
}

}  // namespace
}  // namespace zendrova
