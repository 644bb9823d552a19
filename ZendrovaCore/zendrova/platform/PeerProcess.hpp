// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/SystemResult.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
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

    // A process holding more descriptors than this is not searched for the connection (and so not
    // pinned): each entry costs a readlink, paid before the client is known to be an
    // administrator, so no client may make the helper walk a table of a million entries.
    static constexpr std::size_t maximumDescriptorsSearched = 4096;

    // Reads SO_PEERCRED and SO_PEERPIDFD. Where the kernel has no SO_PEERPIDFD (before 6.5, it
    // answers ENOPROTOOPT) the peer is pinned as `ofConnectionHolder` does; any other failure
    // gives no peer but its reason (EMFILE when the descriptors ran out, ESRCH when the peer has
    // already exited or does not hold the connection).
    static SystemResult<PeerProcess> of(int socket);

    // Pins the SO_PEERCRED pid with pidfd_open and accepts it only if that very process holds the
    // other end of the connection: the kernel's socket diagnostics name the other end's inode,
    // which must be among the process's descriptors. A process that merely took the pid over
    // holds no such descriptor, unless one that held the connection handed it over.
    static SystemResult<PeerProcess> ofConnectionHolder(int socket);

    // The peer's executable opened read-only, or the errno of the open (the process is gone, or
    // out of descriptors).
    SystemResult<UniqueFd> openExecutable() const;

    // The status of the peer's executable file (following its exe link); nothing when the process
    // is gone.
    std::optional<struct stat> executableStatus() const;

    // True while the pinned process has not exited.
    bool isAlive() const;

    // Succeeds when the process holds, among its descriptors, the socket with this inode. Fails
    // with ESRCH when it does not or has exited, with E2BIG when it holds more than
    // maximumDescriptorsSearched descriptors, and with the reason when they cannot be listed.
    SystemStatus holdsSocket(ino_t inode) const;

    // The path of the peer's executable as the kernel names it (what /proc/<pid>/exe points to,
    // raw bytes, possibly ending in " (deleted)"); nothing when the process is gone.
    std::optional<std::string> executablePath() const;
};

// Which way this kernel lets a server pin the process at the other end of a connection, found
// by trying it on a connection to this very process.
struct PeerPinning {
    enum class Way { peerPidfd, connectionHolder, none };
    Way way = Way::none;
    // Why neither way works, when none does.
    std::string reason;

    static PeerPinning probe();

    // The kernel release (uname), for example "6.1.0-18-amd64".
    static std::string kernelRelease();
    // What is missing, with the kernel release, when this kernel gives no way: then the helper
    // refuses every connection, whoever makes it.
    std::string unavailability() const;

    // For a client the helper refused: why, when this kernel is the reason (it refuses everyone
    // then); nothing when the kernel can pin clients, so the reason lies elsewhere.
    static std::optional<std::string> refusalOfEveryone();
};

// The pid a pidfd refers to, from its fdinfo; fails with ESRCH when the process has exited.
SystemResult<pid_t> pidOfPidfd(int pidfd);

}  // namespace zendrova
