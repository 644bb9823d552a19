/*
 * Derives viewer support from the daemon's status, keeping a missing status distinct from missing
 * support.
 */
#include "zendrova/desktop/DesktopViewerCapability.hpp"

namespace zendrova {

DesktopViewerCapability::DesktopViewerCapability(const std::optional<StatusInfo>& status)
    : value(!status ? Case::noStatus : status->desktopViewer ? Case::supported : Case::daemonOutdated) {}

}  // namespace zendrova
