#pragma once

#include "zendrova/desktop/DesktopGeometryTypes.hpp"

namespace zendrova {

/// Window content sizes that keep the remote screen's aspect ratio.
struct DesktopWindowSizing {
    /// The share of the available width and height a new window starts from.
    static constexpr double initialScreenFraction = 0.75;

    /// Three quarters of the available area, shrunk on one side to the remote aspect.
    static DesktopSize initialContentSize(DesktopSize remote, DesktopSize available);
    /// The user's new width kept, the height following the remote aspect, both within `available`.
    static DesktopSize contentSize(DesktopSize remote, DesktopSize current, DesktopSize available);
};

}  // namespace zendrova
