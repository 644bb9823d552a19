// Internal to the library: not installed.
#pragma once

#include <sys/types.h>

#include <optional>

namespace zendrova::UnixSocketDiag {

// The inode of the socket at the other end of a connected Unix-domain socket, asked of the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG, UNIX_DIAG_PEER) by the inode of this end.
// Nothing when the query fails (errno says why: ENOENT for no such socket, EPROTONOSUPPORT or
// EINVAL where the kernel has no unix_diag) or when the other end has been closed.
std::optional<ino_t> peerInode(ino_t socketInode);

}  // namespace zendrova::UnixSocketDiag
