/*
 * Fits window content to the remote aspect ratio, for a new window and again after a resize. Sizes
 * without area give no ratio to follow, so the input size is returned unshaped.
 */
#include "zendrova/desktop/DesktopWindowSizing.hpp"

#include <cmath>

namespace zendrova {

DesktopSize DesktopWindowSizing::initialContentSize(DesktopSize remote, DesktopSize available) {
    const DesktopSize target{std::round(initialScreenFraction * available.width),
                             std::round(initialScreenFraction * available.height)};
    if (!remote.hasArea() || !target.hasArea()) {
        return target;
    }
    const double aspect = remote.width / remote.height;
    // For a 1200 by 750 target, a 16:9 remote gives 1200 by 675, while a square one is limited by
    // height to 750 by 750.
    if (target.height < target.width / aspect) {
        return {std::round(aspect * target.height), target.height};
    }
    return {target.width, std::round(target.width / aspect)};
}

DesktopSize DesktopWindowSizing::contentSize(DesktopSize remote, DesktopSize current, DesktopSize available) {
    if (!remote.hasArea() || !current.hasArea() || !available.hasArea()) {
        return current;
    }
    const double aspect = remote.width / remote.height;
    double width = current.width;
    double height = width / aspect;
    if (height > available.height) {
        width = aspect * available.height;
        height = available.height;
    }
    // Tested after the height because that step can still leave the width too large; narrowing
    // only lowers the height, so the first limit keeps holding.
    if (width > available.width) {
        width = available.width;
        height = available.width / aspect;
    }
    return {std::round(width), std::round(height)};
}

}  // namespace zendrova
