#pragma once

// What one successful poll of a daemon saw.

#include "zendrova/control/PeerEntry.hpp"
#include "zendrova/control/StatusInfo.hpp"

#include <optional>
#include <vector>

namespace zendrova {

/// What one successful poll found.
struct PollSnapshot {
    std::optional<StatusInfo> status;  ///< the daemon's status
    /// The live roster followed by the remembered peers that are not in it.
    std::vector<PeerEntry> peers;
    bool rendezvousLive = false;  ///< whether the daemon is connected to its rendezvous

    /// The daemon is up but not connected to its rendezvous, so it may not know every peer.
    bool peerRosterIsPartial() const { return status.has_value() && !rendezvousLive; }

    /// Equality that ignores how long each daemon has been up.
    bool hasSameContent(const PollSnapshot& other) const;

    /// Field-wise equality.
    bool operator==(const PollSnapshot&) const = default;
};

}  // namespace zendrova
