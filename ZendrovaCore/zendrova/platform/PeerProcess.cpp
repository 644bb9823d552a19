/*
 * Finds the process behind a Unix socket connection and pins it with a pidfd and a descriptor of
 * its /proc directory, so that later questions reach that process and not a successor with the
 * same pid. The socket's credentials give the pid; the pidfd comes from the socket itself or, on
 * kernels without that option, from opening the pid and then checking that the process holds the
 * connection's other end. PeerPinning::probe tries the same two ways on a socket pair of its own,
 * to tell beforehand whether either works here.
 */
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

SystemResult<ucred> peerCredentials(int socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return SystemFailure::ofErrno();
    }
    // A shorter answer would leave some fields at their initial zeros, and uid 0 is root.
    if (length != sizeof credentials) {
        return SystemFailure{EPROTO};
    }
    return credentials;
}

// Copies the ids alone; until the caller sets pidfd and directory, the pid is just a number that
// another process may come to carry.
PeerProcess unpinned(const ucred& credentials) {
    PeerProcess peer;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.pid = credentials.pid;
    return peer;
}

// Opens /proc/<pid> for the process the pidfd pins. Fails with ESRCH when that process has
// exited meanwhile.
SystemStatus openDirectory(PeerProcess& peer) {
    const std::string directory = "/proc/" + std::to_string(peer.pid);
    peer.directory.reset(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!peer.directory) {
        // No /proc entry: the process has exited.
        return SystemFailure{errno == ENOENT ? ESRCH : SystemFailure::ofErrno().error};
    }
    // Still alive after the open, so the pid named the pinned process throughout and the
    // directory is its own, not a successor's.
    const auto pinned = pidOfPidfd(peer.pidfd.get());
    if (!pinned) {
        return SystemFailure{pinned.error()};
    }
    // The path was built from the credentials' pid while the pidfd was obtained separately, so the
    // two have to agree before the directory counts as the pinned process's.
    if (*pinned != peer.pid) {
        return SystemFailure{ESRCH};
    }
    return Done{};
}

// Returns -1 with errno set on failure; the kernel makes the new descriptor close-on-exec.
int openPidfd(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

// For a socket this is the number that /proc shows in its "socket:[...]" link.
SystemResult<ino_t> inodeOf(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        return SystemFailure::ofErrno();
    }
    return status.st_ino;
}

// The inode of the socket at the other end of `socket`.
SystemResult<ino_t> otherEndInode(int socket) {
    const auto own = inodeOf(socket);
    return own ? UnixSocketDiag::peerInode(*own) : own;
}

// The pid may have passed to another process before pidfd_open ran, so the pidfd alone proves
// nothing about the connection. Pinning comes first and the search for the socket second: what the
// search finds then belongs to the process already held. A successor that lacks the socket ends in
// ESRCH.
SystemResult<PeerProcess> pinConnectionHolder(int socket, const ucred& credentials) {
    PeerProcess peer = unpinned(credentials);
    peer.pidfd.reset(openPidfd(peer.pid));
    if (!peer.pidfd) {
        return SystemFailure::ofErrno();
    }
    if (const auto opened = openDirectory(peer); !opened) {
        return SystemFailure{opened.error()};
    }
    const auto other = otherEndInode(socket);
    if (!other) {
        return SystemFailure{other.error()};
    }
    if (const auto held = peer.holdsSocket(*other); !held) {
        return SystemFailure{held.error()};
    }
    return peer;
}

}  // namespace

SystemResult<PeerProcess> PeerProcess::of(int socket) {
    const auto credentials = peerCredentials(socket);
    if (!credentials) {
        return SystemFailure{credentials.error()};
    }
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0) {
        // Only a kernel without the option falls back; any other failure keeps its meaning.
        return errno == ENOPROTOOPT ? pinConnectionHolder(socket, *credentials) : SystemFailure::ofErrno();
    }
    if (pidfd < 0) {
        return SystemFailure{ESRCH};
    }
    PeerProcess peer = unpinned(*credentials);
    // From here the descriptor is owned, so the failure return below closes it too.
    peer.pidfd.reset(pidfd);
    if (const auto opened = openDirectory(peer); !opened) {
        return SystemFailure{opened.error()};
    }
    return peer;
}

// Takes the descriptor search even where the kernel offers SO_PEERPIDFD.
SystemResult<PeerProcess> PeerProcess::ofConnectionHolder(int socket) {
    const auto credentials = peerCredentials(socket);
    if (!credentials) {
        return SystemFailure{credentials.error()};
    }
    return pinConnectionHolder(socket, *credentials);
}

// Compares the link text of the process's open descriptors with the one the wanted socket would
// have: inode 4711 is looked for as "socket:[4711]". Success means the process had it open at the
// moment of the look.
SystemStatus PeerProcess::holdsSocket(ino_t inode) const {
    const UniqueFd descriptors(::openat(directory.get(), "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptors) {
        // ENOENT: the process has exited, and its /proc directory is empty.
        return SystemFailure{errno == ENOENT ? ESRCH : SystemFailure::ofErrno().error};
    }
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    std::size_t searched = 0;
    const int listError = forEachDescriptorEntry(descriptors.get(), [&](int descriptor) {
        // Bounds the work a process with a huge descriptor table can cause; the entry that exceeds
        // the bound is not examined.
        if (++searched > maximumDescriptorsSearched) {
            return false;
        }
        // Ten digits are enough for the largest descriptor number, which leaves room for the
        // terminator.
        char name[16];
        const auto end = std::to_chars(name, name + sizeof name - 1, descriptor).ptr;
        *end = '\0';
        char target[64];
        const ssize_t length = ::readlinkat(descriptors.get(), name, target, sizeof target);
        // readlinkat adds no terminator, so the length is compared first. A failed read gives -1,
        // and a link cut at 64 bytes is longer than any wanted text (at most 29), so neither can
        // match. Each entry overwrites found, which is why a match must end the walk.
        found = length == static_cast<ssize_t>(wanted.size()) && wanted.compare(0, wanted.size(), target,
                                                                                  wanted.size()) == 0;
        return !found;
    });
    if (found) {
        return Done{};
    }
    // E2BIG says that the search was given up, not that the socket is absent; ESRCH below stands
    // for a list read to its end without a match.
    if (searched > maximumDescriptorsSearched) {
        return SystemFailure{E2BIG};
    }
    return SystemFailure{listError != 0 ? listError : ESRCH};
}

// Follows the order of PeerProcess::of, so the way reported is the one a real connection would
// take. This process is its own peer here.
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
    // As in PeerProcess::of, an error other than a missing option does not lead to the fallback.
    if (errno != ENOPROTOOPT) {
        return none("SO_PEERPIDFD", errno);
    }
    const UniqueFd self(openPidfd(::getpid()));
    if (!self) {
        return none("no SO_PEERPIDFD, and pidfd_open", errno);
    }
    const auto other = otherEndInode(near.get());
    if (!other) {
        return none("no SO_PEERPIDFD, and the Unix socket diagnostics (NETLINK_SOCK_DIAG)", other.error());
    }
    const auto farInode = inodeOf(far.get());
    // Both ends are ours, so the diagnostics' answer for one can be checked against the true inode
    // of the other.
    if (!farInode || *other != *farInode) {
        return none("no SO_PEERPIDFD, and the Unix socket diagnostics name another socket", EPROTO);
    }
    return {Way::connectionHolder, {}};
}

std::string PeerPinning::kernelRelease() {
    struct utsname names {};
    return ::uname(&names) == 0 ? names.release : "unknown";
}

// Probes afresh on each call; an empty result means that some way works.
std::optional<std::string> PeerPinning::refusalOfEveryone() {
    const auto pinning = probe();
    if (pinning.way != Way::none) {
        return std::nullopt;
    }
    return pinning.unavailability() + "; the helper refuses every connection on it";
}

// Meant for a probe that found no way, since reason is empty otherwise.
std::string PeerPinning::unavailability() const {
    return "this kernel (Linux " + kernelRelease() + ") gives no way to pin the process behind a connection (" +
           reason + ")";
}

// Opening through the /proc link reaches the file being executed even when its path has since been
// replaced or deleted. On failure the result holds no descriptor.
UniqueFd PeerProcess::openExecutable() const {
    return UniqueFd(::openat(directory.get(), "exe", O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

std::optional<struct stat> PeerProcess::executableStatus() const {
    struct stat status {};
    // Flags of 0 follow the link, so this describes the executable itself.
    if (::fstatat(directory.get(), "exe", &status, 0) != 0) {
        return std::nullopt;
    }
    return status;
}

bool PeerProcess::isAlive() const {
    // Signal 0 only checks; EPERM (no CAP_KILL over another user) still means the process exists.
    return ::syscall(SYS_pidfd_send_signal, pidfd.get(), 0, nullptr, 0) == 0 || errno == EPERM;
}

// The text is for display: the kernel appends " (deleted)" once the file is unlinked, and the path
// may now name another file.
std::optional<std::string> PeerProcess::executablePath() const {
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(directory.get(), "exe", path.data(), path.size());
    if (length < 0) {
        return std::nullopt;
    }
    path.resize(static_cast<std::size_t>(length));  // a longer link comes back cut, which is fine for naming it
    return path;
}

SystemResult<pid_t> pidOfPidfd(int pidfd) {
    const std::string path = "/proc/self/fdinfo/" + std::to_string(pidfd);
    UniqueFd info(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!info) {
        return SystemFailure::ofErrno();
    }
    char buffer[1024];
    ssize_t length;
    do {
        length = ::read(info.get(), buffer, sizeof buffer - 1);
    } while (length < 0 && errno == EINTR);
    if (length < 0) {
        return SystemFailure::ofErrno();
    }
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    // The newline ties the key to the start of a line. "\nPid:\t812\n" gives 812: from_chars skips
    // no blanks, so they are trimmed first, and it stops at the line's end.
    constexpr std::string_view key = "\nPid:";
    const auto at = text.find(key);
    if (at == std::string_view::npos) {
        return SystemFailure{EBADF};  // not a pidfd
    }
    const auto rest = zendrova::text::trimLeadingBlanks(text.substr(at + key.size()));
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc{} || pid <= 0) {
        return SystemFailure{ESRCH};  // -1 once the process has exited
    }
    return pid;
}

}  // namespace zendrova
