#pragma once

#include "zendrova/desktop/DesktopClientRecord.hpp"
#include "zendrova/desktop/DesktopGeometryTypes.hpp"

#include <cstdint>
#include <optional>

namespace zendrova {

/// The viewport a full-screen viewer announces to the host: a size the host can render at,
/// never more than 3,840 pixels on a side.
struct FullScreenViewport {
    std::uint16_t widthPoints = 0;   ///< the width in points
    std::uint16_t heightPoints = 0;  ///< the height in points
    std::uint16_t scaleX100 = 0;     ///< pixels per point times 100: 100 or 200

    /// The screen's size in points below `topInset` (the menu bar or notch area), at the screen's
    /// backing scale. Absent for unusable inputs.
    static std::optional<FullScreenViewport> resolve(DesktopSize screen, double topInset, double backingScale);

    /// The matching `setViewport` record.
    DesktopClientRecord::SetViewport record() const { return {widthPoints, heightPoints, scaleX100}; }

    /// Field-wise equality.
    bool operator==(const FullScreenViewport&) const = default;
};

}  // namespace zendrova
