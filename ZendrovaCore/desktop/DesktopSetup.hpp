#pragma once

#include "configuration/PeerSettings.hpp"
#include "desktop/DesktopDaemonReport.hpp"
#include "desktop/DesktopGrants.hpp"
#include "desktop/DesktopSummary.hpp"

#include <optional>

namespace zendrova {

// Where sharing this machine's screen stands: a state per permission, a summary, the permission
// to offer next and whether a restart of the sharing daemon would help. The permissions count
// only once the daemon, the process that shares, holds them.
struct DesktopSetup {
    // `daemon` is absent when no daemon runs for the instance.
    DesktopSetup(const PeerSettings& settings, DesktopGrants appGrants, const std::optional<DesktopDaemonReport>& daemon);

    DesktopGrantState screenRecording;
    std::optional<DesktopGrantState> accessibility;  // absent while sharing is off
    DesktopSummary summary;

    std::optional<DesktopGrant> grantToOffer() const;
    bool restartApplies() const { return summary == DesktopSummary::restartRequired; }

    bool operator==(const DesktopSetup&) const = default;
};

}  // namespace zendrova
