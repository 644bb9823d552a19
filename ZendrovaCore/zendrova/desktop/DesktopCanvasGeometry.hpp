#pragma once

#include "zendrova/desktop/DesktopGeometryTypes.hpp"

#include <array>
#include <optional>

namespace zendrova {

/// Where the remote picture lands inside the viewer's view, and how view points map to the
/// normalised coordinates the pointer, button, scroll and gesture records carry.
class DesktopCanvasGeometry {
public:
    /// A width or height that is not finite and positive becomes 0; so does a non-finite or
    /// non-positive backing scale become 1.
    DesktopCanvasGeometry(DesktopSize boundsSize, double backingScale, DesktopSize frameSize);

    /// The view's size in points.
    DesktopSize boundsSize() const { return boundsSize_; }
    /// Device pixels per view point.
    double backingScale() const { return backingScale_; }
    /// The remote picture's size in pixels.
    DesktopSize frameSize() const { return frameSize_; }

    /// The view in device pixels.
    DesktopSize drawableSize() const;
    /// The picture's rectangle inside the drawable, in device pixels.
    DesktopRect contentPixelRect() const;
    /// Whether every remote pixel lands on exactly one device pixel.
    bool isPixelExact() const;
    /// The picture's rectangle in view points.
    DesktopRect contentRect() const;
    /// The picture's corners in normalised device coordinates: top left, top right, bottom left,
    /// bottom right. Absent when there is nothing to draw.
    std::optional<std::array<DesktopPoint, 4>> quadCorners() const;

    /// The view point as picture coordinates in 0...1; absent outside the picture.
    std::optional<DesktopPoint> normalized(DesktopPoint fromCanvas) const;
    /// Like `normalized`, but a point outside the picture is clamped to its edge.
    DesktopPoint normalizedClamped(DesktopPoint fromCanvas) const;
    /// For pointer records: the last point inside each edge reaches exactly 0 or 1.
    std::optional<DesktopPoint> normalizedPointer(DesktopPoint fromCanvas) const;
    /// The view point of picture coordinates.
    DesktopPoint canvasPoint(DesktopPoint fromNormalized) const;

private:
    DesktopSize boundsSize_;
    double backingScale_;
    DesktopSize frameSize_;
};

}  // namespace zendrova
