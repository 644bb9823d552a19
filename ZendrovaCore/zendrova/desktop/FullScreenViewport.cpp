/*
 * Works out the size and scale percentage to announce for a full-screen view. The screen area
 * below the top inset is floored and shrunk to the largest stream edge, and scale 200 is kept only
 * if the doubled longest side still fits.
 */
#include "zendrova/desktop/FullScreenViewport.hpp"

#include <algorithm>
#include <cmath>

namespace zendrova {

namespace {

constexpr double maxPixelEdge = DesktopWire::StreamLimits::edge.upperBound;

double evenBelow(double value) { return 2 * std::floor(value / 2); }

}  // namespace

std::optional<FullScreenViewport> FullScreenViewport::resolve(DesktopSize screen, double topInset,
                                                              double backingScale) {
    if (!std::isfinite(screen.width) || !std::isfinite(screen.height) || !std::isfinite(topInset) ||
        !(screen.width > 0 && screen.height > 0 && topInset >= 0 && std::isfinite(backingScale) &&
          backingScale > 0)) {
        return std::nullopt;
    }
    const double width = std::floor(screen.width);
    const double height = std::floor(screen.height - topInset);
    if (!(width > 0 && height > 0)) {
        return std::nullopt;
    }
    const double longest = std::max(width, height);
    // Only two scales exist: a factor of 1.5 counts as 100, and 3 counts as 200.
    const double scale = backingScale >= 2 ? 200 : 100;
    const double pixelLongest = scale * longest / 100;
    // A 5120 by 1440 screen shrinks by 0.75 to 3840 by 1080; smaller screens are never enlarged.
    const double shrink = std::min(maxPixelEdge / longest, 1.0);
    const DesktopSize shrunk{std::floor(shrink * width), std::floor(shrink * height)};
    const DesktopSize even{evenBelow(shrunk.width), evenBelow(shrunk.height)};

    // Too many pixels at the screen's own scale: announce it at scale 1 instead.
    const bool retina = pixelLongest <= maxPixelEdge && scale == 200;
    // An odd side may stay at 200, where doubling makes it even; at 100 it is rounded down, 1117
    // to 1116.
    const DesktopSize chosen = retina ? shrunk : even;
    // Rounding can use up a side: 1 becomes 0 at scale 100.
    if (!(chosen.width > 0 && chosen.height > 0)) {
        return std::nullopt;
    }
    return FullScreenViewport{static_cast<std::uint16_t>(chosen.width), static_cast<std::uint16_t>(chosen.height),
                              static_cast<std::uint16_t>(retina ? 200 : 100)};
}

}  // namespace zendrova
