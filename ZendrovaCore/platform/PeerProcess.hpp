#pragma once

#include "platform/UniqueFd.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace zendrova {

// The process at the other end of a connected Unix-domain socket, pinned by a pidfd so that a
// recycled pid can never stand in for it.
struct PeerProcess {
    uid_t uid = 0;
    gid_t gid = 0;
    pid_t pid = 0;
    UniqueFd pidfd;
    // /proc/<pid>, opened while the pinned process was known to hold that pid. Lookups through it
    // fail once this very process has exited, whoever takes the pid next.
    UniqueFd directory;

    // Reads SO_PEERCRED and SO_PEERPIDFD. Nothing when either is unavailable: a pid alone proves
    // nothing, so kernels without SO_PEERPIDFD give no peer at all. errno then says why (EMFILE
    // when the descriptors ran out, ESRCH when the peer has already exited).
    static std::optional<PeerProcess> of(int socket);

    // The peer's executable opened read-only; an invalid descriptor when the process is gone or
    // the file cannot be opened.
    UniqueFd openExecutable() const;

    // The status of the peer's executable file (following its exe link); nothing when the process
    // is gone.
    std::optional<struct stat> executableStatus() const;

    // True while the pinned process has not exited.
    bool isAlive() const;

    // The path of the peer's executable as the kernel names it (what /proc/<pid>/exe points to,
    // raw bytes, possibly ending in " (deleted)"); nothing when the process is gone.
    std::optional<std::string> executablePath() const;
};

// The pid a pidfd refers to, from its fdinfo; nothing when the process has exited.
std::optional<pid_t> pidOfPidfd(int pidfd);

}  // namespace zendrova
