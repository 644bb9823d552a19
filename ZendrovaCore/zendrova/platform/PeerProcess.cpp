#include "zendrova/platform/PeerProcess.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/platform/DescriptorDirectory.hpp"
#include "zendrova/platform/UnixSocketDiag.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77  // Linux 6.5; older C library headers lack it
#endif

namespace zendrova {
namespace {

std::optional<ucred> peerCredentials(int socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
        return std::nullopt;
    }
    return credentials;
}

PeerProcess unpinned(const ucred& credentials) {
    PeerProcess peer;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.pid = credentials.pid;
    return peer;
}

// Opens /proc/<pid> for the process the pidfd pins. False when that process has exited (errno
// ESRCH) or the directory cannot be opened.
bool openDirectory(PeerProcess& peer) {
    const std::string directory = "/proc/" + std::to_string(peer.pid);
    peer.directory.reset(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Still alive after the open, so the pid named the pinned process throughout and the
    // directory is its own, not a successor's.
    if (!peer.directory) {
        return false;
    }
    errno = ESRCH;  // unless reading the pidfd's own information fails with a reason of its own
    return pidOfPidfd(peer.pidfd.get()) == peer.pid;
}

int openPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

std::optional<ino_t> inodeOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return status.st_ino;
}

std::optional<PeerProcess> pinConnectionHolder(int socket, const ucred& credentials) {
    PeerProcess peer = unpinned(credentials);
    peer.pidfd.reset(openPidfd(peer.pid));
    if (!peer.pidfd || !openDirectory(peer)) {
        return std::nullopt;
    }
    const auto own = inodeOf(socket);
    const auto other = own ? UnixSocketDiag::peerInode(*own) : std::nullopt;
    if (!other) {
        return std::nullopt;
    }
    if (!peer.holdsSocket(*other)) {
        return std::nullopt;
    }
    return peer;
}

}  // namespace

std::optional<PeerProcess> PeerProcess::of(int socket) {
    const auto credentials = peerCredentials(socket);
    if (!credentials) {
        return std::nullopt;
    }
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0 || pidfd < 0) {
        // Only a kernel without the option falls back; any other failure keeps its meaning.
        return errno == ENOPROTOOPT ? pinConnectionHolder(socket, *credentials) : std::nullopt;
    }
    PeerProcess peer = unpinned(*credentials);
    peer.pidfd.reset(pidfd);
    if (!openDirectory(peer)) {
        return std::nullopt;
    }
    return peer;
}

std::optional<PeerProcess> PeerProcess::ofConnectionHolder(int socket) {
    const auto credentials = peerCredentials(socket);
    return credentials ? pinConnectionHolder(socket, *credentials) : std::nullopt;
}

bool PeerProcess::holdsSocket(ino_t inode) const {
    const UniqueFd descriptors(::openat(directory.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors) {
        return false;
    }
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    std::size_t searched = 0;
    const bool listed = forEachDescriptorEntry(descriptors.get(), [&](int descriptor) {
        if (++searched > maximumDescriptorsSearched) {
            errno = E2BIG;
            return false;
        }
        char name[16];
        const auto end = std::to_chars(name, name + sizeof name - 1, descriptor).ptr;
        *end = '\0';
        char target[64];
        const ssize_t length = ::readlinkat(descriptors.get(), name, target, sizeof target);
        found = length == static_cast<ssize_t>(wanted.size()) && wanted.compare(0, wanted.size(), target,
                                                                                  wanted.size()) == 0;
        return !found;
    });
    if (listed && !found && searched <= maximumDescriptorsSearched) {
        errno = ESRCH;
    }
    return listed && found;
}

PeerPinning PeerPinning::probe() {
    const auto none = [](std::string what, int error) {
        return PeerPinning{Way::none, std::move(what) + ": " + std::strerror(error)};
    };
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        return none("socketpair", errno);
    }
    const UniqueFd near(ends[0]), far(ends[1]);
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(near.get(), SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0 && pidfd >= 0) {
        ::close(pidfd);
        return {Way::peerPidfd, {}};
    }
    if (errno != ENOPROTOOPT) {
        return none("SO_PEERPIDFD", errno);
    }
    const UniqueFd self(openPidfd(::getpid()));
    if (!self) {
        return none("no SO_PEERPIDFD, and pidfd_open", errno);
    }
    const auto nearInode = inodeOf(near.get());
    const auto other = nearInode ? UnixSocketDiag::peerInode(*nearInode) : std::nullopt;
    if (!other) {
        return none("no SO_PEERPIDFD, and the Unix socket diagnostics (NETLINK_SOCK_DIAG)", errno);
    }
    if (other != inodeOf(far.get())) {
        return none("no SO_PEERPIDFD, and the Unix socket diagnostics name another socket", EPROTO);
    }
    return {Way::connectionHolder, {}};
}

std::string PeerPinning::kernelRelease() {
    struct utsname names {};
    return ::uname(&names) == 0 ? names.release : "unknown";
}

std::optional<std::string> PeerPinning::refusalOfEveryone() {
    const auto pinning = probe();
    if (pinning.way != Way::none) {
        return std::nullopt;
    }
    return pinning.unavailability() + "; the helper refuses every connection on it";
}

std::string PeerPinning::unavailability() const {
    return "this kernel (Linux " + kernelRelease() + ") gives no way to pin the process behind a connection (" +
           reason + ")";
}

UniqueFd PeerProcess::openExecutable() const {
    return UniqueFd(::openat(directory.get(), "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

std::optional<struct stat> PeerProcess::executableStatus() const {
    struct stat status {};
    if (::fstatat(directory.get(), "exe", &status, 0) != 0) {
        return std::nullopt;
    }
    return status;
}

bool PeerProcess::isAlive() const {
    // Signal 0 only checks; EPERM (no CAP_KILL over another user) still means the process exists.
    return ::syscall(SYS_pidfd_send_signal, pidfd.get(), 0, nullptr, 0) == 0 || errno == EPERM;
}

std::optional<std::string> PeerProcess::executablePath() const {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(directory.get(), "exe", path.data(), path.size());
    if (length < 0) {
        return std::nullopt;
    }
    path.resize(static_cast<std::size_t>(length));  // a longer link comes back cut, which is fine for naming it
    return path;
}

std::optional<pid_t> pidOfPidfd(int pidfd) {
    const std::string path = "/proc/self/fdinfo/" + std::to_string(pidfd);
    UniqueFd info(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!info) {
        return std::nullopt;
    }
    char buffer[1024];
    const ssize_t length = ::read(info.get(), buffer, sizeof buffer - 1);
    if (length <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    constexpr std::string_view key = "\nPid:";
    const auto at = text.find(key);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const auto rest = zendrova::text::trimLeadingBlanks(text.substr(at + key.size()));
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc{} || pid <= 0) {
        return std::nullopt;  // -1 once the process has exited
    }
    return pid;
}

}  // namespace zendrova
