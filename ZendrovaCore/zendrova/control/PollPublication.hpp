#pragma once

// Whether a new health value differs enough from the last one to be shown to observers: a
// healthy poll that only advanced the daemon's uptime is not worth publishing.

#include "zendrova/control/DaemonHealth.hpp"

#include <optional>

namespace zendrova {

/// Decides which polls' health reaches the interface, so that it redraws only on a change.
struct PollPublication {
    /// The last health offered, published or not.
    std::optional<DaemonHealth> previous;

    /// True for the first health, a change of case or failure message, a daemon restart
    /// (uptime going back) and any change of status other than uptime, of roster or of the
    /// rendezvous flag. Always records `health` as `previous`.
    bool shouldPublish(const DaemonHealth& health);

    /// Field-wise equality.
    bool operator==(const PollPublication&) const = default;
};

}  // namespace zendrova
