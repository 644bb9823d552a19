// Internal to the library: not installed.
#pragma once

#include "zendrova/platform/SystemResult.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zendrova {

// One message of a Unix-domain SOCK_SEQPACKET socket with the descriptors that came with it.
struct Datagram {
    std::vector<std::uint8_t> bytes;
    std::vector<UniqueFd> descriptors;
    // The message was longer than the buffer; `bytes` holds only its beginning.
    bool truncated = false;
};

namespace Seqpacket {

// The largest message either side sends or reads whole.
inline constexpr std::size_t maximumMessageSize = 64 * 1024;

// Binds and listens on `name` inside the open directory `directory` (a stale socket there is
// replaced); the socket node gets `mode` at bind, through the process-wide umask, so call it
// while no other thread creates files. Throws std::system_error.
UniqueFd listenIn(int directory, const std::string& name, mode_t mode);

// The same for a path: opens its directory and listens in it.
UniqueFd listen(const std::filesystem::path& path, mode_t mode);

// Throws std::system_error (ENOENT, ECONNREFUSED, ...).
UniqueFd connect(const std::filesystem::path& path);

// Accepts one connection (close-on-exec), or fails with accept4's errno.
SystemResult<UniqueFd> accept(int listener);

// Reads one message of at most `capacity` bytes; received descriptors are close-on-exec.
// Nothing when the peer has hung up or the socket failed.
std::optional<Datagram> receive(int socket, std::size_t capacity = maximumMessageSize);

// Sends one message, with `descriptor` as SCM_RIGHTS when it is >= 0. Never raises SIGPIPE.
// True once the kernel has taken the message.
bool send(int socket, std::span<const std::uint8_t> bytes, int descriptor = -1);

// A connected pair, for tests and in-process peers.
std::pair<UniqueFd, UniqueFd> pair();

}  // namespace Seqpacket
}  // namespace zendrova
