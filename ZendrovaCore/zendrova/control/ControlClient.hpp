#pragma once

#include "zendrova/configuration/MeshPaths.hpp"
#include "zendrova/control/ControlQuerying.hpp"
#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/control/ControlResponse.hpp"
#include "zendrova/control/DaemonPresence.hpp"

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// One daemon's control socket, asked one request at a time over a fresh connection.
/// Copies are independent: each call opens its own connection on its own thread.
class ControlClient : public ControlQuerying {
public:
    /// The reply to one request, and the daemon's process id as the socket reports it.
    struct Exchange {
        ControlResponse response;  ///< the daemon's reply
        std::optional<std::int32_t> processID;  ///< the daemon's process id, when the socket reports it
        /// Field-wise equality.
        bool operator==(const Exchange&) const = default;
    };

    /// The control socket at `socketPath`, with `timeout` for each step of an exchange.
    ControlClient(std::string socketPath, std::chrono::milliseconds timeout);
    /// The control socket of `instance` under `paths`.
    ControlClient(const MeshPaths& paths, std::string_view instance, std::chrono::milliseconds timeout);

    std::string socketPath;  ///< the control socket's path
    std::chrono::milliseconds timeout{0};  ///< connect, send and receive time-out of each exchange

    /// Connect, handshake, one request, one reply, close; blocks the calling thread. A daemon's
    /// error reply raises ControlError daemon; every other failure is raised as it comes
    /// (ControlError or the JSON reader's errors). No descriptor outlives the call. A negative
    /// timeout is a caller error (std::invalid_argument).
    static Exchange exchange(std::string_view socketPath, std::chrono::milliseconds timeout,
                             const ControlRequest& request);

    /// The exchange on a thread of its own, resuming the caller on its executor with the reply
    /// (the process id is dropped) or the exchange's failure, unchanged.
    asio::awaitable<ControlResponse> query(ControlRequest request) const override;

    /// Asks for the daemon's status and says what it found; never raises.
    asio::awaitable<DaemonPresence> probe() const;
};

}  // namespace zendrova
