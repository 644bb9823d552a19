// Internal to the library: not installed.
#pragma once

#include <sys/types.h>

#include "zendrova/platform/SystemResult.hpp"

namespace zendrova::UnixSocketDiag {

// The inode of the socket at the other end of a connected Unix-domain socket, asked of the
// kernel's socket diagnostics (NETLINK_SOCK_DIAG, UNIX_DIAG_PEER) by the inode of this end.
// Fails with the reason: ENOENT for no such socket, EPROTONOSUPPORT or EINVAL where the kernel
// has no unix_diag, ENOTCONN when the other end has been closed.
SystemResult<ino_t> peerInode(ino_t socketInode);

}  // namespace zendrova::UnixSocketDiag
