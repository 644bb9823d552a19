#pragma once


#include <optional>
#include <string>
#include <vector>

namespace zendrova {

/// A move of the mesh to another rendezvous service that the daemon has under way.
struct RendezvousMove {
    std::string entry;
    std::vector<std::string> endpoints;
    std::string state;
    std::optional<std::string> detail;

    /// Field-wise equality.
    bool operator==(const RendezvousMove&) const = default;
};

/// What the daemon found when it tried a rendezvous service.
struct RendezvousCheck {
    bool reachable = false;
    bool login = false;
    bool uploaded = false;
    std::vector<std::string> warnings;

    /// Field-wise equality.
    bool operator==(const RendezvousCheck&) const = default;
};

}  // namespace zendrova
