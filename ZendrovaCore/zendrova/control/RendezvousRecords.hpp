#pragma once


#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// A move of the mesh to another rendezvous service that the daemon has under way.
struct RendezvousMove {
    /// The rendezvous entry being moved, as the daemon names it; empty when not given.
    std::string entry;
    std::vector<std::string> endpoints;  ///< the endpoints of the service moved to
    std::string state;  ///< how far the move has come, in the daemon's words; empty when not given
    std::optional<std::string> detail;  ///< more about the state, when the daemon gives any

    /// Field-wise equality.
    bool operator==(const RendezvousMove&) const = default;
};

/// What the daemon found when it tried a rendezvous service.
struct RendezvousCheck {
    bool reachable = false;  ///< whether the service answered
    bool login = false;  ///< whether logging in to the service succeeded
    bool uploaded = false;  ///< whether this peer's record reached the service
    std::vector<std::string> warnings;  ///< problems the daemon noticed, for display

    /// Field-wise equality.
    bool operator==(const RendezvousCheck&) const = default;
};

}  // namespace zendrova
