/*
 * Decides whether an unresponsive daemon is due for a restart, first from its presence and process
 * age, then from the time since the last positive decision.
 */
#include "zendrova/control/WedgedDaemonRecovery.hpp"

namespace zendrova {

bool WedgedDaemonRecovery::isWedged(const DaemonPresence& presence, double childAge) {
    if (presence.is<DaemonPresence::Absent>()) {
        return childAge >= startupGrace;
    }
    const auto* failed = std::get_if<DaemonPresence::Failed>(&presence.value);
    return failed != nullptr && failed->error.is<ControlError::TimedOut>();
}

bool WedgedDaemonRecovery::shouldRestart(const DaemonPresence& presence, std::optional<double> childAge,
                                         bool relaunchPending, TimePoint now) {
    const bool wanted = childAge ? isWedged(presence, *childAge)
                                 : relaunchPending && presence.is<DaemonPresence::Absent>();
    if (!wanted) {
        return false;
    }
    if (lastAttempt && std::chrono::duration<double>(now - *lastAttempt).count() < interval) {
        return false;
    }
    // Recorded just for a positive answer, so refused calls do not push the next restart further
    // away.
    lastAttempt = now;
    return true;
}

}  // namespace zendrova
