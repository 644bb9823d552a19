/*
 * Holds a pointer position as fractions of a picture and moves it by pixel deltas divided by the
 * picture's size.
 */
#include "zendrova/desktop/DesktopRelativePointer.hpp"

#include <algorithm>
#include <cmath>

namespace zendrova {

namespace {

double unitOrCentre(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
}

}  // namespace

DesktopRelativePointer::DesktopRelativePointer(DesktopPoint position)
    : position_{unitOrCentre(position.x), unitOrCentre(position.y)} {}

DesktopPoint DesktopRelativePointer::move(double deltaX, double deltaY, DesktopSize pictureSize) {
    if (pictureSize.width > 0 && pictureSize.height > 0 && std::isfinite(deltaX) && std::isfinite(deltaY)) {
        // Overshoot is dropped: from x 0.9, 50 pixels in a 200-pixel width give 1.15, stored as 1,
        // so motion back shows at once.
        position_ = {unitOrCentre(position_.x + deltaX / pictureSize.width),
                     unitOrCentre(position_.y + deltaY / pictureSize.height)};
    }
    return position_;
}

}  // namespace zendrova
