#include "platform/PeerProcess.hpp"

#include "common/TextTrim.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77  // Linux 6.5; older C library headers lack it
#endif

namespace zendrova {

std::optional<PeerProcess> PeerProcess::of(int socket) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
        return std::nullopt;
    }
    int pidfd = -1;
    length = sizeof pidfd;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) != 0 || pidfd < 0) {
        return std::nullopt;
    }
    PeerProcess peer;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    peer.pid = credentials.pid;
    peer.pidfd.reset(pidfd);
    const std::string directory = "/proc/" + std::to_string(peer.pid);
    peer.directory.reset(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // Still alive after the open, so the pid named the pinned process throughout and the
    // directory is its own, not a successor's.
    if (!peer.directory) {
        return std::nullopt;
    }
    errno = ESRCH;  // unless reading the pidfd's own information fails with a reason of its own
    if (pidOfPidfd(peer.pidfd.get()) != peer.pid) {
        return std::nullopt;
    }
    return peer;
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
