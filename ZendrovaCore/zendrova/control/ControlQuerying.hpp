#pragma once

#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/control/ControlResponse.hpp"

#include <asio/awaitable.hpp>

namespace zendrova {

/// Whatever answers one control request with one reply, asynchronously: a daemon's
/// ControlClient, or a stand-in in tests of the code that polls daemons.
class ControlQuerying {
public:
    virtual ~ControlQuerying() = default;

    /// Raises ControlError or the JSON reader's errors.
    virtual asio::awaitable<ControlResponse> query(ControlRequest request) const = 0;

protected:
    ControlQuerying() = default;
    /// Copies nothing of its own.
    ControlQuerying(const ControlQuerying&) = default;
    /// Copies nothing of its own.
    ControlQuerying& operator=(const ControlQuerying&) = default;
};

}  // namespace zendrova
