#pragma once

// The client side of a daemon's control socket: connecting, writing one request line and
// the protocol handshake that opens every connection. ControlConnection speaks through these
// routines for every client of the socket.

#include "zendrova/control/LineReader.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zendrova {

/// The line protocol of a daemon's control socket: the handshake, and lines in and out.
struct ControlSocket {
    /// The only daemon protocol version this client speaks.
    static constexpr std::uint32_t meshProtocolVersion = 5;
    /// The longest socket path in UTF-8 bytes: sun_path less its terminating NUL on the
    /// platform the daemon protocol was defined on (Linux would allow 107).
    static constexpr std::size_t maxSocketPathBytes = 103;

    /// A connected stream socket with send and receive time-outs of `timeout` seconds.
    /// Raises ControlError: notResponding when nothing listens at the path (refused or
    /// missing), transport "socket: …", "socket path too long" or "connect: …", timedOut
    /// never. A timeout that is negative, not finite or beyond 64-bit seconds is a caller
    /// error (std::invalid_argument).
    static UniqueFd connect(std::string_view path, double timeout);

    /// Writes the line and one newline, all of it. Raises ControlError timedOut when the send
    /// time-out expires, transport "write: …" otherwise.
    static void writeLine(int descriptor, std::string_view line);

    /// Sets the receive time-out alone, with the conversion `connect` uses.
    static void setReceiveTimeout(int descriptor, double timeout);
    /// And the send time-out alone, likewise.
    static void setSendTimeout(int descriptor, double timeout);

    /// The hello request and its reply: raises ControlError malformedResponse when the reply
    /// is not a hello, protocolMismatch when its version is not meshProtocolVersion.
    static void handshake(LineReader& reader);

    /// The process id of the socket's peer, as the kernel recorded it at connect.
    static std::optional<std::int32_t> peerProcessID(int descriptor);
};

}  // namespace zendrova
