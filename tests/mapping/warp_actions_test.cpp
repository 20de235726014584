/*
 * Checks the free functions that edit a Warp value in place, with no controller or window behind
 * them. Mesh edits resample, clamp or rebuild the grid, while polygon edits work on a list of
 * points that each pair a source with a target. Adding a point takes two steps: one function
 * computes where it goes, another inserts it, and the warp may have changed in between. That is
 * why several tests pass a warp whose mesh or polygon is absent or shorter than expected, and
 * check that the edit leaves it alone or, for a reset or a ready shape, builds it anew.
 */
#include "mapping/WarpActions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
namespace A = zevor::WarpActions;

namespace {

// Leaves the mesh unset, so a test that needs both representations has to add the mesh itself.
Warp polygonWarp(std::vector<WarpPoint> pts) {
    Warp w;
    w.kind = WarpKind::polygon;
    w.polygon = WarpPolygon{std::move(pts)};
    return w;
}

// Four points whose source equals their target, in the order top left, top right, bottom right,
// bottom left.
Warp squarePolygon() { return polygonWarp(WarpPolygon::identity().points); }

// Dereferences the polygon without a check, so the caller must have asserted that it exists.
std::vector<NormPoint> targets(const Warp& w) {
    std::vector<NormPoint> out;
    for (const auto& p : w.polygon->points) out.push_back(p.target);
    return out;
}

// The size check comes first because the loop indexes both lists by the same number. A failed
// ASSERT returns from this helper alone; the calling test goes on, which is why the label is part
// of each message.
void expectPoints(const std::vector<NormPoint>& got, const std::vector<NormPoint>& want, double tol,
                  const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tol) << what << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tol) << what << " point " << i;
    }
}

}  // namespace

// The count is (columns − 1) × (rows − 1) × smoothing². For 7 × 6 with smoothing 2 that is 6 × 5 ×
// 4 = 120. The cases place the warning's threshold between 100, which passes quietly, and 120,
// which warns.
TEST(WarpActions, PieceCountsAndTheirWarning) {
    struct Case {
        int columns, rows, smoothing, pieces;
        bool warning;
    } cases[] = {
        {3, 3, 2, 16, false}, {9, 9, 2, 256, true}, {6, 6, 2, 100, false},
        {7, 6, 2, 120, true}, {2, 2, 1, 1, false},  {9, 9, 4, 1024, true},
    };
    for (const auto& c : cases) {
        const int p = A::pieceCount(c.columns, c.rows, c.smoothing);
        EXPECT_EQ(p, c.pieces) << c.columns << "x" << c.rows << " s" << c.smoothing;
        EXPECT_EQ(A::manyPieces(p), c.warning) << p;
        // The count is what the renderer really draws.
        WarpMesh m(c.columns, c.rows, unitSquare(), c.smoothing);
        EXPECT_EQ(int(m.pieces().size()), c.pieces);
    }
}

TEST(WarpActions, MeshEditsKeepTheSurfaceAndNeedAStoredMesh) {
    // A curved 3 × 3 mesh: its middle top point pulled up.
    Warp w;
    w.kind = WarpKind::mesh;
    w.mesh = WarpMesh(3, 3, unitSquare(), 2);
    w.mesh->points[1] = {0.5, 0.1};
    // A copy, because the resize replaces the points in place and the old curve is needed for the
    // comparison below.
    const WarpMesh before = *w.mesh;

    A::resize(w, 4, 3);
    ASSERT_EQ(w.mesh->columns, 4);
    ASSERT_EQ(w.mesh->rows, 3);
    EXPECT_EQ(w.mesh->smoothing, 2);
    for (int c = 0; c < 4; ++c) {
        // Four new columns spread over the old width at 0, 1/3, 2/3 and 1. Sampling the old
        // surface there shows that the resize resamples the curve instead of starting from a flat
        // grid.
        const NormPoint onOld = before.evaluate(c / 3.0, 0, true);
        EXPECT_NEAR(w.mesh->at(c, 0).x, onOld.x, 1e-12);
        EXPECT_NEAR(w.mesh->at(c, 0).y, onOld.y, 1e-12) << "new border point " << c << " off the old curve";
    }
    // Each direction is clamped by itself: 12 columns become 9 and 1 row becomes 2. Two is the
    // smallest count that still leaves a cell to draw.
    A::resize(w, 12, 1);  // clamped like the steppers
    EXPECT_EQ(w.mesh->columns, 9);
    EXPECT_EQ(w.mesh->rows, 2);

    A::setSmoothing(w, 4);
    EXPECT_EQ(w.mesh->smoothing, 4);

    // Reset: a 5 × 4 grid in perspective between the current corners, smoothing kept.
    const std::vector<NormPoint> corners{{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8}};
    // The last argument decides the smoothing: the mesh held 4 before this call and holds 3 after
    // it.
    A::resetGrid(w, corners, 5, 4, 3);
    EXPECT_EQ(*w.mesh, WarpMesh(5, 4, corners, 3));
    expectPoints(w.mesh->corners(), corners, 1e-12, "reset grid corners");

    // Another view dropped the mesh meanwhile: resize and curvature leave it
    // gone, the reset builds it anew.
    Warp gone;
    gone.kind = WarpKind::mesh;
    A::resize(gone, 4, 4);
    A::setSmoothing(gone, 3);
    EXPECT_FALSE(gone.mesh);
    A::resetGrid(gone, unitSquare(), 3, 3, 2);
    ASSERT_TRUE(gone.mesh);
    EXPECT_EQ(gone.mesh->points, WarpMesh::unitSquareGrid(3, 3));
}

// The new point is the middle of the edge from the selected point to the next one and goes in
// right after the selection. For selection 3 the edge runs from (0, 1) back to (0, 0), so the
// middle is (0, 0.5) and index 4 appends it. Selection 9 is treated as 3.
TEST(WarpActions, AddingAPointSplitsTheEdgeAfterTheSelection) {
    struct Case {
        const char* what;
        int selected;
        int index;
        NormPoint target;
    } cases[] = {
        {"first", 0, 1, {0.5, 0}},
        {"second", 1, 2, {1, 0.5}},
        {"last wraps to the first", 3, 4, {0, 0.5}},
        {"past the end works on the last", 9, 4, {0, 0.5}},
    };
    for (const auto& c : cases) {
        Warp w = squarePolygon();
        // This step reads the points and changes nothing; the returned index and point must be
        // handed to insert.
        const auto ins = A::midpointAfter(w.polygon->points, c.selected);
        ASSERT_TRUE(ins) << c.what;
        EXPECT_EQ(ins->index, c.index) << c.what;
        A::insert(w, *ins);
        ASSERT_EQ(w.polygon->points.size(), 5u) << c.what;
        EXPECT_EQ(w.polygon->points[size_t(c.index)].target, c.target) << c.what;
        EXPECT_EQ(w.polygon->points[size_t(c.index)].source, c.target) << c.what << " (sources alike)";
    }
    // Without points there is no edge to split, so the result is empty and must be tested before
    // it is dereferenced.
    EXPECT_FALSE(A::midpointAfter({}, 0));
}

TEST(WarpActions, InsertionStaysWithinTheStoredPolygon) {
    // The controls showed five points; the stored polygon meanwhile has three.
    Warp shown = squarePolygon();
    A::insert(shown, *A::midpointAfter(shown.polygon->points, 0));
    // With five points and the last one selected, the index is 5, which means appending.
    const auto ins = A::midpointAfter(shown.polygon->points, 4);
    ASSERT_EQ(ins->index, 5);

    Warp stored = polygonWarp({{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{1, 1}, {1, 1}}});
    const Warp before = stored;
    // A list of three accepts positions 0 to 3. Index 5 is dropped altogether rather than clamped
    // to the end, as the point was computed from an edge this polygon doesn't have.
    A::insert(stored, *ins);
    EXPECT_EQ(stored, before);

    Warp noPolygon;
    noPolygon.kind = WarpKind::polygon;
    A::insert(noPolygon, *ins);
    EXPECT_FALSE(noPolygon.polygon);
}

// Removal needs a valid index and more than three points; otherwise the list stays as it is. The
// selection afterwards is one less, but not below 0, and is worked out from the old selection
// alone: 6 becomes 5 even though nothing was removed.
TEST(WarpActions, RemovingAPointKeepsThree) {
    struct Case {
        const char* what;
        size_t points;
        int selected;
        size_t left;
        int selectedAfter;
    } cases[] = {
        {"three points stay", 3, 0, 3, 0},
        {"four, second selected", 4, 1, 3, 0},
        {"four, first selected", 4, 0, 3, 0},
        {"selection past the end", 4, 6, 4, 5},
        {"negative selection", 5, -1, 5, 0},
    };
    for (const auto& c : cases) {
        Warp w = squarePolygon();
        // The fifth point has to be inserted before the resize below, which would otherwise fill
        // the gap with a default point.
        if (c.points == 5) A::insert(w, *A::midpointAfter(w.polygon->points, 0));
        w.polygon->points.resize(c.points);
        const auto before = w.polygon->points;
        A::removePoint(w, c.selected);
        EXPECT_EQ(w.polygon->points.size(), c.left) << c.what;
        // The expected list is built just for the cases that lose a point. This also keeps the
        // selections −1 and 6 away from the iterator arithmetic, where they would be undefined
        // behaviour.
        if (c.left < c.points) {
            auto want = before;
            want.erase(want.begin() + c.selected);
            EXPECT_EQ(w.polygon->points, want) << c.what;
        }
        EXPECT_EQ(A::selectionAfterRemoval(c.selected), c.selectedAfter) << c.what;
    }
}

// Except for the rectangle, the sources lie on a circle of radius 0.5 around the centre and the
// targets on one of radius 0.4, both starting at the top and going round by the right. The
// triangle's second source is 0.5 + 0.5 × cos 30° = 0.933, its target 0.5 + 0.4 × cos 30° = 0.846.
// The rectangle maps the unit square to the corners passed in.
TEST(WarpActions, ReadyShapesToThreeDecimals) {
    const std::vector<NormPoint> corners{{0.1, 0.2}, {0.9, 0.1}, {0.95, 0.9}, {0.05, 0.8}};
    struct Case {
        const char* label;
        std::vector<NormPoint> sources, targets;
    } cases[] = {
        {"Triangolo", {{0.5, 0}, {0.933, 0.75}, {0.067, 0.75}}, {{0.5, 0.1}, {0.846, 0.7}, {0.154, 0.7}}},
        {"Rettangolo (dagli angoli)", unitSquare(), corners},
        {"Pentagono",
         {{0.5, 0}, {0.976, 0.345}, {0.794, 0.905}, {0.206, 0.905}, {0.024, 0.345}},
         {{0.5, 0.1}, {0.880, 0.376}, {0.735, 0.824}, {0.265, 0.824}, {0.120, 0.376}}},
        {"Esagono",
         {{0.5, 0}, {0.933, 0.25}, {0.933, 0.75}, {0.5, 1}, {0.067, 0.75}, {0.067, 0.25}},
         {{0.5, 0.1}, {0.846, 0.3}, {0.846, 0.7}, {0.5, 0.9}, {0.154, 0.7}, {0.154, 0.3}}},
        {"Ottagono",
         {{0.5, 0}, {0.854, 0.146}, {1, 0.5}, {0.854, 0.854}, {0.5, 1}, {0.146, 0.854}, {0, 0.5}, {0.146, 0.146}},
         {{0.5, 0.1}, {0.783, 0.217}, {0.9, 0.5}, {0.783, 0.783}, {0.5, 0.9}, {0.217, 0.783}, {0.1, 0.5},
          {0.217, 0.217}}},
    };
    for (const auto& c : cases) {
        const auto shape = A::readyShapeNamed(QString::fromUtf8(c.label));
        ASSERT_TRUE(shape) << c.label;
        // Kind and mesh stay; a polygon lost meanwhile is made anew.
        Warp w;
        w.kind = WarpKind::mesh;
        w.mesh = WarpMesh(4, 4, unitSquare(), 3);
        A::applyReadyShape(w, *shape, corners);
        EXPECT_EQ(w.kind, WarpKind::mesh) << c.label;
        EXPECT_EQ(w.mesh, WarpMesh(4, 4, unitSquare(), 3)) << c.label;
        ASSERT_TRUE(w.polygon) << c.label;
        std::vector<NormPoint> sources;
        for (const auto& p : w.polygon->points) sources.push_back(p.source);
        // The table is rounded to three decimals, so half a unit of the last one is the allowed
        // difference.
        expectPoints(sources, c.sources, 5e-4, c.label);
        expectPoints(targets(w), c.targets, 5e-4, c.label);
    }
    EXPECT_FALSE(A::readyShapeNamed(QStringLiteral("Cerchio")));
}

// Each source is its target's place within the bounding box of all the targets. In the triangle x
// runs from 0.2 to 0.6, so 0.4 becomes (0.4 − 0.2) / 0.4 = 0.5. Where the box has no width or
// height, that coordinate becomes 0 instead of a division by zero.
TEST(WarpActions, FittingTheSourcesToTheTargets) {
    struct Case {
        const char* what;
        std::vector<NormPoint> targets, sources;
    } cases[] = {
        {"triangle", {{0.2, 0.3}, {0.6, 0.3}, {0.4, 0.5}}, {{0, 0}, {1, 0}, {0.5, 1}}},
        {"one shared x", {{0.4, 0.1}, {0.4, 0.5}, {0.4, 0.9}}, {{0, 0}, {0, 0.5}, {0, 1}}},
        {"one point", {{0.3, 0.7}}, {{0, 0}}},
    };
    for (const auto& c : cases) {
        std::vector<WarpPoint> pts;
        // The sources all start at (0.9, 0.9), a value no case expects, so a source left untouched
        // would fail.
        for (const auto& t : c.targets) pts.push_back({{0.9, 0.9}, t});
        Warp w = polygonWarp(pts);
        A::fitSources(w);
        std::vector<NormPoint> sources;
        for (const auto& p : w.polygon->points) sources.push_back(p.source);
        expectPoints(sources, c.sources, 1e-12, c.what);
        EXPECT_EQ(targets(w), c.targets) << c.what << ": targets must not move";
    }
    // An empty polygon has no bounding box and a missing one has no points; the first stays empty
    // and the second isn't created.
    Warp empty = polygonWarp({});
    A::fitSources(empty);
    EXPECT_TRUE(empty.polygon->points.empty());
    Warp none;
    A::fitSources(none);
    EXPECT_FALSE(none.polygon);
}
