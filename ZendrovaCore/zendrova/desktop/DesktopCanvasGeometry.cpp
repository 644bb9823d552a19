/*
 * Fits a remote picture into a view and converts points between the two. The constructor
 * normalises its inputs, drawableSize turns the view into device pixels, contentPixelRect centres
 * the picture there, and contentRect scales that rectangle back to view points. The point
 * conversions and drawing corners build on these rectangles, which are recomputed from the three
 * stored values on each call, so no call order matters.
 */
#include "zendrova/desktop/DesktopCanvasGeometry.hpp"

#include <algorithm>
#include <cmath>

namespace zendrova {

namespace {

double positiveOr(double value, double fallback) {
    return std::isfinite(value) && value > 0 ? value : fallback;
}

DesktopSize sanitised(DesktopSize size) { return {positiveOr(size.width, 0), positiveOr(size.height, 0)}; }

// NaN would pass through std::clamp unchanged, so non-finite values become 0 before it is reached.
double unitClamped(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

// A point as fractions of the rectangle, each clamped to [0, 1]; the origin for an empty one.
DesktopPoint clampedWithin(const DesktopRect& r, DesktopPoint p) {
    if (!r.size.hasArea()) {
        return {};
    }
    return {unitClamped((p.x - r.minX()) / r.size.width), unitClamped((p.y - r.minY()) / r.size.height)};
}

// One axis of a pointer position: within a point of an edge (or half the extent, for a
// picture under two points wide) counts as the edge itself.
double pointerAxis(double value, double min, double max) {
    // For an extent from 0 to 100 the margin is 1, so 0.5 gives 0, 99 gives 1 and 50 gives 0.5.
    // Positions beyond the edges also end at 0 or 1.
    const double half = (max - min) / 2;
    const double margin = half < 1 ? half : 1;
    if (value <= min + margin) {
        return 0;
    }
    if (value >= max - margin) {
        return 1;
    }
    return (value - min) / (max - min);
}

}  // namespace

DesktopCanvasGeometry::DesktopCanvasGeometry(DesktopSize boundsSize, double backingScale, DesktopSize frameSize)
    : boundsSize_(sanitised(boundsSize)), backingScale_(positiveOr(backingScale, 1)), frameSize_(sanitised(frameSize)) {}

DesktopSize DesktopCanvasGeometry::drawableSize() const {
    const DesktopSize drawable{std::round(boundsSize_.width * backingScale_),
                               std::round(boundsSize_.height * backingScale_)};
    // Finite bounds at a finite scale can still overflow; such a drawable shows nothing.
    if (!std::isfinite(drawable.width) || !std::isfinite(drawable.height)) {
        return {};
    }
    return drawable;
}

DesktopRect DesktopCanvasGeometry::contentPixelRect() const {
    const DesktopSize drawable = drawableSize();
    const DesktopSize frame = frameSize_;
    if (!drawable.hasArea() || !frame.hasArea()) {
        return {};
    }
    // The smaller ratio keeps the whole picture visible: a 1920 x 1080 frame in a 1600 x 1200
    // drawable gives min(0.833, 1.111), hence 1600 x 900 at origin (0, 150).
    const double fit = std::min(drawable.width / frame.width, drawable.height / frame.height);
    DesktopSize fitted{std::round(fit * frame.width), std::round(fit * frame.height)};
    // Snapping a near match to the frame's own size keeps rounding from defeating the exact
    // comparison in isPixelExact.
    if (std::fabs(fitted.width - frame.width) < 1 && std::fabs(fitted.height - frame.height) < 1) {
        fitted = frame;
    }
    DesktopSize size{std::min(drawable.width, fitted.width), std::min(drawable.height, fitted.height)};
    // Stretch by less than two remote pixels rather than leave a thin border.
    if (drawable.width - size.width <= 2 * fit && drawable.height - size.height <= 2 * fit) {
        size = drawable;
    }
    const DesktopPoint origin{std::floor((drawable.width - size.width) / 2),
                              std::floor((drawable.height - size.height) / 2)};
    // An extreme aspect ratio can round one side to 0; a minimum of one pixel keeps the
    // rectangle's area, on which the later divisions depend.
    return {origin, {std::max(1.0, size.width), std::max(1.0, size.height)}};
}

bool DesktopCanvasGeometry::isPixelExact() const { return contentPixelRect().size == frameSize_; }

DesktopRect DesktopCanvasGeometry::contentRect() const {
    const DesktopSize drawable = drawableSize();
    if (!drawable.hasArea()) {
        return {};
    }
    const DesktopRect pixels = contentPixelRect();
    // Dividing by the rounded drawable, not using backingScale_, lets a picture that fills the
    // drawable fill the view as well.
    const double sx = boundsSize_.width / drawable.width;
    const double sy = boundsSize_.height / drawable.height;
    return {{pixels.origin.x * sx, pixels.origin.y * sy}, {pixels.size.width * sx, pixels.size.height * sy}};
}

std::optional<std::array<DesktopPoint, 4>> DesktopCanvasGeometry::quadCorners() const {
    const DesktopSize drawable = drawableSize();
    const DesktopRect pixels = contentPixelRect();
    if (!drawable.hasArea() || !pixels.size.hasArea()) {
        return std::nullopt;
    }
    // Pixel y grows downwards and device y upwards, hence the reversed sign: pixel (0, 0) becomes
    // (-1, 1).
    const auto corner = [&](double x, double y) {
        // Divided first: doubling a coordinate near the largest double would overflow.
        return DesktopPoint{2 * (x / drawable.width) - 1, 1 - 2 * (y / drawable.height)};
    };
    return std::array{corner(pixels.minX(), pixels.minY()), corner(pixels.maxX(), pixels.minY()),
                      corner(pixels.minX(), pixels.maxY()), corner(pixels.maxX(), pixels.maxY())};
}

DesktopPoint DesktopCanvasGeometry::normalizedClamped(DesktopPoint p) const {
    return clampedWithin(contentRect(), p);
}

std::optional<DesktopPoint> DesktopCanvasGeometry::normalized(DesktopPoint p) const {
    const DesktopRect r = contentRect();
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !r.size.hasArea() || p.x < r.minX() || p.x > r.maxX() ||
        p.y < r.minY() || p.y > r.maxY()) {
        return std::nullopt;
    }
    return clampedWithin(r, p);
}

std::optional<DesktopPoint> DesktopCanvasGeometry::normalizedPointer(DesktopPoint p) const {
    const DesktopRect r = contentRect();
    if (!r.size.hasArea() || !std::isfinite(p.x) || !std::isfinite(p.y)) {
        return std::nullopt;
    }
    return DesktopPoint{pointerAxis(p.x, r.minX(), r.maxX()), pointerAxis(p.y, r.minY(), r.maxY())};
}

DesktopPoint DesktopCanvasGeometry::canvasPoint(DesktopPoint n) const {
    const DesktopRect r = contentRect();
    return {r.minX() + r.size.width * n.x, r.minY() + r.size.height * n.y};
}

}  // namespace zendrova
