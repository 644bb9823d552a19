/*
 * Copies five fields of the daemon's status into the smaller report, regrouping the two permission
 * flags as grants and changing no value.
 */
#include "zendrova/desktop/DesktopDaemonReport.hpp"

namespace zendrova {

DesktopDaemonReport DesktopDaemonReport::fromStatus(const StatusInfo& status) {
    return {
        .serving = status.desktop,
        .control = status.desktopControl,
        .grants = {.screenRecording = status.desktopScreenRecording, .accessibility = status.desktopAccessibility},
        .privileged = status.privileged,
    };
}

}  // namespace zendrova
