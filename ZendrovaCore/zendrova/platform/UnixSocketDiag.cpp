#include "zendrova/platform/UnixSocketDiag.hpp"

#include "zendrova/platform/UniqueFd.hpp"

#include <libmnl/libmnl.h>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace zendrova::UnixSocketDiag {
namespace {

constexpr std::uint32_t diagSequence = 1;

struct PeerAnswer {
    ino_t asked;
    std::optional<ino_t> peer;
    bool answered = false;
};

int onUnixDiagAttribute(const nlattr* attribute, void* data) {
    auto& answer = *static_cast<PeerAnswer*>(data);
    if (mnl_attr_get_type(attribute) == UNIX_DIAG_PEER && mnl_attr_validate(attribute, MNL_TYPE_U32) == 0) {
        const std::uint32_t peer = mnl_attr_get_u32(attribute);
        if (peer != 0) {
            answer.peer = peer;
        }
    }
    return MNL_CB_OK;
}

int onUnixDiagMessage(const nlmsghdr* message, void* data) {
    auto& answer = *static_cast<PeerAnswer*>(data);
    if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
        mnl_nlmsg_get_payload_len(message) < sizeof(unix_diag_msg)) {
        return MNL_CB_OK;
    }
    const auto* found = static_cast<const unix_diag_msg*>(mnl_nlmsg_get_payload(message));
    if (found->udiag_family != AF_UNIX || found->udiag_ino != answer.asked) {
        return MNL_CB_OK;
    }
    answer.answered = true;
    return mnl_attr_parse(message, sizeof(unix_diag_msg), onUnixDiagAttribute, data);
}

}  // namespace

SystemResult<ino_t> peerInode(ino_t socketInode) {
    // The kernel numbers socket inodes in 32 bits; a larger number is no socket it knows.
    if (socketInode == 0 || socketInode > UINT32_MAX) {
        return SystemFailure{ENOENT};
    }
    UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd) {
        return SystemFailure::ofErrno();
    }
    // Connected to the kernel, the socket takes no datagram from any other process, so no local
    // process can answer in the kernel's place.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) != 0) {
        return SystemFailure::ofErrno();
    }

    alignas(nlmsghdr) std::array<char, 8192> buffer{};
    nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
    message->nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message->nlmsg_flags = NLM_F_REQUEST;
    message->nlmsg_seq = diagSequence;
    auto* request = static_cast<unix_diag_req*>(mnl_nlmsg_put_extra_header(message, sizeof(unix_diag_req)));
    request->sdiag_family = AF_UNIX;
    request->udiag_states = ~0U;
    request->udiag_ino = static_cast<std::uint32_t>(socketInode);
    request->udiag_show = UDIAG_SHOW_PEER;
    request->udiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request->udiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (::send(fd.get(), message, message->nlmsg_len, 0) != static_cast<ssize_t>(message->nlmsg_len)) {
        return SystemFailure::ofErrno();
    }
    // The kernel answers a single-socket query while the request is sent, so the answer is
    // already there; nothing waits on a kernel that stays silent.
    ssize_t received;
    do {
        received = ::recv(fd.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    } while (received < 0 && errno == EINTR);
    if (received < 0) {
        return SystemFailure::ofErrno();
    }
    PeerAnswer answer{socketInode, std::nullopt};
    // Its own port id is the kernel's choice, so the answer is matched by sequence alone.
    if (mnl_cb_run(buffer.data(), static_cast<std::size_t>(received), diagSequence, 0, onUnixDiagMessage, &answer) == MNL_CB_ERROR) {
        return SystemFailure::ofErrno();  // an error answer: mnl_cb_run left the kernel's errno
    }
    if (!answer.answered) {
        return SystemFailure{ENOENT};
    }
    if (!answer.peer) {
        return SystemFailure{ENOTCONN};
    }
    return *answer.peer;
}

}  // namespace zendrova::UnixSocketDiag
