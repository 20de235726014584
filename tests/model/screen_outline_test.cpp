#include "model/ScreenOutline.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

StageScreen framed(NormRect frame, std::optional<std::vector<NormPoint>> shape = std::nullopt) {
    StageScreen s;
    s.frame = frame;
    s.shape = std::move(shape);
    return s;
}

struct PointCase {
    double x, y;
    bool inside;
};

}  // namespace

// Frame (0.25, 0.125, 0.5, 0.625), exact in binary: x in [0.25, 0.75), y in [0.125, 0.75).
TEST(ScreenOutline, RectangleOwnsTopAndLeftEdgesOnly) {
    const StageScreen s = framed({0.25, 0.125, 0.5, 0.625});
    const PointCase cases[] = {
        {0.25, 0.125, true},   // top left corner
        {0.5, 0.125, true},    // top edge
        {0.25, 0.5, true},     // left edge
        {0.75, 0.5, false},    // right edge
        {0.5, 0.75, false},    // bottom edge
        {0.75, 0.75, false},   // bottom right corner
        {0.25, 0.75, false},   // bottom left corner
        {0.75, 0.125, false},  // top right corner
        {0.7499, 0.7499, true},
        {0.2499, 0.5, false},
        {0.5, 0.1249, false},
        {0.5, 0.5, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screenContains(s, {c.x, c.y}), c.inside) << c.x << ", " << c.y;
}

TEST(ScreenOutline, EmptyFrameContainsNothing) {
    const NormRect frames[] = {{0.2, 0.2, 0, 0.5}, {0.2, 0.2, 0.5, 0}, {0.2, 0.2, 0, 0}};
    const NormPoint probes[] = {{0.2, 0.2}, {0.2, 0.4}, {0.4, 0.2}, {0.1, 0.3}, {0.19, 0.2}};
    for (const auto& f : frames)
        for (const auto& p : probes)
            EXPECT_FALSE(screenContains(framed(f), p)) << f.width << "x" << f.height << " at " << p.x << ", " << p.y;
}

TEST(ScreenOutline, OneOrTwoShapePointsAreTheFullRectangle) {
    for (const auto& shape : {std::vector<NormPoint>{{0.5, 0.5}}, std::vector<NormPoint>{{0, 0}, {1, 1}}}) {
        const StageScreen s = framed({0.1, 0.1, 0.5, 0.5}, shape);
        EXPECT_TRUE(screenContains(s, {0.55, 0.15}));
        EXPECT_TRUE(screenContains(s, {0.15, 0.55}));
        EXPECT_FALSE(screenContains(s, {0.6, 0.3}));
        const QPainterPath path = outlinePath(QRectF(10, 20, 100, 50), outlineShapePoints(s));
        EXPECT_EQ(path.boundingRect(), QRectF(10, 20, 100, 50));
        EXPECT_TRUE(path.contains(QPointF(105, 65)));  // a corner a triangle would leave out
    }
}

TEST(ScreenOutline, TriangleFollowsItsSlantedEdge) {
    // Right triangle: top left, top right, bottom left of the unit frame.
    const StageScreen s = framed({0, 0, 1, 1}, std::vector<NormPoint>{{0, 0}, {1, 0}, {0, 1}});
    const PointCase cases[] = {{0.2, 0.2, true}, {0.49, 0.5, true}, {0.51, 0.5, false}, {0.8, 0.8, false}, {0.1, 0.89, true}};
    for (const auto& c : cases)
        EXPECT_EQ(screenContains(s, {c.x, c.y}), c.inside) << c.x << ", " << c.y;
}

TEST(ScreenOutline, SelfCrossingShapeCountsTwiceEnclosedRegionAsOutside) {
    // A pentagram: its centre is enclosed twice, its tips once.
    const std::vector<NormPoint> star = {{0.5, 0}, {0.8, 1}, {0, 0.35}, {1, 0.35}, {0.2, 1}};
    const StageScreen s = framed({0, 0, 1, 1}, star);
    EXPECT_FALSE(screenContains(s, {0.5, 0.5}));  // centre
    EXPECT_TRUE(screenContains(s, {0.5, 0.15}));  // top tip
    EXPECT_TRUE(screenContains(s, {0.1, 0.36}));  // left tip
    EXPECT_FALSE(screenContains(s, {0.05, 0.9})); // outside
    const QPainterPath path = outlinePath(QRectF(0, 0, 100, 100), s.shape);
    EXPECT_FALSE(path.contains(QPointF(50, 50)));
    EXPECT_TRUE(path.contains(QPointF(50, 15)));
}

TEST(ScreenOutline, ShapeIsRelativeToTheFrame) {
    // A diamond in the right half of the canvas.
    const StageScreen s = framed({0.5, 0, 0.5, 1}, std::vector<NormPoint>{{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}});
    EXPECT_TRUE(screenContains(s, {0.75, 0.5}));
    EXPECT_FALSE(screenContains(s, {0.55, 0.05}));
    EXPECT_FALSE(screenContains(s, {0.25, 0.5}));
}

TEST(ScreenOutline, PathWithoutPointsFillsTheRectangleAndWithPointsOnlyThePolygon) {
    const QRectF r(20, 10, 200, 100);
    const QPainterPath full = outlinePath(r, std::nullopt);
    EXPECT_EQ(full.boundingRect(), r);
    EXPECT_TRUE(full.contains(QPointF(21, 11)));
    EXPECT_TRUE(full.contains(QPointF(219, 109)));

    const std::vector<NormPoint> tri = {{0.5, 0}, {1, 1}, {0, 1}};
    const QPainterPath poly = outlinePath(r, tri);
    EXPECT_EQ(poly.boundingRect(), r);
    EXPECT_TRUE(poly.contains(QPointF(120, 80)));
    EXPECT_FALSE(poly.contains(QPointF(25, 15)));   // top left corner of the rectangle
    EXPECT_FALSE(poly.contains(QPointF(215, 15)));  // top right corner
    // Closed back to the first point, through the mapped points in order.
    ASSERT_GE(poly.elementCount(), 4);
    EXPECT_EQ(QPointF(poly.elementAt(0)), QPointF(120, 10));
    EXPECT_EQ(QPointF(poly.elementAt(1)), QPointF(220, 110));
    EXPECT_EQ(QPointF(poly.elementAt(2)), QPointF(20, 110));
}

TEST(ScreenOutline, ShapePointsForDrawingOnlyAboveTwo) {
    EXPECT_FALSE(outlineShapePoints(framed({0, 0, 1, 1})).has_value());
    EXPECT_FALSE(outlineShapePoints(framed({0, 0, 1, 1}, std::vector<NormPoint>{{0, 0}, {1, 1}})).has_value());
    EXPECT_TRUE(outlineShapePoints(framed({0, 0, 1, 1}, std::vector<NormPoint>{{0, 0}, {1, 0}, {1, 1}})).has_value());
}
