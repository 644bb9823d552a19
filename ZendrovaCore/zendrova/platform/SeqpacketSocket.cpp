#include "zendrova/platform/SeqpacketSocket.hpp"

#include "zendrova/platform/PathNames.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace zendrova::Seqpacket {
namespace {

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

sockaddr_un addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        throw std::system_error(ENAMETOOLONG, std::generic_category(), "socket path " + text);
    }
    // The kernel would read the name only up to the NUL byte.
    if (holdsNulByte(path)) {
        throw std::system_error(EINVAL, std::generic_category(), "socket path with a NUL byte");
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

UniqueFd newSocket() {
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket) {
        fail("socket");
    }
    return socket;
}

// Room for a few descriptors: a sender that packs more loses them (the kernel closes the rest).
constexpr std::size_t descriptorRoom = 8;

bool pollsAny(int socket, short events) {
    pollfd entry{socket, static_cast<short>(events | POLLRDHUP), 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & events) != 0;
}

}  // namespace

UniqueFd listenIn(int directory, const std::string& name, mode_t mode) {
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string::npos || name == "." ||
        name == "..") {
        throw std::system_error(EINVAL, std::generic_category(), "socket name " + name);
    }
    // Bound through the open directory, so the socket lands in the very directory the caller
    // opened (and may have checked), whatever is renamed along its path meanwhile.
    const sockaddr_un address = addressOf("/proc/self/fd/" + std::to_string(directory) + "/" + name);
    UniqueFd socket = newSocket();
    struct stat status {};
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(status.st_mode)) {
        ::unlinkat(directory, name.c_str(), 0);
    }
    // The node takes its mode from the umask at bind. A chmod by name afterwards would follow
    // whatever someone renamed over the fresh node in between, a symbolic link included.
    const mode_t previous = ::umask(~mode & 0777);
    const int bound = ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        errno = bindError;
        fail("bind");
    }
    if (::listen(socket.get(), SOMAXCONN) != 0) {
        fail("listen");
    }
    return socket;
}

UniqueFd listen(const std::filesystem::path& path, mode_t mode) {
    const auto parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const UniqueFd directory(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory) {
        fail(("socket directory " + parent.string()).c_str());
    }
    return listenIn(directory.get(), path.filename().string(), mode);
}

UniqueFd connect(const std::filesystem::path& path) {
    const sockaddr_un address = addressOf(path);
    UniqueFd socket = newSocket();
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        fail(("connect " + path.string()).c_str());
    }
    return socket;
}

SystemResult<UniqueFd> accept(int listener) {
    UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
        return SystemFailure::ofErrno();
    }
    return connection;
}

std::optional<Datagram> receive(int socket, std::size_t capacity) {
    // One scratch buffer per thread, so a read costs no allocation or clearing of the full size.
    thread_local std::vector<std::uint8_t> scratch;
    if (scratch.size() < capacity) {
        scratch.resize(capacity);
    }
    Datagram datagram;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * descriptorRoom)];
    iovec vector{scratch.data(), capacity};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t length;
    do {
        length = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return std::nullopt;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
                datagram.descriptors.emplace_back(fd);
            }
        }
    }
    // A read of zero bytes is either an empty message or the end of the connection.
    if (length == 0 && datagram.descriptors.empty() && pollsAny(socket, POLLRDHUP | POLLHUP)) {
        return std::nullopt;
    }
    datagram.truncated = (message.msg_flags & MSG_TRUNC) != 0;
    datagram.bytes.assign(scratch.begin(), scratch.begin() + length);
    return datagram;
}

bool send(int socket, std::span<const std::uint8_t> bytes, int descriptor) {
    iovec vector{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
    msghdr message{};
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
    }
    ssize_t length;
    do {
        length = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (length < 0 && errno == EINTR);
    return length == static_cast<ssize_t>(bytes.size());
}

std::pair<UniqueFd, UniqueFd> pair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        fail("socketpair");
    }
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace zendrova::Seqpacket
