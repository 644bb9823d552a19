/*
 * Runs Rtnetlink against the real kernel, with each test in its own network namespace. Changes
 * made through it are confirmed by other means: ioctl and getifaddrs for link state and addresses,
 * the ip tool for routes. The last two tests go further and pass packets through a TUN descriptor,
 * using hand-built IPv4 and ICMP bytes and a small reader. Addresses are held in host byte order
 * throughout and converted only at the socket and packet boundaries.
 */
#include "zendrova/platform/Rtnetlink.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "zendrova/platform/TunDevice.hpp"
#include "zendrova/platform/UniqueFd.hpp"
#include "support/NetworkNamespace.hpp"

namespace zendrova {
namespace {

using test::runInNetworkNamespace;
using test::runIp;

constexpr std::uint32_t overlayAddress = 0x0A070002;  // 10.7.0.2
constexpr std::uint32_t overlayNetwork = 0x0A070000;  // 10.7.0.0/24
constexpr std::uint32_t remotePeer = 0x0A070009;      // 10.7.0.9

// Expects body to throw std::system_error carrying the errno.
template <typename Body>
void expectErrno(int expected, Body&& body) {
    try {
        body();
        ADD_FAILURE() << "no error; expected " << std::strerror(expected);
    } catch (const std::system_error& error) {
        // Only std::system_error is caught; an exception of another type leaves the helper and
        // ends the test body.
        EXPECT_EQ(error.code().value(), expected) << error.what();
    }
}

// Both fields stay 0 when the interface cannot be queried, so a missing device looks like one that
// is down with no MTU.
struct LinkState {
    int flags = 0;
    int mtu = 0;
};

LinkState linkState(const std::string& name) {
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    // The request starts zeroed and at most IFNAMSIZ - 1 bytes are copied, so the name stays
    // terminated even when it is cut.
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    LinkState state;
    if (::ioctl(socket.get(), SIOCGIFFLAGS, &request) == 0) {
        state.flags = request.ifr_flags;
    }
    // The same request serves again: the first call overwrote only the part that holds the flags,
    // and the name is kept apart from it.
    if (::ioctl(socket.get(), SIOCGIFMTU, &request) == 0) {
        state.mtu = request.ifr_mtu;
    }
    return state;
}

struct AddressEntry {
    std::uint32_t local = 0;
    std::uint32_t netmask = 0;
    std::optional<std::uint32_t> peer;
};

// The caller must pass a non-null AF_INET address, since the cast is not checked here.
std::uint32_t hostOrder(const sockaddr* address) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}

// Gives an empty list when getifaddrs fails, which the callers' size checks then report.
std::vector<AddressEntry> ipv4Addresses(const std::string& name) {
    ifaddrs* raw = nullptr;
    if (::getifaddrs(&raw) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(raw, ::freeifaddrs);
    std::vector<AddressEntry> entries;
    for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs lists some entries without an address, so the null test must come before the
        // family is read.
        if (name != entry->ifa_name || entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        AddressEntry found{hostOrder(entry->ifa_addr), hostOrder(entry->ifa_netmask), std::nullopt};
        if ((entry->ifa_flags & IFF_POINTOPOINT) != 0 && entry->ifa_dstaddr != nullptr) {
            found.peer = hostOrder(entry->ifa_dstaddr);
        }
        entries.push_back(found);
    }
    return entries;
}

// A TUN device carrying the overlay address and its network's route, as the helper sets it up.
TunDevice overlayDevice(Rtnetlink& netlink) {
    auto device = createTunDevice();
    if (!device) {
        throw std::runtime_error("cannot create a TUN device");
    }
    netlink.configurePointToPoint(device->name, overlayAddress, 1400);
    // The kernel refuses a route through a device that is down, so this has to follow the
    // configuration, which also raises the link.
    netlink.addRoute(overlayNetwork, 24, device->name);
    return std::move(*device);
}

TEST(Rtnetlink, ConfiguresAPointToPointAddressMtuAndLinkUp) {
    runInNetworkNamespace([] {
        Rtnetlink netlink;
        auto device = createTunDevice();
        ASSERT_TRUE(device);
        // The device starts down, which makes the later IFF_UP check proof that configuring raised
        // it.
        EXPECT_EQ(linkState(device->name).flags & IFF_UP, 0);

        netlink.configurePointToPoint(device->name, overlayAddress, 1400);

        const LinkState state = linkState(device->name);
        EXPECT_NE(state.flags & IFF_UP, 0);
        EXPECT_EQ(state.mtu, 1400);
        const std::vector<AddressEntry> addresses = ipv4Addresses(device->name);
        ASSERT_EQ(addresses.size(), 1u);
        EXPECT_EQ(addresses[0].local, overlayAddress);
        EXPECT_EQ(addresses[0].netmask, 0xFFFFFFFFu);
        // No separate peer is set: the far end is reported as the device's own address, and the
        // mask is a full /32.
        EXPECT_EQ(addresses[0].peer, overlayAddress);

        // Configuring again (another MTU) replaces rather than fails.
        netlink.configurePointToPoint(device->name, overlayAddress, 9000);
        EXPECT_EQ(linkState(device->name).mtu, 9000);
        // The address must not pile up: a second configuration still leaves one entry.
        EXPECT_EQ(ipv4Addresses(device->name).size(), 1u);
    });
}

TEST(Rtnetlink, RefusesUnknownInterfacesAndKernelRejections) {
    runInNetworkNamespace([] {
        Rtnetlink netlink;
        expectErrno(ENODEV, [&] { netlink.configurePointToPoint("utun9", overlayAddress, 1400); });
        // The view holds four bytes, 'l', 'o', a zero and 'x'. Read as a C string it would be
        // "lo", which exists, so ENODEV shows that the whole view counts.
        expectErrno(ENODEV, [&] { netlink.configurePointToPoint(std::string_view("lo\0x", 4), overlayAddress, 1400); });
        // These 19 characters exceed the 15 that fit in IFNAMSIZ with the terminator. The name
        // must be refused, not shortened.
        expectErrno(ENODEV, [&] { netlink.configurePointToPoint("a-name-far-too-long", overlayAddress, 1400); });
        expectErrno(ENODEV, [&] { netlink.setLinkUp("utun9"); });

        // An error from the kernel itself arrives as its errno, and the socket stays usable.
        auto device = createTunDevice();
        ASSERT_TRUE(device);
        // An MTU of 20 is below the 68 bytes that IPv4 requires, so the kernel answers EINVAL.
        expectErrno(EINVAL, [&] { netlink.configurePointToPoint(device->name, overlayAddress, 20); });
        netlink.configurePointToPoint(device->name, overlayAddress, 1400);
        EXPECT_EQ(linkState(device->name).mtu, 1400);
    });
}

TEST(Rtnetlink, IgnoresAnswersThatDoNotComeFromTheKernel) {
    runInNetworkNamespace([] {
        Rtnetlink netlink;
        auto device = createTunDevice();
        ASSERT_TRUE(device);

        // Another local process forges a refusal for the request we are about to send.
        UniqueFd forger(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        ASSERT_TRUE(forger);
        struct {
            nlmsghdr header;
            nlmsgerr error;
        } forged{};
        // The length covers header and error body together, 16 + 20 = 36 bytes, so the message is
        // well formed.
        forged.header.nlmsg_len = sizeof(forged);
        forged.header.nlmsg_type = NLMSG_ERROR;
        forged.header.nlmsg_seq = 1;
        // The port id matches the receiving socket, so the header does not give the forgery away.
        // What differs is the sender's address: the kernel sends from port 0, the forger does not.
        forged.header.nlmsg_pid = netlink.portId();
        forged.error.error = -EPERM;
        sockaddr_nl destination{};
        destination.nl_family = AF_NETLINK;
        destination.nl_pid = netlink.portId();
        // Sent before the request, so the forgery is already queued when netlink starts to read
        // its answer. Were it believed, the call below would throw EPERM.
        ASSERT_EQ(::sendto(forger.get(), &forged, sizeof(forged), 0, reinterpret_cast<sockaddr*>(&destination),
                           sizeof(destination)),
                  static_cast<ssize_t>(sizeof(forged)));

        netlink.configurePointToPoint(device->name, overlayAddress, 1400);
        EXPECT_EQ(linkState(device->name).mtu, 1400);
    });
}

TEST(Rtnetlink, AddsTheOverlayRouteOnceThroughTheDevice) {
    runInNetworkNamespace([] {
        Rtnetlink netlink;
        auto device = createTunDevice();
        ASSERT_TRUE(device);
        netlink.configurePointToPoint(device->name, overlayAddress, 1400);

        netlink.addRoute(overlayNetwork, 24, device->name);
        // Adding is exclusive: a second identical route is an error and does not replace the
        // first.
        expectErrno(EEXIST, [&] { netlink.addRoute(overlayNetwork, 24, device->name); });

        // Deleting succeeds only when a route with exactly these properties is in the main table.
        EXPECT_TRUE(runIp({"-4", "route", "del", "10.7.0.0/24", "dev", device->name, "table", "main", "proto",
                           "static", "scope", "link"}));
        // This looser delete would match any route left for the network on the device. Its failure
        // shows that only one had been added.
        EXPECT_FALSE(runIp({"-4", "route", "del", "10.7.0.0/24", "dev", device->name}));

        expectErrno(ENODEV, [&] { netlink.addRoute(overlayNetwork, 24, "utun9"); });
        // Host bits set: the caller must mask the network first.
        expectErrno(EINVAL, [&] { netlink.addRoute(overlayAddress, 24, device->name); });
    });
}

TEST(Rtnetlink, DefaultGatewayIsAbsentInAFreshNamespace) {
    runInNetworkNamespace([] {
        EXPECT_EQ(Rtnetlink().defaultGatewayIPv4(), std::nullopt);
    });
}

TEST(Rtnetlink, DefaultGatewayComesFromTheMainTableRouteInUse) {
    runInNetworkNamespace([] {
        for (const auto& [device, address] : {std::pair{"veth0", "192.168.50.2/24"}, {"veth1", "192.168.60.2/24"}}) {
            ASSERT_TRUE(runIp({"link", "add", device, "type", "veth", "peer", "name", std::string(device) + "p"}));
            ASSERT_TRUE(runIp({"addr", "add", address, "dev", device}));
            ASSERT_TRUE(runIp({"link", "set", device, "up"}));
        }
        Rtnetlink netlink;
        // Routes outside the main table and routes without a gateway are not default gateways.
        ASSERT_TRUE(runIp({"route", "add", "default", "via", "192.168.60.1", "table", "100"}));
        ASSERT_TRUE(runIp({"route", "add", "default", "dev", "veth0", "metric", "50"}));
        EXPECT_EQ(netlink.defaultGatewayIPv4(), std::nullopt);

        // The route without a gateway at metric 50 still ranks ahead of this one, so the lookup
        // has to go on past it to find 192.168.60.1.
        ASSERT_TRUE(runIp({"route", "add", "default", "via", "192.168.60.1", "metric", "200"}));
        EXPECT_EQ(netlink.defaultGatewayIPv4(), 0xC0A83C01u);  // 192.168.60.1

        // The kernel lists the preferred (lowest metric) route first, whatever the order of adding.
        ASSERT_TRUE(runIp({"route", "add", "default", "via", "192.168.50.1", "metric", "100"}));
        EXPECT_EQ(netlink.defaultGatewayIPv4(), 0xC0A83201u);  // 192.168.50.1
    });
}

// The ones' complement checksum that IPv4 and ICMP share, over big-endian 16-bit words. The
// checksum field itself must still be zero when this runs.
std::uint16_t internetChecksum(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    // An odd last byte counts as the high half of a word padded with zero. The ICMP message here
    // is 8 + 13 = 21 bytes, so its final 'g' (0x67) adds 0x6700.
    if (size % 2 != 0) {
        sum += static_cast<std::uint32_t>(bytes[size - 1] << 8);
    }
    // One fold may carry again, hence the loop: 0x2FFFE becomes 0x10000, then 1, and the result is
    // 0xFFFE.
    while (sum > 0xFFFF) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

void putU16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
}

// Writes the high half first, so 0x0A070002 becomes the bytes 0A 07 00 02 whatever the host's byte
// order.
void putU32(std::uint8_t* at, std::uint32_t value) {
    putU16(at, static_cast<std::uint16_t>(value >> 16));
    putU16(at + 2, static_cast<std::uint16_t>(value));
}

std::uint32_t getU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

constexpr std::string_view pingPayload = "zendrova-ping";

// An IPv4 ICMP echo request from a remote overlay peer to the device's own address.
std::vector<std::uint8_t> echoRequest(std::uint32_t source, std::uint32_t destination) {
    // Zero-filled, 20 bytes of IPv4 header, 8 of ICMP header and 13 of payload, 41 in all. Fields
    // not set below stay zero.
    std::vector<std::uint8_t> packet(20 + 8 + pingPayload.size());
    std::uint8_t* ip = packet.data();
    // Version 4 in the high half, and a header of 5 words of 4 bytes, 20 bytes without options, in
    // the low half.
    ip[0] = 0x45;
    putU16(ip + 2, static_cast<std::uint16_t>(packet.size()));
    ip[8] = 64;  // time to live
    ip[9] = IPPROTO_ICMP;
    putU32(ip + 12, source);
    putU32(ip + 16, destination);
    // Goes after the other header fields because it covers them, though it sits before the
    // addresses.
    putU16(ip + 10, internetChecksum(ip, 20));
    std::uint8_t* icmp = ip + 20;
    icmp[0] = 8;  // echo request
    putU16(icmp + 4, 0x5a44);
    putU16(icmp + 6, 1);
    std::memcpy(icmp + 8, pingPayload.data(), pingPayload.size());
    // Unlike the IPv4 checksum, this one covers the payload, so the text must already be copied
    // in.
    putU16(icmp + 2, internetChecksum(icmp, 8 + pingPayload.size()));
    return packet;
}

// The next IPv4 packet of the protocol that comes out of the device within a few seconds, with
// its header length; absent when none does. Other packets (there should be none) are passed over.
struct ReadPacket {
    std::vector<std::uint8_t> bytes;
    std::size_t headerLength = 0;
};

std::optional<ReadPacket> nextIPv4Packet(const TunDevice& device, std::uint8_t protocol) {
    std::array<std::uint8_t, 2048> buffer{};
    for (;;) {
        pollfd readable{device.descriptor.get(), POLLIN, 0};
        // The 5000 milliseconds apply to each wait, so every packet passed over starts the time
        // afresh.
        if (::poll(&readable, 1, 5000) != 1) {
            return std::nullopt;
        }
        const ssize_t size = ::read(device.descriptor.get(), buffer.data(), buffer.size());
        // Covers a failed read (-1) as well as a packet shorter than the smallest IPv4 header.
        // Without it, the test below could look at bytes left from an earlier read.
        if (size < 20) {
            continue;
        }
        if ((buffer[0] >> 4) == 4 && buffer[9] == protocol) {
            // The low half of the first byte counts 4-byte words, so 0x45 gives 5 * 4 = 20.
            return ReadPacket{{buffer.begin(), buffer.begin() + size}, (buffer[0] & 0x0Fu) * 4u};
        }
    }
}

// The offset is the size of the transport header, 8 for both ICMP and UDP. The packet must be at
// least that long after its IP header, or the length wraps around. The view points into the packet
// and must not outlive it.
std::string_view payloadText(const ReadPacket& packet, std::size_t offset) {
    return {reinterpret_cast<const char*>(packet.bytes.data()) + packet.headerLength + offset,
            packet.bytes.size() - packet.headerLength - offset};
}

TEST(Rtnetlink, AConfiguredDeviceAnswersAPingFromTheOverlay) {
    runInNetworkNamespace([] {
        Rtnetlink netlink;
        const TunDevice device = overlayDevice(netlink);
        const std::vector<std::uint8_t> request = echoRequest(remotePeer, overlayAddress);
        // Writing to the descriptor hands the packet to the kernel as if it had arrived on the
        // interface.
        ASSERT_EQ(::write(device.descriptor.get(), request.data(), request.size()),
                  static_cast<ssize_t>(request.size()));

        // The kernel answers through the overlay route, so the reply comes out of the descriptor.
        const std::optional<ReadPacket> reply = nextIPv4Packet(device, IPPROTO_ICMP);
        ASSERT_TRUE(reply) << "no echo reply came out of the device";
        // Fatal on purpose, since the fixed offsets read below rely on this length.
        ASSERT_EQ(reply->bytes.size(), reply->headerLength + 8 + pingPayload.size());
        EXPECT_EQ(getU32(&reply->bytes[12]), overlayAddress);
        EXPECT_EQ(getU32(&reply->bytes[16]), remotePeer);
        EXPECT_EQ(reply->bytes[reply->headerLength], 0) << "echo reply";
        EXPECT_EQ(payloadText(*reply, 8), pingPayload);
    });
}

TEST(Rtnetlink, TrafficToTheOverlayNetworkLeavesThroughTheDevice) {
    runInNetworkNamespace([] {
        Rtnetlink netlink;
        const TunDevice device = overlayDevice(netlink);
        UniqueFd sender(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(5000);
        peer.sin_addr.s_addr = htonl(remotePeer);
        constexpr std::string_view datagram = "hello overlay";
        // The socket is not bound, so the kernel picks the source address from the route it
        // chooses. That is what the source check below relies on.
        ASSERT_EQ(::sendto(sender.get(), datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&peer),
                           sizeof(peer)),
                  static_cast<ssize_t>(datagram.size()));

        const std::optional<ReadPacket> packet = nextIPv4Packet(device, IPPROTO_UDP);
        ASSERT_TRUE(packet) << "the datagram did not come out of the device";
        EXPECT_EQ(getU32(&packet->bytes[12]), overlayAddress) << "source is the device's overlay address";
        EXPECT_EQ(getU32(&packet->bytes[16]), remotePeer);
        EXPECT_EQ(payloadText(*packet, 8), datagram);
    });
}

}  // namespace
}  // namespace zendrova
