#include "zendrova/platform/Rtnetlink.hpp"

#include <arpa/inet.h>
#include <libmnl/libmnl.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace zendrova {

namespace {

// Large enough for any single message the kernel sends on a route dump; a datagram that does
// not fit fails with ENOSPC rather than being read truncated.
constexpr std::size_t receiveBufferSize = 32768;
constexpr std::size_t requestBufferSize = 512;

[[noreturn]] void throwErrnoOrEIO(int error, const char* what) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), what);
}

unsigned interfaceIndex(std::string_view interfaceName) {
    // if_nametoindex reads a C string: an embedded NUL would silently name another interface.
    if (interfaceName.find('\0') != std::string_view::npos) {
        throwErrnoOrEIO(ENODEV, "interface name");
    }
    const std::string name(interfaceName);
    errno = 0;
    const unsigned index = ::if_nametoindex(name.c_str());
    if (index == 0) {
        throwErrnoOrEIO(errno == 0 ? ENODEV : errno, "interface name");
    }
    return index;
}

// Receives the next datagram the kernel sent. Any local process may send to our port, so a
// datagram from another sender is dropped unread, whatever its size. A kernel datagram larger than
// the buffer fails with ENOSPC rather than being read truncated.
ssize_t receiveFromKernel(int fd, char* buffer, std::size_t size) {
    for (;;) {
        sockaddr_nl sender{};
        iovec part{buffer, size};
        msghdr message{};
        message.msg_name = &sender;
        message.msg_namelen = sizeof(sender);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        const ssize_t received = ::recvmsg(fd, &message, 0);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (message.msg_namelen != sizeof(sender) || sender.nl_family != AF_NETLINK || sender.nl_pid != 0) {
            continue;
        }
        if ((message.msg_flags & MSG_TRUNC) != 0) {
            errno = ENOSPC;
            return -1;
        }
        return received;
    }
}

struct RequestBuffer {
    alignas(nlmsghdr) std::array<char, requestBufferSize> bytes{};

    nlmsghdr* header(std::uint16_t type, std::uint16_t flags) {
        nlmsghdr* message = mnl_nlmsg_put_header(bytes.data());
        message->nlmsg_type = type;
        message->nlmsg_flags = flags;
        return message;
    }

    // A link change that sets the up flag; callers may append more link attributes.
    nlmsghdr* linkUp(unsigned index) {
        nlmsghdr* message = header(RTM_NEWLINK, 0);
        auto* link = static_cast<ifinfomsg*>(mnl_nlmsg_put_extra_header(message, sizeof(ifinfomsg)));
        link->ifi_family = AF_UNSPEC;
        link->ifi_index = static_cast<int>(index);
        link->ifi_flags = IFF_UP;
        link->ifi_change = IFF_UP;
        return message;
    }
};

struct DefaultGatewaySearch {
    std::optional<std::uint32_t> gateway;
};

struct RouteAttributes {
    std::optional<std::uint32_t> table;
    std::optional<std::uint32_t> gateway;
};

int collectRouteAttribute(const nlattr* attribute, void* context) {
    auto& attributes = *static_cast<RouteAttributes*>(context);
    const auto type = mnl_attr_get_type(attribute);
    if (type != RTA_TABLE && type != RTA_GATEWAY) {
        return MNL_CB_OK;
    }
    // A malformed attribute is ignored; mnl_attr_parse has already checked it lies in bounds.
    if (mnl_attr_validate(attribute, MNL_TYPE_U32) < 0) {
        return MNL_CB_OK;
    }
    if (type == RTA_TABLE) {
        attributes.table = mnl_attr_get_u32(attribute);
    } else {
        attributes.gateway = ntohl(mnl_attr_get_u32(attribute));
    }
    return MNL_CB_OK;
}

int inspectRoute(const nlmsghdr* message, void* context) {
    auto& search = *static_cast<DefaultGatewaySearch*>(context);
    if (search.gateway || message->nlmsg_type != RTM_NEWROUTE ||
        mnl_nlmsg_get_payload_len(message) < sizeof(rtmsg)) {
        return MNL_CB_OK;
    }
    const auto* route = static_cast<const rtmsg*>(mnl_nlmsg_get_payload(message));
    if (route->rtm_family != AF_INET || route->rtm_dst_len != 0) {
        return MNL_CB_OK;
    }
    RouteAttributes attributes;
    if (mnl_attr_parse(message, sizeof(rtmsg), collectRouteAttribute, &attributes) < 0) {
        return MNL_CB_OK;
    }
    // rtm_table holds only 8 bits; RTA_TABLE, when present, is authoritative.
    const std::uint32_t table = attributes.table.value_or(route->rtm_table);
    if (table == RT_TABLE_MAIN && attributes.gateway) {
        search.gateway = attributes.gateway;
    }
    // Keep reading to the end of the dump so that nothing of it is left on the socket.
    return MNL_CB_OK;
}

}  // namespace

void Rtnetlink::SocketCloser::operator()(mnl_socket* socket) const noexcept {
    mnl_socket_close(socket);
}

Rtnetlink::Rtnetlink() : socket_(mnl_socket_open(NETLINK_ROUTE)) {
    if (!socket_) {
        throwErrnoOrEIO(errno, "netlink socket");
    }
    if (mnl_socket_bind(socket_.get(), 0, MNL_SOCKET_AUTOPID) < 0) {
        throwErrnoOrEIO(errno, "netlink bind");
    }
    portId_ = mnl_socket_get_portid(socket_.get());
}

Rtnetlink::~Rtnetlink() = default;

void Rtnetlink::exchange(nlmsghdr* message, Callback callback, void* context) {
    // Sequence 0 would match any reply in libmnl's check, so it is never used.
    if (++sequence_ == 0) {
        ++sequence_;
    }
    const std::uint32_t sequence = sequence_;
    message->nlmsg_seq = sequence;
    message->nlmsg_flags |= NLM_F_REQUEST;
    // A dump ends with NLMSG_DONE; everything else is acknowledged explicitly.
    if ((message->nlmsg_flags & NLM_F_DUMP) != NLM_F_DUMP) {
        message->nlmsg_flags |= NLM_F_ACK;
    }
    if (mnl_socket_sendto(socket_.get(), message, message->nlmsg_len) < 0) {
        throwErrnoOrEIO(errno, "netlink send");
    }

    alignas(nlmsghdr) std::array<char, receiveBufferSize> buffer;
    for (;;) {
        const ssize_t received = receiveFromKernel(mnl_socket_get_fd(socket_.get()), buffer.data(), buffer.size());
        if (received < 0) {
            throwErrnoOrEIO(errno, "netlink receive");
        }
        int remaining = static_cast<int>(received);
        for (auto* reply = reinterpret_cast<const nlmsghdr*>(buffer.data()); mnl_nlmsg_ok(reply, remaining);
             reply = mnl_nlmsg_next(reply, &remaining)) {
            if (reply->nlmsg_seq != sequence || reply->nlmsg_pid != portId_) {
                continue;  // a late reply to an earlier request, or not addressed to us
            }
            const int result = mnl_cb_run(reply, reply->nlmsg_len, sequence, portId_, callback, context);
            if (result == MNL_CB_ERROR) {
                throwErrnoOrEIO(errno, "netlink request");
            }
            if (result == MNL_CB_STOP) {
                return;
            }
        }
    }
}

void Rtnetlink::configurePointToPoint(std::string_view interfaceName, std::uint32_t address, std::uint32_t mtu) {
    assignPointToPointAddress(interfaceName, address);
    setMtuAndLinkUp(interfaceName, mtu);
}

void Rtnetlink::assignPointToPointAddress(std::string_view interfaceName, std::uint32_t address) {
    const unsigned index = interfaceIndex(interfaceName);
    RequestBuffer request;
    nlmsghdr* message = request.header(RTM_NEWADDR, NLM_F_CREATE | NLM_F_REPLACE);
    auto* header = static_cast<ifaddrmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(ifaddrmsg)));
    header->ifa_family = AF_INET;
    header->ifa_prefixlen = 32;
    header->ifa_scope = RT_SCOPE_UNIVERSE;
    header->ifa_index = index;
    mnl_attr_put_u32(message, IFA_LOCAL, htonl(address));
    mnl_attr_put_u32(message, IFA_ADDRESS, htonl(address));
    exchange(message);
}

void Rtnetlink::setMtuAndLinkUp(std::string_view interfaceName, std::uint32_t mtu) {
    const unsigned index = interfaceIndex(interfaceName);
    RequestBuffer request;
    nlmsghdr* message = request.linkUp(index);
    mnl_attr_put_u32(message, IFLA_MTU, mtu);
    exchange(message);
}

void Rtnetlink::setLinkUp(std::string_view interfaceName) {
    const unsigned index = interfaceIndex(interfaceName);
    RequestBuffer request;
    exchange(request.linkUp(index));
}

void Rtnetlink::addRoute(std::uint32_t network, std::uint8_t prefixLength, std::string_view interfaceName) {
    const unsigned index = interfaceIndex(interfaceName);
    RequestBuffer request;
    nlmsghdr* message = request.header(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL);
    auto* header = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(rtmsg)));
    header->rtm_family = AF_INET;
    header->rtm_dst_len = prefixLength;
    header->rtm_table = RT_TABLE_MAIN;
    header->rtm_protocol = RTPROT_STATIC;
    header->rtm_scope = RT_SCOPE_LINK;
    header->rtm_type = RTN_UNICAST;
    mnl_attr_put_u32(message, RTA_DST, htonl(network));
    mnl_attr_put_u32(message, RTA_OIF, index);
    exchange(message);
}

std::optional<std::uint32_t> Rtnetlink::defaultGatewayIPv4() {
    RequestBuffer request;
    nlmsghdr* message = request.header(RTM_GETROUTE, NLM_F_DUMP);
    auto* header = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(rtmsg)));
    header->rtm_family = AF_INET;
    DefaultGatewaySearch search;
    exchange(message, inspectRoute, &search);
    return search.gateway;
}

}  // namespace zendrova
