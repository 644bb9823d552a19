#pragma once

#include "zendrova/control/ControlResponse.hpp"
#include "zendrova/control/LineReader.hpp"
#include "zendrova/platform/SharedSocket.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// A connection to a daemon's control socket in its line phase: the handshake, request lines
/// written and reply lines read. The one-shot exchange, the long-lived channel and the desktop
/// socket's opening all speak through it.
///
/// Threads: one thread at a time reads (handshake, readLine, readResponse, takeUnread); one other
/// thread may write at the same time, but writers are not serialised against each other (the
/// owner does that). shutdown and close may come from any thread at any moment: close shuts the
/// socket down at once, so a blocked read or write wakes, and the number is given back only once
/// that call has ended; every read or write that starts after close fails with connectionClosed.
class ControlConnection {
public:
    /// Takes over a connected control socket.
    explicit ControlConnection(UniqueFd descriptor);
    ControlConnection(const ControlConnection&) = delete;
    ControlConnection& operator=(const ControlConnection&) = delete;

    /// The hello request and its reply. Raises ControlError: malformedResponse when the reply is
    /// not a hello, protocolMismatch when its version is not the one this client speaks, or the
    /// failures of writeLine and readLine.
    void handshake();

    /// Writes the line and one newline. Raises ControlError: connectionClosed after close,
    /// timedOut when the send time-out expires, transport "write: …".
    void writeLine(std::string_view line);

    /// The next line, without its newline, with LineReader's limit and errors; connectionClosed
    /// after close.
    std::string readLine();

    /// The next line decoded; raises as readLine, or the JSON reader's errors.
    ControlResponse readResponse();

    /// The bytes received beyond the last line returned; the reader keeps none of them.
    std::string takeUnread();

    /// The descriptor held open for one use beyond lines (socket options, record mode), or
    /// nothing once closed. Must not outlive this object.
    std::optional<SharedSocket::Use> use() { return socket_.use(); }

    /// Shuts the socket down in both directions; false (and nothing done) once closed.
    bool shutdown() noexcept { return socket_.shutdown(); }

    /// Shuts the socket down and releases the descriptor once no use is in progress; later calls
    /// do nothing. The destructor does the same.
    void close() noexcept { socket_.close(); }

private:
    SharedSocket socket_;
    LineReader reader_;  ///< used by the reading thread only
};

}  // namespace zendrova
