// Piece warps, piece layout, screen outlines, blackouts and the test pattern.
#include "stage/StageGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using render::Transform3D;

namespace {

using Pts = std::vector<QPointF>;

// The defaults give an enabled, opaque, hard-edged screen, so each test names only what it varies.
StageScreen screen(NormRect frame, bool enabled = true, double opacity = 1, double feather = 0) {
    StageScreen s;
    s.frame = frame;
    s.enabled = enabled;
    s.opacity = opacity;
    s.feather = feather;
    return s;
}

// The 1e-6 tolerance is in stage points. Both the transform and each mapped point may be absent,
// so each is asserted before it is read.
TEST(StageTransform, MapsEachSourcePointOntoItsTarget) {
    struct Case {
        const char* name;
        Pts from, to;
    } cases[] = {
        {"identity quad", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, {{0, 0}, {100, 0}, {100, 50}, {0, 50}}},
        {"corner pin", {{0, 0}, {100, 0}, {100, 50}, {0, 50}}, {{10, 5}, {120, 0}, {90, 70}, {-5, 40}}},
        {"triangle", {{0, 0}, {10, 0}, {0, 10}}, {{5, 5}, {25, 7}, {3, 30}}},
        // A mesh piece far from the origin, narrowing strongly: scaled to
        // weigh 1 at the origin it would weigh below 0 (behind the eye) here.
        {"narrowing piece far out", {{600, 300}, {620, 300}, {620, 311}, {600, 311}},
         {{580, 300}, {640, 300}, {620, 311}, {600, 311}}},
    };
    for (const auto& c : cases) {
        auto t = StageGeometry::transform(c.from, c.to);
        ASSERT_TRUE(t) << c.name;
        for (size_t i = 0; i < c.from.size(); ++i) {
            auto p = t->map(c.from[i]);
            ASSERT_TRUE(p) << c.name;
            EXPECT_NEAR(p->x(), c.to[i].x(), 1e-6) << c.name << " " << i;
            EXPECT_NEAR(p->y(), c.to[i].y(), 1e-6) << c.name << " " << i;
        }
    }
    auto id = StageGeometry::transform(cases[0].from, cases[0].to);
    // Mapped points alone can't settle the matrix, as scaling all its entries maps them the same.
    // For equal quads the weight m44 must be 1 as well.
    for (double v : {id->m11, id->m22, id->m44}) EXPECT_NEAR(v, 1, 1e-9);
    for (double v : {id->m12, id->m14, id->m21, id->m24, id->m41, id->m42}) EXPECT_NEAR(v, 0, 1e-9);
}

// The non-convex target has (0.2, 0.2) inside the triangle of its other three corners. A
// projective map that keeps every weight positive sends a convex quad to a convex one, so none can
// reach it.
TEST(StageTransform, DegenerateOrMismatchedGivesNone) {
    const Pts quad = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    struct Case {
        const char* name;
        Pts from, to;
    } cases[] = {
        {"collinear source triangle", {{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 0}, {0, 1}}},
        {"collinear target triangle", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {1, 1}, {2, 2}}},
        {"three against four", {{0, 0}, {1, 0}, {0, 1}}, quad},
        {"non-convex target", quad, {{0, 0}, {1, 0}, {0.2, 0.2}, {0, 1}}},
        {"two points", {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}},
    };
    for (const auto& c : cases) EXPECT_FALSE(StageGeometry::transform(c.from, c.to)) << c.name;
}

// The default limit spans -100 to 1900 both ways, wide enough never to cut the pieces laid out
// here, even when grown by a point.
PieceSpec spec(Pts source, bool exact = false, QRectF limit = QRectF(-100, -100, 2000, 2000)) {
    PieceSpec s;
    s.key = QStringLiteral("main/0");
    s.source = std::move(source);
    s.limit = limit;
    s.exact = exact;
    s.z = 3;
    return s;
}

// Rectangles meet edge to edge (the renderer draws them together without
// seams): grown, their overlap would be covered twice.
TEST(StagePieceLayout, RectangularPieceHasNoMaskAndKeepsItsBounds) {
    RenderPiece piece;
    piece.layer->setMask(piece.shape);  // left from an earlier warped layout
    // One corner is 0.4 points off a true rectangle and the piece still counts as one. Its bounds
    // reach out to 800.4 instead of being rounded.
    StageGeometry::layoutPiece(piece, spec({{0, 0}, {800, 0}, {800.4, 600}, {0, 600}}));
    // A piece is laid out again in place, so the mask of an earlier warp has to be taken off or it
    // would go on clipping.
    EXPECT_EQ(piece.layer->mask(), nullptr);
    EXPECT_EQ(piece.layer->bounds(), QRectF(QPointF(0, 0), QPointF(800.4, 600)));
    EXPECT_EQ(piece.layer->zPosition(), 3);
    // Contents at stage point p land where the stage transform sends p.
    auto p = piece.layer->toSuperlayer(0).map({400, 300});
    EXPECT_NEAR(p->x(), 400, 1e-9);
    EXPECT_NEAR(p->y(), 300, 1e-9);
}

// The bottom-left corner at x 10 makes this no rectangle. `exact` only keeps the bounds from
// growing; the mask is pushed out in both cases.
TEST(StagePieceLayout, WarpedPieceGetsAPolygonMaskPushedOutByOnePoint) {
    for (bool exact : {false, true}) {
        RenderPiece piece;
        const Pts src = {{0, 0}, {100, 0}, {100, 100}, {10, 100}};
        StageGeometry::layoutPiece(piece, spec(src, exact));
        const QRectF r = piece.layer->bounds();
        EXPECT_EQ(r, exact ? QRectF(0, 0, 100, 100) : QRectF(-1, -1, 102, 102));
        ASSERT_EQ(piece.layer->mask(), piece.shape);
        EXPECT_EQ(piece.shape->frame(), r);
        const QPolygonF poly = piece.shape->path()->toFillPolygon();
        // The mean of the four corners: (0 + 100 + 100 + 10) / 4 = 52.5 and (0 + 0 + 100 + 100) /
        // 4 = 50.
        const QPointF c(52.5, 50);
        for (int i = 0; i < 4; ++i) {
            const QPointF d = src[i] - c;
            // Each corner moves one point away from the centre, then into the mask's own
            // coordinates. Corner (0, 0) lies 72.5 from the centre and moves to about (-0.724,
            // -0.690); with bounds starting at (-1, -1) that is (0.276, 0.310).
            const QPointF want = src[i] + d / std::hypot(d.x(), d.y()) - r.topLeft();
            EXPECT_NEAR(poly[i].x(), want.x(), 1e-9);
            EXPECT_NEAR(poly[i].y(), want.y(), 1e-9);
        }
    }
}

TEST(StagePieceLayout, PieceOutsideItsLimitDrawsNothing) {
    RenderPiece piece;
    StageGeometry::layoutPiece(piece, spec({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, QRectF(500, 500, 100, 100)));
    EXPECT_TRUE(piece.layer->bounds().isEmpty());
    // The same piece laid out again gets bounds back after being empty. Being a rectangle it isn't
    // grown, so the limit leaves 5 to 10 each way, not 5 to 11.
    StageGeometry::layoutPiece(piece, spec({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, QRectF(5, 5, 100, 100)));
    EXPECT_EQ(piece.layer->bounds(), QRectF(5, 5, 5, 5));
}

TEST(StageOutline, FrameOrShape) {
    const QSizeF stage(200, 100);
    // Frames count y down from the top, paths count it up from the bottom: the upper right quarter
    // of a 200 by 100 stage starts at y 50.
    StageScreen s = screen({0.5, 0, 0.5, 0.5});
    EXPECT_EQ(StageGeometry::layerPath(s, stage).boundingRect(), QRectF(100, 50, 100, 50));
    s.shape = std::vector<NormPoint>{{0, 0}, {1, 0}};  // two points: still the rectangle
    EXPECT_EQ(StageGeometry::layerPath(s, stage).boundingRect(), QRectF(100, 50, 100, 50));
    s.shape = std::vector<NormPoint>{{0, 0}, {1, 0}, {0, 1}};  // triangle: top-left, top-right, bottom-left
    const QPainterPath tri = StageGeometry::layerPath(s, stage);
    // In y-up points the triangle has corners (100, 100), (200, 100) and (100, 50), so a point
    // near the top left is in and one near the bottom right is out.
    EXPECT_TRUE(tri.contains(QPointF(110, 95)));
    EXPECT_FALSE(tri.contains(QPointF(190, 55)));
}

TEST(StageBlackout, WhatTheLayoutHides) {
    const QSizeF stage(200, 100);
    // A layout without screens blacks out nothing, even when it asks for black outside them.
    ScreenLayout empty;
    empty.blackOutsideScreens = true;
    EXPECT_TRUE(StageGeometry::blackoutPath(empty, stage).isEmpty());

    ScreenLayout l;
    // The second screen fills the top of the right half, which is y 50 to 100 here. Its feather
    // must not soften the black of a disabled screen.
    l.screens = {screen({0, 0, 0.5, 1}), screen({0.5, 0, 0.5, 0.5}, false, 1, 30)};
    struct Case {
        bool outside;
        QPointF p;
        bool black;
    } cases[] = {
        {true, {50, 50}, false},    // enabled screen
        {true, {150, 75}, true},    // disabled screen
        {true, {150, 25}, true},    // outside every screen
        {true, {-2, 50}, true},     // the margin round the stage
        {false, {150, 75}, true},
        {false, {150, 25}, false},
        {false, {50, 50}, false},
    };
    for (const auto& c : cases) {
        l.blackOutsideScreens = c.outside;
        EXPECT_EQ(StageGeometry::blackoutPath(l, stage).contains(c.p), c.black)
            << c.outside << " " << c.p.x() << "," << c.p.y();
    }
}

TEST(StageBlackout, OverlappingEnabledScreensStayVisible) {
    ScreenLayout l;
    // The screens share x 40 to 60. Filling both outlines by the odd-even rule would count that
    // strip twice and turn it black.
    l.screens = {screen({0, 0, 0.6, 1}), screen({0.4, 0, 0.6, 1})};
    EXPECT_FALSE(StageGeometry::blackoutPath(l, {100, 100}).contains(QPointF(50, 50)));
}

// Only an enabled screen that is partly transparent or feathered needs the overlay image.
TEST(StageSoftOverlay, WhenItIsNeeded) {
    struct Case {
        std::vector<StageScreen> screens;
        bool want;
    } cases[] = {
        {{}, false},
        {{screen({0, 0, 1, 1})}, false},
        {{screen({0, 0, 1, 1}, true, 0.5)}, true},
        {{screen({0, 0, 1, 1}, true, 1, 10)}, true},
        {{screen({0, 0, 1, 1}, false, 0.2, 10)}, false},  // disabled: the hard path covers it
    };
    for (const auto& c : cases) {
        ScreenLayout l;
        l.screens = c.screens;
        EXPECT_EQ(StageGeometry::needsSoftOverlay(l), c.want);
    }
}

// Image rows run from the top, so yUp 2 in an image 100 high reads row 97.
int alphaAt(const QImage& img, int x, int yUp) { return qAlpha(img.pixel(x, img.height() - 1 - yUp)); }

TEST(StageSoftOverlay, OpacityFeatherAndDisabledScreens) {
    ScreenLayout l;
    l.canvasWidth = 400;
    l.canvasHeight = 100;
    l.blackOutsideScreens = false;
    l.screens = {screen({0, 0, 0.25, 1}, true, 0.5),          // half visible, hard edge
                 screen({0.25, 0, 0.25, 1}, false, 1, 20),    // disabled: black despite the feather
                 screen({0.5, 0, 0.5, 1}, true, 0.0001, 20)}; // nearly hidden, soft edge
    const QImage img = StageGeometry::visibilityOverlay(l, {400, 100});
    ASSERT_EQ(img.size(), QSize(400, 100));
    // The overlay is black whose alpha is what the screen hides: opacity 0.5 leaves about 0.5 ×
    // 255 = 128.
    EXPECT_NEAR(alphaAt(img, 50, 50), 128, 2);
    EXPECT_NEAR(alphaAt(img, 97, 50), 128, 2);  // hard edge: still half near the border
    EXPECT_EQ(alphaAt(img, 150, 50), 255);
    // Two pixels from the bottom edge, where a feather would already show.
    EXPECT_EQ(alphaAt(img, 150, 2), 255);
    // Soft edge: full inside, fading over a few sigma (20 / 3 px) towards the
    // free outside of the stage.
    EXPECT_GE(alphaAt(img, 300, 50), 250);
    // These lie 5 and 20 pixels from the right edge of the stage, under one sigma and three sigma
    // in.
    const int near = alphaAt(img, 395, 50), mid = alphaAt(img, 380, 50);
    EXPECT_LT(near, mid);
    EXPECT_LT(near, 200);
}

TEST(StageSoftOverlay, CachedPerLayoutAndWholeStageSize) {
    ScreenLayout l;
    l.screens = {screen({0, 0, 0.5, 1}, true, 0.5)};
    const QImage a = StageGeometry::visibilityOverlay(l, {320, 180});
    // An equal cache key means the same image was handed back, not an equal one drawn again. Sizes
    // are cut to whole points, so 180.7 counts as 180.
    EXPECT_EQ(StageGeometry::visibilityOverlay(l, {320.4, 180.7}).cacheKey(), a.cacheKey());
    // Eight other widths, 321 to 328, are enough to push the first image out.
    for (int i = 1; i <= 8; ++i) StageGeometry::visibilityOverlay(l, {320.0 + i, 180});
    EXPECT_NE(StageGeometry::visibilityOverlay(l, {320, 180}).cacheKey(), a.cacheKey());  // evicted
    // Large stages are drawn at most 2048 pixels on the longer side.
    EXPECT_EQ(StageGeometry::visibilityOverlay(l, {8192, 1024}).size(), QSize(2048, 256));
}

TEST(StageTestPattern, CornersAndCache) {
    const QImage img = TestPattern::image({160, 90}, 2);
    ASSERT_EQ(img.size(), QSize(320, 180));
    // Unlike alphaAt, this counts y down from the top row.
    auto hue = [&](int x, int y) { return img.pixelColor(x, y); };
    EXPECT_GT(hue(3, 8).red(), 200);             // top left red
    EXPECT_LT(hue(3, 8).green(), 100);
    EXPECT_GT(hue(316, 172).blue(), 200);        // bottom right blue
    EXPECT_GT(hue(8, 172).green(), 150);         // bottom left yellow
    EXPECT_GT(hue(8, 172).red(), 200);
    EXPECT_TRUE(TestPattern::image({0, 90}, 2).isNull());

    const QImage first = TestPattern::cached({1920, 1080}, 1, true);
    // At this size a scale of 2 hands back the very image made for scale 1.
    EXPECT_EQ(TestPattern::cached({1920, 1080}, 2, true).cacheKey(), first.cacheKey());
    // Switched off, the pattern gives a null image even though one of this size is cached.
    EXPECT_TRUE(TestPattern::cached({1920, 1080}, 1, false).isNull());
    EXPECT_TRUE(TestPattern::cached({1, 1080}, 1, true).isNull());
}

}  // namespace
