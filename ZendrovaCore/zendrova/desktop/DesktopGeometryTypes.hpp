#pragma once

// Plain planar values for the viewer's pointer and picture computations (double precision).

namespace zendrova {

/// A point.
struct DesktopPoint {
    double x = 0;  ///< the horizontal coordinate
    double y = 0;  ///< the vertical coordinate
    /// Field-wise equality.
    bool operator==(const DesktopPoint&) const = default;
};

/// A width and a height.
struct DesktopSize {
    double width = 0;   ///< the horizontal extent
    double height = 0;  ///< the vertical extent

    /// Not-a-number counts as not positive.
    bool hasArea() const { return width > 0 && height > 0; }
    /// Field-wise equality.
    bool operator==(const DesktopSize&) const = default;
};

/// A rectangle: a corner and a size.
struct DesktopRect {
    DesktopPoint origin;  ///< the corner with the smallest coordinates
    DesktopSize size;     ///< the extent from the origin

    /// The smallest horizontal coordinate.
    double minX() const { return origin.x; }
    /// The smallest vertical coordinate.
    double minY() const { return origin.y; }
    /// The largest horizontal coordinate.
    double maxX() const { return origin.x + size.width; }
    /// The largest vertical coordinate.
    double maxY() const { return origin.y + size.height; }

    /// Field-wise equality.
    bool operator==(const DesktopRect&) const = default;
};

}  // namespace zendrova
