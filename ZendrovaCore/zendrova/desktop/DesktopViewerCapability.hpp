#pragma once

#include "zendrova/control/StatusInfo.hpp"

#include <optional>

namespace zendrova {

/// Whether this mesh's daemon can act as a remote-desktop viewer.
struct DesktopViewerCapability {
    /// The ways the capability can stand.
    enum class Case {
        noStatus,        ///< no daemon status to go by
        daemonOutdated,  ///< the daemon reports no viewer support
        supported,       ///< the daemon can view
    };

    /// The capability `known`.
    constexpr DesktopViewerCapability(Case known) : value(known) {}  // NOLINT: a case is a value
    /// The capability the daemon's status shows; noStatus when there is none.
    explicit DesktopViewerCapability(const std::optional<StatusInfo>& status);

    /// The alternative held.
    Case value;

    /// Field-wise equality.
    bool operator==(const DesktopViewerCapability&) const = default;
};

}  // namespace zendrova
