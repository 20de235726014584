// The warp overlay as pure geometry: where points land, the lines of each
// kind, the handles, hits and one drag step, and fitting the picture.

#include "control/ControllerRig.h"
#include "mapping/WarpOverlay.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

// The same warp goes on the output and on its one surface, so a test can compare how the overlay
// treats each of them. The region belongs to the output.
struct OverlayRig {
    test::Rig rig;
    // Made from rig, so it has to be declared after it.
    ShowController& c = rig.make();

    explicit OverlayRig(const Warp& w = Warp{}, NormRect region = NormRect::full()) {
        OutputConfig o(QStringLiteral("A"));
        o.mapping.warp = w;
        o.region = region;
        MappingSurface s;
        s.warp = w;
        o.mapping.surfaces.push_back(s);
        rig.engine.setOutputs({o});
    }
    const OutputConfig& out() const { return rig.engine.outputs().front(); }
    WarpEditing main() { return WarpEditing(c, out().id, WarpTarget::main()); }
    WarpEditing surface() { return WarpEditing(c, out().id, WarpTarget::surface(out().mapping.surfaces[0].id)); }
};

Warp mesh(int cols, int rows, int smoothing) {
    Warp w;
    w.kind = WarpKind::mesh;
    w.mesh = WarpMesh(cols, rows, unitSquare(), smoothing);
    return w;
}

Warp polygon() {
    Warp w;
    w.kind = WarpKind::polygon;
    w.polygon = WarpPolygon::identity();
    return w;
}

// The tolerance is in overlay points, not in the 0 to 1 range of the stored coordinates.
void expectNear(QPointF a, QPointF b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
}

// A mesh draws one open line for each row and column: 3 + 3 = 6, or 9 + 9 = 18. Smooth lines take
// 12 steps per span plus the end point, so 3 points give 2 × 12 + 1 = 25 and 9 give 8 × 12 + 1 =
// 97, whatever the smoothing value. Corners and polygons draw one dashed closed outline through
// their points.
TEST(WarpOverlayTest, LinesAndHandlesByKind) {
    Warp noMesh;
    noMesh.kind = WarpKind::mesh;
    struct Row {
        const char* what;
        Warp warp;
        size_t lines;
        size_t pointsPerLine;
        bool dashed;
        bool closed;
        size_t handles;
        bool labelled;
        double handleSize;
    };
    const std::vector<Row> rows = {
        {"corners", Warp{}, 1, 4, true, true, 4, true, 22},
        {"linear 3x3", mesh(3, 3, 1), 6, 3, false, false, 9, false, 12},
        {"smooth 3x3 (2)", mesh(3, 3, 2), 6, 25, false, false, 9, false, 12},
        {"smooth 3x3 (4)", mesh(3, 3, 4), 6, 25, false, false, 9, false, 12},
        {"smooth 9x9 (4)", mesh(9, 9, 4), 18, 97, false, false, 81, false, 12},
        {"polygon", polygon(), 1, 4, true, true, 4, true, 22},
        {"mesh kind without a mesh", noMesh, 0, 0, false, false, 0, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OverlayRig r(row.warp);
        const WarpOverlay o(r.main(), {800, 400}, false, NormRect::full());
        const auto lines = o.lines();
        ASSERT_EQ(lines.size(), row.lines);
        for (const auto& l : lines) {
            EXPECT_EQ(l.points.size(), row.pointsPerLine);
            EXPECT_EQ(l.dashed, row.dashed);
            EXPECT_EQ(l.closed, row.closed);
        }
        // The argument is the selected index, which marks one handle and changes neither its size
        // nor its label.
        const auto hs = o.handles(1);
        ASSERT_EQ(hs.size(), row.handles);
        for (const auto& h : hs) {
            EXPECT_EQ(h.label.has_value(), row.labelled);
            // Labels count from 1 while the indices count from 0.
            if (h.label) EXPECT_EQ(*h.label, QString::number(h.index + 1));
            EXPECT_EQ(h.size, row.handleSize);
            EXPECT_EQ(h.selected, h.index == 1);
            // The clickable radius reaches 6 points beyond the drawn handle: 22 / 2 + 6 = 17 for
            // numbered ones, 12 / 2 + 6 = 12 for mesh points.
            EXPECT_EQ(h.hitRadius(), row.handleSize / 2 + 6);
        }
    }
}

TEST(WarpOverlayTest, CornerLinesGoThroughTheCorners) {
    OverlayRig r;
    r.main().setPoint(2, false, {0.75, 0.5});
    const WarpOverlay o(r.main(), {800, 400}, false, NormRect::full());
    const auto line = o.lines().front();
    expectNear(line.points[0], {0, 0});
    expectNear(line.points[1], {800, 0});
    // The corner (0.75, 0.5) on an overlay of 800 × 400 lands at (600, 200).
    expectNear(line.points[2], {600, 200});
    expectNear(line.points[3], {0, 400});
    // Linear mesh rows go through the control points themselves.
    OverlayRig m(mesh(3, 3, 1));
    m.main().setPoint(4, false, {0.6, 0.4});
    const auto rowsAndColumns = WarpOverlay(m.main(), {100, 100}, false, NormRect::full()).lines();
    expectNear(rowsAndColumns[1].points[1], {60, 40});
    expectNear(rowsAndColumns[4].points[1], {60, 40});
}

// Source mode needs both the flag and a polygon. The region then shifts and scales the output's
// own sources, and a drag has to undo the same steps.
TEST(WarpOverlayTest, SourceModePlacesTheOutputsOwnPolygonInItsRegion) {
    const NormRect right{0.5, 0, 0.5, 1};
    {
        SCOPED_TRACE("own polygon");
        OverlayRig r(polygon(), right);
        const WarpOverlay o(r.main(), {800, 400}, true, right);
        EXPECT_TRUE(o.sourceMode());
        // Source x = 0 is the region's left edge, 0.5 × 800 = 400.
        expectNear(o.screen({0, 0}), {400, 0});
        expectNear(o.screen({1, 1}), {800, 400});
        // The way back: 600 / 800 = 0.75, then (0.75 − 0.5) / 0.5 = 0.5. Point 2 gets that as its
        // source, and its target stays at (1, 1).
        WarpOverlay::dragStep(r.main(), {800, 400}, true, right, 2, {600, 200});
        EXPECT_EQ(r.out().mapping.warp.polygon->points[2].source, (NormPoint{0.5, 0.5}));
        EXPECT_EQ(r.out().mapping.warp.polygon->points[2].target, (NormPoint{1, 1}));
    }
    {
        SCOPED_TRACE("a surface's polygon ignores the region");
        OverlayRig r(polygon(), right);
        const WarpOverlay o(r.surface(), {800, 400}, true, right);
        expectNear(o.screen({1, 1}), {800, 400});
        expectNear(o.screen({0, 0}), {0, 0});
    }
    {
        SCOPED_TRACE("editSource with a mesh moves the mesh points");
        OverlayRig r(mesh(3, 3, 1), right);
        const WarpOverlay o(r.main(), {800, 400}, true, right);
        // The flag was passed as true, but a mesh has no sources, so the overlay works in output
        // coordinates: 200 / 800 = 0.25 with no region involved.
        EXPECT_FALSE(o.sourceMode());
        EXPECT_EQ(o.handles(0).size(), 9u);
        WarpOverlay::dragStep(r.main(), {800, 400}, true, right, 4, {200, 100});
        EXPECT_EQ(r.out().mapping.warp.mesh->points[4], (NormPoint{0.25, 0.25}));
    }
    {
        SCOPED_TRACE("a region of width 0: handles on its left edge, x divided by 0.01");
        const NormRect thin{0.5, 0, 0, 1};
        OverlayRig r(polygon(), thin);
        const WarpOverlay o(r.main(), {800, 400}, true, thin);
        // Each source x is multiplied by a width of 0, so the handles all share the left edge.
        for (const auto& h : o.handles(0)) EXPECT_NEAR(h.centre.x(), 400, 1e-9);
        WarpOverlay::dragStep(r.main(), {800, 400}, true, thin, 0, {402, 0});
        // The divisor has a lower limit of 0.01, which keeps the drag finite: 402 / 800 − 0.5 =
        // 0.0025, divided by 0.01 gives 0.25.
        EXPECT_NEAR(r.out().mapping.warp.polygon->points[0].source.x, (402.0 / 800 - 0.5) / 0.01, 1e-9);
    }
}

// The pointer is divided by the overlay's size and then clamped to 0 to 1, each axis by itself. A
// size of 0 counts as 1, so the pointer passes through unscaled: (0.5, 0.25) stays and (30, 40)
// becomes (1, 1).
TEST(WarpOverlayTest, DragsClampAndHandleEdgeCases) {
    struct Row {
        const char* what;
        QSizeF size;
        QPointF pointer;
        NormPoint stored;
    };
    const std::vector<Row> rows = {
        {"inside", {800, 400}, {200, 100}, {0.25, 0.25}},
        {"beyond the right and top edges", {800, 400}, {900, -50}, {1, 0}},
        {"beyond the left and bottom edges", {800, 400}, {-10, 1000}, {0, 1}},
        {"zero-size overlay: the pointer clamped", {0, 0}, {0.5, 0.25}, {0.5, 0.25}},
        {"zero-size overlay, far pointer", {0, 0}, {30, 40}, {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        OverlayRig r;
        // The step returns the index it was given, which the caller can use as the new selection.
        const int selected = WarpOverlay::dragStep(r.main(), row.size, false, NormRect::full(), 1, row.pointer);
        EXPECT_EQ(selected, 1);
        EXPECT_EQ(r.out().mapping.corners[1], row.stored);
    }
    OverlayRig zero;
    // With no size the positions collapse to the origin and must still be finite numbers.
    for (const auto& h : WarpOverlay(zero.main(), {0, 0}, false, NormRect::full()).handles(0))
        expectNear(h.centre, {0, 0});
}

// A hit is a distance from the handle's centre. From (16, 5) to the corner at the origin it is
// about 16.8, inside the 17; (18, 0) lies outside. The mesh point at (400, 200) answers 11 points
// away but not 13.
TEST(WarpOverlayTest, HitsAnswerWithinTheMarginAndPreferTheTopmost) {
    OverlayRig r;
    const WarpOverlay o(r.main(), {800, 400}, false, NormRect::full());
    EXPECT_EQ(o.hit({16, 5}), 0);           // 17 points around a numbered handle
    EXPECT_EQ(o.hit({18, 0}), std::nullopt);
    EXPECT_EQ(o.hit({790, 395}), 2);
    OverlayRig m(mesh(3, 3, 1));
    const WarpOverlay om(m.main(), {800, 400}, false, NormRect::full());
    EXPECT_EQ(om.hit({411, 200}), 4);       // 12 points around a mesh point
    EXPECT_EQ(om.hit({413, 200}), std::nullopt);
    // Stacked handles: the last drawn answers.
    OverlayRig stacked;
    const WarpOverlay os(stacked.main(), {0, 0}, false, NormRect::full());
    // An overlay without size puts all four corners on one spot. Index 3 is drawn last and lies on
    // top, so the search must prefer the highest index.
    EXPECT_EQ(os.hit({0, 0}), 3);
}

TEST(MappingCanvasGeometryTest, FittingAndRegionLabel) {
    struct Fit {
        QSizeF offered;
        QSize output;
        QSizeF expected;
    };
    // The picture takes the largest size of the output's aspect that fits the offer. In 2000 × 500
    // the height is the limit and the width becomes 500 × 1920 / 1080, about 889. An offer with
    // one side 0 gives an empty size, not a line.
    const std::vector<Fit> fits = {
        {{1000, 1000}, {1920, 1080}, {1000, 562.5}},
        {{2000, 500}, {1920, 1080}, {500.0 * 1920 / 1080, 500}},
        {{0, 500}, {1920, 1080}, {0, 0}},
        {{500, 0}, {1920, 1080}, {0, 0}},
        {{1000, 1000}, {1920, 0}, {1000, 1000.0 / 1920}},  // height 0 divides by 1
    };
    for (const Fit& f : fits) {
        const QSizeF got = fitPicture(f.offered, f.output);
        EXPECT_NEAR(got.width(), f.expected.width(), 1e-6);
        EXPECT_NEAR(got.height(), f.expected.height(), 1e-6);
    }
    // No label for an output that shows the whole canvas.
    EXPECT_EQ(regionText(NormRect::full()), std::nullopt);
    // An offset of 0.00005 still counts as the full region, so tiny rounding errors don't bring up
    // the label.
    EXPECT_EQ(regionText({0.00005, 0, 1, 1}), std::nullopt);
    EXPECT_EQ(regionText({0.25, 0, 0.5, 1}), QStringLiteral("Questa uscita mostra 50% × 100% della tela"));
    // Percentages are whole numbers: 0.333 is shown as 33%.
    EXPECT_EQ(regionText({0, 0, 0.333, 1}), QStringLiteral("Questa uscita mostra 33% × 100% della tela"));
}

}  // namespace
}  // namespace zevor
