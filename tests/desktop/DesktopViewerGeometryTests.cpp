/*
 * Checks the arithmetic that places a remote picture in a local view, sizes the window around it
 * and picks a full-screen viewport for the host. The canvas geometry takes view bounds in points,
 * a backing scale and a frame size in pixels; the content rectangle it derives is the basis for
 * the quad corners and for converting pointer positions to the 0 to 1 range. Window sizing and
 * viewport selection are independent calculations. Throughout, zero, negative, NaN, infinite and
 * overflowing inputs must lead to defined results such as an empty rectangle, an unchanged size or
 * no value.
 */
#include "zendrova/desktop/DesktopCanvasGeometry.hpp"
#include "zendrova/desktop/DesktopClientRecordEncoder.hpp"
#include "zendrova/desktop/DesktopWindowSizing.hpp"
#include "zendrova/desktop/FullScreenViewport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zendrova {

// GoogleTest finds these printers by argument-dependent lookup, which ignores the unnamed
// namespace below. They therefore sit directly in zendrova, so that failures show readable values.
std::ostream& operator<<(std::ostream& out, const DesktopPoint& p) { return out << "(" << p.x << ", " << p.y << ")"; }
std::ostream& operator<<(std::ostream& out, const DesktopSize& s) { return out << s.width << " x " << s.height; }
std::ostream& operator<<(std::ostream& out, const DesktopRect& r) { return out << r.origin << " " << r.size; }
std::ostream& operator<<(std::ostream& out, const FullScreenViewport& v) {
    return out << v.widthPoints << " x " << v.heightPoints << " @" << v.scaleX100;
}

namespace {

// NaN compares unequal even to itself, so it serves only as an input here; an expected value
// containing it could never match.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(DesktopCanvasGeometry, PlacesThePictureInTheDrawable) {
    struct Case {
        std::string name;
        DesktopSize bounds;
        double scale;
        DesktopSize frame;
        DesktopRect pixels;
        bool pixelExact;
        DesktopRect points;
    };
    // For the odd border, 1920 x 1080 fits 1000 pixels of width at a height of 562.5, rounded to
    // 563; the 437 rows left over split into 218 above and 219 below. In the scaled-up row the
    // drawable is 1200 x 1000 pixels, the picture 1200 x 600 at y 200, and dividing by the scale
    // of 2 gives y 100 in points. A single spare pixel is covered by stretching instead of leaving
    // a border on one side.
    const std::vector<Case> cases{
        {"retina, pixel exact", {1000, 500}, 2, {2000, 1000}, {{0, 0}, {2000, 1000}}, true, {{0, 0}, {1000, 500}}},
        {"one pixel too wide: stretched", {1001, 500}, 1, {1000, 500}, {{0, 0}, {1001, 500}}, false,
         {{0, 0}, {1001, 500}}},
        {"wide drawable: pillarboxed", {1200, 500}, 1, {1000, 500}, {{100, 0}, {1000, 500}}, true,
         {{100, 0}, {1000, 500}}},
        {"letterboxed with an odd border", {1000, 1000}, 1, {1920, 1080}, {{0, 218}, {1000, 563}}, false,
         {{0, 218}, {1000, 563}}},
        {"scaled up, letterboxed in points", {600, 500}, 2, {1000, 500}, {{0, 200}, {1200, 600}}, false,
         {{0, 100}, {600, 300}}},
        {"no frame yet", {800, 600}, 1, {0, 0}, {}, true, {}},
        {"no view", {0, 600}, 1, {800, 600}, {}, false, {}},
        {"sanitised inputs", {nan, 600}, -1, {inf, 600}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopCanvasGeometry geometry(c.bounds, c.scale, c.frame);
        EXPECT_EQ(geometry.contentPixelRect(), c.pixels);
        // Pixel exact means the content has the frame's own size. That also holds for a 0 x 0
        // frame with empty content, but not for an 800 x 600 frame in a view without width.
        EXPECT_EQ(geometry.isPixelExact(), c.pixelExact);
        EXPECT_EQ(geometry.contentRect(), c.points);
    }

    // Each component is cleaned on its own: a NaN, infinite or negative length becomes 0 and an
    // unusable scale becomes 1, while the valid height of 3 is kept.
    const DesktopCanvasGeometry sanitised({nan, -5}, nan, {inf, 3});
    EXPECT_EQ(sanitised.boundsSize(), (DesktopSize{0, 0}));
    EXPECT_EQ(sanitised.backingScale(), 1);
    EXPECT_EQ(sanitised.frameSize(), (DesktopSize{0, 3}));
    // Drawable sides are rounded to whole pixels: 100.25 points at scale 2 are 200.5 pixels, which
    // becomes 201.
    EXPECT_EQ(DesktopCanvasGeometry({100.25, 50.5}, 2, {1, 1}).drawableSize(), (DesktopSize{201, 101}));
}

TEST(DesktopCanvasGeometry, QuadCornersInDeviceCoordinates) {
    const DesktopCanvasGeometry geometry({600, 500}, 2, {1000, 500});
    const auto corners = geometry.quadCorners();
    ASSERT_TRUE(corners.has_value());
    // The corners run top left, top right, bottom left, bottom right, with y pointing up from -1
    // to 1. The picture covers rows 200 to 800 of 1000, so its top is 1 - 2 * 200 / 1000 = 0.6 and
    // its bottom is -0.6.
    const std::array<DesktopPoint, 4> expected{{{-1, 0.6}, {1, 0.6}, {-1, -0.6}, {1, -0.6}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ((*corners)[i].x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ((*corners)[i].y, expected[i].y) << i;
    }

    EXPECT_EQ(DesktopCanvasGeometry({1000, 500}, 2, {2000, 1000}).quadCorners(),
              (std::array<DesktopPoint, 4>{{{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}}));
    // Without a frame or without a view there is nothing to draw, and that is reported as no
    // corners rather than as a quad of zero size.
    EXPECT_EQ(DesktopCanvasGeometry({600, 500}, 2, {0, 500}).quadCorners(), std::nullopt);
    EXPECT_EQ(DesktopCanvasGeometry({0, 500}, 2, {1000, 500}).quadCorners(), std::nullopt);
}

// Finite inputs whose drawable overflows show nothing; huge finite ones still give finite corners.
TEST(DesktopCanvasGeometry, DrawableBeyondDoublesIsEmpty) {
    constexpr double largest = std::numeric_limits<double>::max();
    struct Case {
        const char* name;
        DesktopSize bounds;
        double scale;
        DesktopSize frame;
        bool empty;
    };
    // In the second row only the width overflows, since 500 * 1e200 is still finite, yet the whole
    // drawable must become 0 x 0. The last two rows are at the limit without crossing it; doubling
    // such a length in between would already give infinity.
    const Case cases[] = {
        {"both sides overflow", {1e200, 1e200}, 1e200, {1920, 1080}, true},
        {"one side overflows", {1e200, 500}, 1e200, {1920, 1080}, true},
        {"scaled past the largest double", {largest, largest}, 1.5, {1920, 1080}, true},
        {"largest drawable that fits", {largest, largest}, 1, {1920, 1080}, false},
        {"largest frame", {1000, 500}, 2, {largest, largest}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DesktopCanvasGeometry geometry(c.bounds, c.scale, c.frame);
        const auto corners = geometry.quadCorners();
        EXPECT_EQ(corners.has_value(), !c.empty);
        if (corners) {
            for (const auto& corner : *corners) {
                EXPECT_TRUE(std::isfinite(corner.x) && std::isfinite(corner.y)) << corner;
            }
        }
        if (c.empty) {
            // An overflowing drawable must behave just like a missing view in every query, so no
            // caller receives an infinite size or a NaN position.
            EXPECT_EQ(geometry.drawableSize(), (DesktopSize{0, 0}));
            EXPECT_EQ(geometry.contentPixelRect(), DesktopRect{});
            EXPECT_EQ(geometry.contentRect(), DesktopRect{});
            EXPECT_EQ(geometry.normalizedPointer({1, 1}), std::nullopt);
            EXPECT_EQ(geometry.normalizedClamped({1, 1}), (DesktopPoint{0, 0}));
        }
    }
}

TEST(DesktopCanvasGeometry, NormalisesViewPoints) {
    // Content rect in points: origin (0, 100), size 600 x 300.
    const DesktopCanvasGeometry geometry({600, 500}, 2, {1000, 500});
    struct Case {
        DesktopPoint view;
        std::optional<DesktopPoint> normalized;
        DesktopPoint clamped;
    };
    // The edges belong to the picture: (0, 100) and (600, 400) map to exactly 0 and 1. One point
    // above, at y 99, normalized() gives no value while the clamped form moves to the edge. A NaN
    // coordinate clamps to 0 without disturbing the other one, where (250 - 100) / 300 is 0.5.
    const std::vector<Case> cases{
        {{300, 250}, DesktopPoint{0.5, 0.5}, {0.5, 0.5}},
        {{0, 100}, DesktopPoint{0, 0}, {0, 0}},
        {{600, 400}, DesktopPoint{1, 1}, {1, 1}},
        {{300, 99}, std::nullopt, {0.5, 0}},
        {{601, 250}, std::nullopt, {1, 0.5}},
        {{nan, 250}, std::nullopt, {0, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.view));
        EXPECT_EQ(geometry.normalized(c.view), c.normalized);
        EXPECT_EQ(geometry.normalizedClamped(c.view), c.clamped);
    }
    // canvasPoint goes the other way, from the 0 to 1 range back to view points, with y pointing
    // down: (1, 0) is the top right corner of the content at (600, 100).
    EXPECT_EQ(geometry.canvasPoint({0.5, 0.5}), (DesktopPoint{300, 250}));
    EXPECT_EQ(geometry.canvasPoint({1, 0}), (DesktopPoint{600, 100}));

    const DesktopCanvasGeometry empty({0, 0}, 1, {100, 100});
    EXPECT_EQ(empty.normalized({0, 0}), std::nullopt);
    EXPECT_EQ(empty.normalizedClamped({5, 5}), (DesktopPoint{0, 0}));
    EXPECT_EQ(empty.normalizedPointer({0, 0}), std::nullopt);
}

TEST(DesktopCanvasGeometry, PointerPositionsReachTheRemoteEdges) {
    const DesktopCanvasGeometry geometry({100, 100}, 1, {100, 100});
    // Positions within one point of an edge snap to it, because 99 of 100 would otherwise map to
    // 0.99 and the remote edge could not be reached. Further in nothing is shifted, so 98.5 stays
    // 0.985. Positions outside the picture are clamped, unlike in normalized().
    const std::vector<std::pair<double, double>> axis{
        {99.4, 1}, {99.0, 1}, {98.5, 0.985}, {50, 0.5}, {1.0, 0}, {0.9, 0}, {-10, 0}, {250, 1},
    };
    for (const auto& [view, expected] : axis) {
        const auto p = geometry.normalizedPointer({view, 50});
        ASSERT_TRUE(p.has_value()) << view;
        EXPECT_DOUBLE_EQ(p->x, expected) << view;
        EXPECT_DOUBLE_EQ(p->y, 0.5);
    }
    // A non-finite coordinate gives no pointer position at all, whereas normalizedClamped() turns
    // a NaN into 0.
    EXPECT_EQ(geometry.normalizedPointer({inf, 5}), std::nullopt);

    // Under two points wide: everything snaps to the nearer edge.
    const DesktopCanvasGeometry tiny({1, 1}, 1, {1, 1});
    // The two one-point snapping zones overlap here, so the middle decides: 0.4 goes to 0 and 0.6
    // to 1, and exactly 0.5 goes to the lower edge.
    EXPECT_EQ(tiny.normalizedPointer({0.4, 0.5}), (DesktopPoint{0, 0}));
    EXPECT_EQ(tiny.normalizedPointer({0.6, 0.9}), (DesktopPoint{1, 1}));
}

TEST(DesktopWindowSizing, InitialSizeKeepsTheRemoteAspect) {
    struct Case {
        DesktopSize remote;
        DesktopSize available;
        DesktopSize expected;
    };
    // The window fits a box of three quarters of the available area. For 1440 x 900 that is 1080 x
    // 675; a 1920 x 1080 remote fills the width and gets 607.5, rounded to 608, while the upright
    // one fills the height and gets a width of 380. Without a usable remote size the box itself is
    // the answer.
    const std::vector<Case> cases{
        {{1920, 1080}, {1440, 900}, {1080, 608}},
        {{1080, 1920}, {1440, 900}, {380, 675}},
        {{1000, 1000}, {1000, 1000}, {750, 750}},
        {{0, 1080}, {1440, 900}, {1080, 675}},
        {{1920, 1080}, {0, 900}, {0, 675}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopWindowSizing::initialContentSize(c.remote, c.available), c.expected) << c.remote;
    }
}

TEST(DesktopWindowSizing, ResizeKeepsTheAspectWithinTheAvailableArea) {
    struct Case {
        DesktopSize remote;
        DesktopSize current;
        DesktopSize available;
        DesktopSize expected;
    };
    // The current width leads and the current height is ignored: 800 wide gives 450 high. The
    // width is limited first, then the height: 2000 is cut to 1000, which would need 562.5 of the
    // 400 available, so the height becomes 400 and the width 711. If an aspect or area is
    // unusable, the current size is returned unchanged.
    const std::vector<Case> cases{
        {{1920, 1080}, {800, 100}, {1440, 900}, {800, 450}},
        {{1920, 1080}, {1600, 500}, {1440, 900}, {1440, 810}},
        {{1920, 1080}, {2000, 300}, {1000, 400}, {711, 400}},
        {{1080, 1920}, {800, 800}, {1440, 900}, {506, 900}},
        {{1920, 1080}, {800, 100}, {1440, 0}, {800, 100}},
        {{1920, nan}, {800, 100}, {1440, 900}, {800, 100}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopWindowSizing::contentSize(c.remote, c.current, c.available), c.expected) << c.current;
    }
}

TEST(FullScreenViewport, ResolvesAViewportTheHostCanRender) {
    struct Case {
        DesktopSize screen;
        double topInset;
        double scale;
        std::optional<FullScreenViewport> expected;
    };
    // The inset comes off the height before rounding down to even numbers: 982.9 - 0.5 is 982.4,
    // hence 982. The scale ends up as 100 or 200, so 1.5 becomes 100 and 3 becomes 200. Large
    // screens drop to 100: 2560 x 1440 at scale 2 would need 5120 x 2880 pixels, a size that is
    // cut to 3840 x 2160 even at scale 1. A bad inset, scale or side gives no viewport instead of
    // a guessed one.
    const std::vector<Case> cases{
        {{1512, 982}, 0, 2, FullScreenViewport{1512, 982, 200}},
        {{1512, 982}, 32, 2, FullScreenViewport{1512, 950, 200}},
        {{1512.7, 982.9}, 0.5, 2, FullScreenViewport{1512, 982, 200}},
        {{2560, 1440}, 0, 2, FullScreenViewport{2560, 1440, 100}},
        {{1921, 1081}, 0, 2, FullScreenViewport{1920, 1080, 100}},
        {{5120, 2880}, 0, 1, FullScreenViewport{3840, 2160, 100}},
        {{1365, 767}, 0, 1, FullScreenViewport{1364, 766, 100}},
        {{1365, 767}, 0, 1.5, FullScreenViewport{1364, 766, 100}},
        {{1366, 768}, 0, 3, FullScreenViewport{1366, 768, 200}},
        {{100'000, 1}, 0, 1, std::nullopt},
        {{1512, 982}, 982, 2, std::nullopt},
        {{1512, 982}, -1, 2, std::nullopt},
        {{nan, 982}, 0, 2, std::nullopt},
        {{1512, inf}, 0, 2, std::nullopt},
        {{1512, 982}, nan, 2, std::nullopt},
        {{1512, 982}, 0, 0, std::nullopt},
        {{1512, 982}, 0, inf, std::nullopt},
        {{0, 982}, 0, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.screen) + " inset " + std::to_string(c.topInset));
        const auto viewport = FullScreenViewport::resolve(c.screen, c.topInset, c.scale);
        EXPECT_EQ(viewport, c.expected);
        if (viewport) {
            // Each viewport that is returned must also pass the encoder, so the limits applied
            // here cannot drift away from those of the record format unnoticed.
            EXPECT_NO_THROW((void)DesktopClientRecordEncoder::frame(viewport->record()));
        }
    }
}

}  // namespace
}  // namespace zendrova
