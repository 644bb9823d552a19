#pragma once

#include "zendrova/desktop/DesktopGeometryTypes.hpp"

namespace zendrova {

/// A pointer position in normalised picture coordinates moved by relative motion, for a
/// captured pointer that has no position over the view.
class DesktopRelativePointer {
public:
    /// Each coordinate is clamped into 0...1; a non-finite one becomes 0.5.
    explicit DesktopRelativePointer(DesktopPoint position);

    /// Moves by (deltaX, deltaY) picture pixels of a picture of `pictureSize`; a zero-sized
    /// picture or non-finite deltas leave the position as it is.
    DesktopPoint move(double deltaX, double deltaY, DesktopSize pictureSize);

    /// The position, each coordinate in 0...1.
    DesktopPoint position() const { return position_; }

private:
    DesktopPoint position_;
};

}  // namespace zendrova
