#pragma once

#include "zendrova/control/StatusInfo.hpp"

#include <optional>

namespace zendrova {

/// Whether this mesh's daemon can act as a remote-desktop viewer.
struct DesktopViewerCapability {
    enum class Case {
        noStatus,        ///< no daemon status to go by
        daemonOutdated,  ///< the daemon reports no viewer support
        supported,
    };

    constexpr DesktopViewerCapability(Case known) : value(known) {}  // NOLINT: a case is a value
    explicit DesktopViewerCapability(const std::optional<StatusInfo>& status);

    /// The alternative held.
    Case value;

    /// Field-wise equality.
    bool operator==(const DesktopViewerCapability&) const = default;
};

}  // namespace zendrova
