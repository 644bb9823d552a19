#pragma once

#include "zendrova/control/StatusInfo.hpp"
#include "zendrova/desktop/DesktopGrants.hpp"

namespace zendrova {

/// What the running daemon says about its screen sharing.
struct DesktopDaemonReport {
    bool serving = false;  ///< it shares the screen
    bool control = false;  ///< it takes input from viewers
    DesktopGrants grants;  ///< the permissions the daemon process itself holds
    bool privileged = false;  ///< the daemon runs as the superuser

    /// The report carried by the daemon's status.
    static DesktopDaemonReport fromStatus(const StatusInfo& status);

    /// Field-wise equality.
    bool operator==(const DesktopDaemonReport&) const = default;
};

}  // namespace zendrova
