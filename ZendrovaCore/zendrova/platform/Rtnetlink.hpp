// Internal to the library: not installed.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct mnl_socket;
struct nlmsghdr;

namespace zendrova {

// One NETLINK_ROUTE socket for configuring interfaces and routes without spawning a tool.
// Every request asks for an acknowledgement and waits for it before the next one goes out.
// Only the kernel's datagrams are read (other local processes can send to the socket too), and
// replies carrying another sequence number (left over from an earlier, abandoned exchange) are
// skipped. A kernel error is thrown as std::system_error carrying the kernel's errno.
// Addresses are IPv4 in host order, first dotted octet most significant.
// Not thread-safe: one caller at a time.
class Rtnetlink {
public:
    // Opens and binds the socket; throws std::system_error.
    Rtnetlink();
    ~Rtnetlink();
    Rtnetlink(const Rtnetlink&) = delete;
    Rtnetlink& operator=(const Rtnetlink&) = delete;

    // Gives the interface the address as both local and peer address with prefix 32, sets the
    // MTU and brings the link up: the two steps below. An unknown interface throws with ENODEV.
    void configurePointToPoint(std::string_view interfaceName, std::uint32_t address, std::uint32_t mtu);
    void assignPointToPointAddress(std::string_view interfaceName, std::uint32_t address);
    void setMtuAndLinkUp(std::string_view interfaceName, std::uint32_t mtu);

    // Brings the link up.
    void setLinkUp(std::string_view interfaceName);

    // Adds network/prefixLength through the interface to the main table: link scope, protocol
    // static, never replacing an existing route (EEXIST is thrown). The network must already be
    // masked to its prefix; the kernel refuses host bits with EINVAL.
    void addRoute(std::uint32_t network, std::uint8_t prefixLength, std::string_view interfaceName);

    // The gateway of the first IPv4 route in the main table with destination length 0 and a
    // gateway; absent when there is none. A failed dump throws.
    std::optional<std::uint32_t> defaultGatewayIPv4();

    // The socket's netlink port id, where the kernel's answers are addressed.
    std::uint32_t portId() const { return portId_; }

private:
    struct SocketCloser {
        void operator()(mnl_socket* socket) const noexcept;
    };
    using Callback = int (*)(const nlmsghdr*, void*);

    // Sends one request built in message, then reads until its acknowledgement or, for a dump,
    // its end; callback sees each reply message of ours that carries data.
    void exchange(nlmsghdr* message, Callback callback = nullptr, void* context = nullptr);

    std::unique_ptr<mnl_socket, SocketCloser> socket_;
    std::uint32_t portId_ = 0;
    std::uint32_t sequence_ = 0;
};

}  // namespace zendrova
