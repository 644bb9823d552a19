#pragma once

// Plain planar values for the viewer's pointer and picture computations (double precision).

namespace zendrova {

struct DesktopPoint {
    double x = 0;
    double y = 0;
    /// Field-wise equality.
    bool operator==(const DesktopPoint&) const = default;
};

struct DesktopSize {
    double width = 0;
    double height = 0;

    /// Not-a-number counts as not positive.
    bool hasArea() const { return width > 0 && height > 0; }
    /// Field-wise equality.
    bool operator==(const DesktopSize&) const = default;
};

struct DesktopRect {
    DesktopPoint origin;
    DesktopSize size;

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }

    /// Field-wise equality.
    bool operator==(const DesktopRect&) const = default;
};

}  // namespace zendrova
