#pragma once

#include "zendrova/control/ControlConnection.hpp"
#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/control/ControlResponse.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <memory>
#include <mutex>
#include <string_view>

namespace zendrova {

/// A long-lived connection to a daemon's control socket, for conversations in which one
/// request is answered by several lines (the invite flow).
///
/// One thread may block in readResponse while others call send, requestShutdown or close:
/// the lock serialises those three so that a write never runs on a descriptor being closed
/// and the descriptor is closed once; reading runs outside the lock so a blocked read never
/// holds it. close shuts the socket down first, so a blocked reader wakes at once, and the
/// number is given back only after that read has ended. Only one thread may read at a time.
class ControlChannel {
public:
    /// Connects with `connectTimeout` as the send and receive time-out, performs the handshake,
    /// then waits at most `idleTimeout` seconds for each read. Raises ControlError (or the JSON
    /// reader's errors for an undecodable handshake reply); nothing stays open on failure.
    static std::unique_ptr<ControlChannel> connect(std::string_view socketPath, double idleTimeout,
                                                   double connectTimeout);

    /// Raises ControlError: connectionClosed after close, or the failures of writing a line.
    void send(const ControlRequest& request);

    /// The next reply line, decoded. Raises ControlError (connectionClosed once requestShutdown
    /// or close has run, timedOut after the idle time-out) or the JSON reader's errors.
    ControlResponse readResponse();

    /// Shuts the socket down in both directions, waking a blocked reader; no-op once closed.
    void requestShutdown() noexcept;

    /// Shuts the socket down (waking a blocked reader) and closes the descriptor once; later
    /// calls do nothing.
    void close() noexcept;

    /// Closes the descriptor if close has not, so a forgotten channel leaks nothing.
    ~ControlChannel() = default;

    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

private:
    explicit ControlChannel(UniqueFd descriptor);

    std::mutex lock_;               ///< serialises send, requestShutdown and close
    ControlConnection connection_;  ///< written and closed only under lock_
};

}  // namespace zendrova
