/*
 * Works out how far screen sharing is set up by comparing the permissions the application holds
 * with those the daemon reports. The constructor first finds a state for each permission, then
 * picks one summary by priority, and grantToOffer() derives the next permission from that summary
 * alone.
 */
#include "zendrova/desktop/DesktopSetup.hpp"

namespace zendrova {

namespace {

// What the daemon holds decides once it serves; until then only the application's grant counts.
DesktopGrantState grantState(bool appHolds, bool daemonDecides, bool daemonHolds) {
    // With a deciding daemon, its own grant is enough even if the application lacks one; a grant
    // held only by the application gives needsRestart.
    if (daemonDecides) {
        if (daemonHolds) {
            return DesktopGrantState::granted;
        }
        return appHolds ? DesktopGrantState::needsRestart : DesktopGrantState::missing;
    }
    return appHolds ? DesktopGrantState::granted : DesktopGrantState::missing;
}

}  // namespace

DesktopSetup::DesktopSetup(const PeerSettings& settings, DesktopGrants appGrants,
                           const std::optional<DesktopDaemonReport>& daemon) {
    // True only when a report exists, so the && expressions below never read the grants of an
    // absent daemon.
    const bool serving = daemon && daemon->serving;
    screenRecording = grantState(appGrants.screenRecording, serving, serving && daemon->grants.screenRecording);
    // The screen recording state is already set at this point, but accessibility stays absent.
    if (settings.desktopAccess == AccessLevel::off) {
        summary = DesktopSummary::off;
        return;
    }
    // Accessibility is judged by the daemon only if it also offers control; otherwise the
    // application's grant counts.
    const bool controlling = serving && daemon->control;
    const auto access = grantState(appGrants.accessibility, controlling, controlling && daemon->grants.accessibility);
    accessibility = access;

    // The first match wins: a missing screen recording grant hides a missing accessibility grant,
    // as nothing can be viewed without it.
    if (daemon && daemon->privileged) {
        summary = DesktopSummary::rootDaemon;
    } else if (screenRecording == DesktopGrantState::needsRestart) {
        summary = DesktopSummary::restartRequired;
    } else if (screenRecording == DesktopGrantState::missing) {
        summary = DesktopSummary::screenRecordingMissing;
    } else if (access == DesktopGrantState::missing) {
        summary = DesktopSummary::viewOnly;
    } else if (access == DesktopGrantState::needsRestart) {
        summary = DesktopSummary::restartRequired;
    } else if (!serving || daemon->control) {
        // Testing !serving first matters because daemon may be absent here; with both grants held
        // and no daemon the result is ready.
        summary = DesktopSummary::ready;
    } else {
        summary = DesktopSummary::restartRequired;  // serving without control: started before the grant
    }
}

std::optional<DesktopGrant> DesktopSetup::grantToOffer() const {
    switch (summary) {
    case DesktopSummary::rootDaemon:
    case DesktopSummary::screenRecordingMissing:
    case DesktopSummary::restartRequired:
        return DesktopGrant::screenRecording;
    case DesktopSummary::viewOnly:
        return DesktopGrant::accessibility;
    case DesktopSummary::off:
    case DesktopSummary::ready:
        break;
    }
    return std::nullopt;
}

}  // namespace zendrova
