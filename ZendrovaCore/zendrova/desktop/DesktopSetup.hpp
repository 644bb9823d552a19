#pragma once

#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/desktop/DesktopDaemonReport.hpp"
#include "zendrova/desktop/DesktopGrants.hpp"
#include "zendrova/desktop/DesktopSummary.hpp"

#include <optional>

namespace zendrova {

/// Where sharing this machine's screen stands: a state per permission, a summary, the permission
/// to offer next and whether a restart of the sharing daemon would help. The permissions count
/// only once the daemon, the process that shares, holds them.
struct DesktopSetup {
    /// `daemon` is absent when no daemon runs for the instance.
    DesktopSetup(const PeerSettings& settings, DesktopGrants appGrants, const std::optional<DesktopDaemonReport>& daemon);

    DesktopGrantState screenRecording;               ///< where Screen Recording stands
    std::optional<DesktopGrantState> accessibility;  ///< absent while sharing is off
    DesktopSummary summary;                          ///< the state as a whole

    /// The permission to ask the user for next; absent when sharing is off or ready.
    std::optional<DesktopGrant> grantToOffer() const;
    /// Whether restarting the daemon would let it hold what the application was granted.
    bool restartApplies() const { return summary == DesktopSummary::restartRequired; }

    /// Field-wise equality.
    bool operator==(const DesktopSetup&) const = default;
};

}  // namespace zendrova
