#pragma once

#include "control/ControlRequest.hpp"
#include "control/ControlResponse.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

// One daemon's control socket, asked one request at a time over a fresh connection.
struct ControlClient {
    std::string socketPath;
    double timeout = 0;  // connect, send and receive time-out of each exchange, in seconds

    // The reply to one request, and the daemon's process id as the socket reports it.
    struct Exchange {
        ControlResponse response;
        std::optional<std::int32_t> processID;
        bool operator==(const Exchange&) const = default;
    };

    // Connect, handshake, one request, one reply, close; blocks the calling thread. A daemon's
    // error reply raises ControlError daemon; every other failure is raised as it comes
    // (ControlError or the JSON reader's errors). No descriptor outlives the call.
    static Exchange exchange(std::string_view socketPath, double timeout, const ControlRequest& request);

    bool operator==(const ControlClient&) const = default;
};

}  // namespace zendrova
