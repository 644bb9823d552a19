/*
 * Matches a daemon's privilege and TUN mode against what an instance needs, and turns its presence
 * into one launch action without keeping state.
 */
#include "zendrova/control/DaemonLaunchPlan.hpp"

#include "zendrova/common/Overloaded.hpp"

namespace zendrova {

bool DaemonBackendRequirement::accepts(const StatusInfo& status) const {
    if (status.privileged) {
        return false;
    }
    // True when both sides agree: a userspace requirement accepts only a status whose tun is
    // false.
    return status.tun == (value_ == tun);
}

DaemonLaunchPlan DaemonLaunchPlan::decide(const DaemonPresence& presence, bool ownerBusy, bool wantsTun) {
    using P = DaemonPresence;
    return std::visit(Overloaded{
                          [&](const P::Running& running) -> DaemonLaunchPlan {
                              // Tested before the TUN mode, so a privileged daemon is kept even on
                              // a mismatch. ownerBusy matters only for failed or absent daemons.
                              if (running.status.privileged) {
                                  return keepPrivileged;
                              }
                              return running.status.tun == wantsTun ? reuse : restart;
                          },
                          [](const P::Incompatible&) -> DaemonLaunchPlan { return restart; },
                          [&](const P::Failed&) -> DaemonLaunchPlan { return ownerBusy ? waitForOwner : restart; },
                          [&](const P::Absent&) -> DaemonLaunchPlan { return ownerBusy ? waitForOwner : launch; },
                      },
                      presence.value);
}

}  // namespace zendrova
