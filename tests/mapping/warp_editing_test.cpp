// WarpEditing and WarpTarget against the controller and its recording engine:
// every read is fresh, every write one updateMapping, clamped, and nothing
// happens to a vanished output or surface.

#include "control/ControllerRig.h"
#include "mapping/WarpEditing.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zevor {
namespace {

// One output with one surface, both edited through the real controller while the engine underneath
// records its calls. Tests read results from the engine rather than from the WarpEditing object,
// which shows that an edit really arrived there.
struct EditingRig {
    test::Rig rig;
    // Must stay below rig: members are initialised in the order of declaration, and this one is
    // made from rig.
    ShowController& c = rig.make();

    EditingRig() {
        OutputConfig a(QStringLiteral("A"));
        MappingSurface s;
        s.name = QStringLiteral("Tavolo");
        s.corners = {{0.1, 0.1}, {0.4, 0.1}, {0.4, 0.4}, {0.1, 0.4}};
        a.mapping.surfaces.push_back(s);
        rig.engine.setOutputs({a});
        // The dirty flag and the recorded calls are cleared after the outputs are seeded, so that
        // a test sees just the effects of its own edits.
        c.setIsDirty(false);
        rig.forget();
    }
    // Looks the output up anew at each call. A test that compares before and after must copy the
    // value first.
    const OutputConfig& out() const { return rig.engine.outputs().front(); }
    QUuid id() const { return out().id; }
    QUuid surfaceID() const { return out().mapping.surfaces.front().id; }
    WarpEditing main() { return WarpEditing(c, id(), WarpTarget::main()); }
    // Looks up the surface's id at the time of the call, so the surface must still exist here. The
    // returned object can outlive it, which the deletion test makes use of.
    WarpEditing surface() { return WarpEditing(c, id(), WarpTarget::surface(surfaceID())); }
    // Writes straight to the engine and bypasses the controller, then drops the record, so
    // preparing a warp doesn't count as one of the writes under test.
    void setWarp(const Warp& w) {
        auto outputs = rig.engine.outputs();
        outputs.front().mapping.warp = w;
        rig.engine.setOutputs(outputs);
        rig.forget();
    }
    // Counts the recorded calls that begin with "setOutputs", whatever arguments follow. Searching
    // backwards from position 0 can match at the start alone, which makes it a prefix test.
    int mappingWrites() const {
        int n = 0;
        for (const auto& call : rig.engine.calls)
            if (call.rfind("setOutputs", 0) == 0) ++n;
        return n;
    }
};

// Smoothing is 1 unless given. The mesh gets its own corners, which may differ from the corners
// stored in the mapping.
Warp meshWarp(int columns, int rows, std::vector<NormPoint> corners, int smoothing = 1) {
    Warp w;
    w.kind = WarpKind::mesh;
    w.mesh = WarpMesh(columns, rows, corners, smoothing);
    return w;
}

// The main target and a surface with a null id must differ, so the target can't be told apart by
// the id being null. Equal targets need equal hashes, or the set at the end would keep the same
// surface twice.
TEST(WarpTargetTest, EqualityAndHashFollowTheSurfaceID) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    const std::hash<WarpTarget> h;
    EXPECT_EQ(WarpTarget::main(), WarpTarget::main());
    EXPECT_EQ(h(WarpTarget::main()), h(WarpTarget::main()));
    EXPECT_EQ(WarpTarget::surface(a), WarpTarget::surface(a));
    EXPECT_EQ(h(WarpTarget::surface(a)), h(WarpTarget::surface(a)));
    EXPECT_NE(WarpTarget::surface(a), WarpTarget::surface(b));
    EXPECT_NE(WarpTarget::main(), WarpTarget::surface(a));
    EXPECT_NE(WarpTarget::main(), WarpTarget::surface(QUuid()));  // even the null id is a surface
    std::unordered_set<WarpTarget> set{WarpTarget::main(), WarpTarget::surface(a), WarpTarget::surface(a)};
    EXPECT_EQ(set.size(), 2u);
}

TEST(WarpEditingTest, PointCountsAndReadsByKind) {
    EditingRig r;
    Warp noMesh;
    noMesh.kind = WarpKind::mesh;
    Warp noPolygon;
    noPolygon.kind = WarpKind::polygon;
    Warp polygon;
    polygon.kind = WarpKind::polygon;
    polygon.polygon = WarpPolygon{{{{0.1, 0.2}, {0.3, 0.4}}, {{0.5, 0.6}, {0.7, 0.8}}, {{0.9, 0.9}, {1, 1}}}};

    struct Row {
        const char* what;
        Warp warp;
        int count;
        int index;
        bool source;
        std::optional<NormPoint> expected;
    };
    // Corners go round from the top left, so index 2 is the bottom right. Mesh points go row by
    // row: in the 4 × 2 mesh index 5 is row 1, column 1, hence (1/3, 1). The source flag matters
    // for polygons alone. A mesh or polygon kind without its data counts 0 points and doesn't fall
    // back to the four corners.
    const std::vector<Row> rows = {
        {"corners 0", Warp{}, 4, 0, false, NormPoint{0, 0}},
        {"corners 2", Warp{}, 4, 2, true, NormPoint{1, 1}},
        {"corners 4", Warp{}, 4, 4, false, std::nullopt},
        {"corners -1", Warp{}, 4, -1, false, std::nullopt},
        {"3x3 centre", meshWarp(3, 3, unitSquare()), 9, 4, false, NormPoint{0.5, 0.5}},
        {"3x3 top right", meshWarp(3, 3, unitSquare()), 9, 2, false, NormPoint{1, 0}},
        {"3x3 past the end", meshWarp(3, 3, unitSquare()), 9, 9, false, std::nullopt},
        {"4x2 second row", meshWarp(4, 2, unitSquare()), 8, 5, false, NormPoint{1.0 / 3, 1}},
        {"mesh without mesh", noMesh, 0, 0, false, std::nullopt},
        {"polygon without polygon", noPolygon, 0, 0, false, std::nullopt},
        {"polygon target", polygon, 3, 1, false, NormPoint{0.7, 0.8}},
        {"polygon source", polygon, 3, 1, true, NormPoint{0.5, 0.6}},
        {"polygon past the end", polygon, 3, 3, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        r.setWarp(row.warp);
        auto e = r.main();
        EXPECT_EQ(e.pointCount(), row.count);
        const auto p = e.point(row.index, row.source);
        // Stops before the comparison if one side is empty, since both optionals are dereferenced
        // below.
        ASSERT_EQ(p.has_value(), row.expected.has_value());
        if (p) {
            EXPECT_NEAR(p->x, row.expected->x, 1e-9);
            EXPECT_NEAR(p->y, row.expected->y, 1e-9);
        }
    }
}

TEST(WarpEditingTest, MissingOutputOrSurfaceReadsTheDefaultsAndWritesNothing) {
    EditingRig r;
    const QUuid gone = QUuid::createUuid();
    for (const WarpEditing& e0 : {WarpEditing(r.c, gone, WarpTarget::main()),
                                  WarpEditing(r.c, r.id(), WarpTarget::surface(gone))}) {
        // The elements of a braced list are const, so the edits go through a copy.
        WarpEditing e = e0;
        EXPECT_EQ(e.corners(), unitSquare());
        EXPECT_EQ(e.warp(), Warp{});
        EXPECT_EQ(e.pointCount(), 4);
        // Taken from the output that does exist: a write meant for the vanished one must not land
        // there, nor mark the show as changed.
        const OutputConfig before = r.out();
        e.setPoint(1, false, {0.5, 0.5});
        e.setKind(WarpKind::mesh);
        e.update([](std::vector<NormPoint>& c, Warp&) { c[0] = {0.3, 0.3}; });
        EXPECT_EQ(r.out(), before);
        EXPECT_FALSE(r.c.isDirty());
    }
    WarpEditing missingOutput(r.c, gone, WarpTarget::main());
    EXPECT_EQ(missingOutput.mapping(), OutputMapping{});
}

TEST(WarpEditingTest, SetPointClampsMovesOneThingAndIsOneWrite) {
    struct Row {
        const char* what;
        Warp warp;
        int index;
        bool source;
        NormPoint to;
        NormPoint stored;
    };
    Warp polygon;
    polygon.kind = WarpKind::polygon;
    polygon.polygon = WarpPolygon::defaultFor(unitSquare());
    const std::vector<Row> rows = {
        {"corner clamped", Warp{}, 0, false, {1.3, -0.2}, {1, 0}},
        {"corner, source flag ignored", Warp{}, 2, true, {0.8, 0.7}, {0.8, 0.7}},
        {"mesh point, source flag ignored", meshWarp(3, 3, unitSquare()), 2, true, {0.9, 0.1}, {0.9, 0.1}},
        {"mesh point clamped", meshWarp(3, 3, unitSquare()), 8, false, {-2, 2}, {0, 1}},
        {"polygon source", polygon, 2, true, {0.6, 0.6}, {0.6, 0.6}},
        {"polygon target", polygon, 2, false, {-1, 0.25}, {0, 0.25}},
    };
    // A fresh rig for each row keeps the write count and the dirty flag from carrying over.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EditingRig r;
        r.setWarp(row.warp);
        const Warp before = r.out().mapping.warp;
        const auto cornersBefore = r.out().mapping.corners;
        auto e = r.main();
        // Read before the edit, because afterwards there would be nothing to compare the untouched
        // side with. For corners and meshes both flags give the same point, so the value is used
        // for polygons only.
        const auto otherSide = e.point(row.index, !row.source);
        e.setPoint(row.index, row.source, row.to);
        // Clamping happens before the write and not as a second correction; (1.3, −0.2) arrives as
        // (1, 0) in a single call.
        EXPECT_EQ(r.mappingWrites(), 1);
        EXPECT_TRUE(r.c.isDirty());
        EXPECT_EQ(*e.point(row.index, row.source), row.stored);
        if (row.warp.kind == WarpKind::polygon) {
            EXPECT_EQ(*e.point(row.index, !row.source), *otherSide);  // only one side moved
            EXPECT_EQ(r.out().mapping.corners, cornersBefore);
        }
        // Index 2 of the 3 × 3 mesh is its top right point, yet moving it leaves the mapping's own
        // corners alone. The two are brought together when the kind is switched, not while
        // dragging.
        if (row.warp.kind == WarpKind::mesh) {
            EXPECT_EQ(r.out().mapping.corners, cornersBefore);
        }
        // In this kind the points live in the mapping's corners, outside the warp, so the warp
        // itself must compare equal.
        if (row.warp.kind == WarpKind::corners) {
            EXPECT_EQ(r.out().mapping.warp, before);
        }
    }
}

// An edit without effect must not ask the user to save. The third call is valid, but −3 clamps to
// 0, which the corner already holds.
TEST(WarpEditingTest, OutOfRangeOrSameValueLeavesTheShowUnmarked) {
    EditingRig r;
    auto e = r.main();
    e.setPoint(4, false, {0.5, 0.5});
    e.setPoint(-1, false, {0.5, 0.5});
    e.setPoint(0, false, {-3, -3});  // clamps to the stored (0, 0)
    EXPECT_FALSE(r.c.isDirty());
    EXPECT_EQ(r.out().mapping.corners, unitSquare());
}

TEST(WarpEditingTest, SurfaceTargetEditsOnlyThatSurface) {
    EditingRig r;
    auto e = r.surface();
    EXPECT_EQ(e.point(0, false), (NormPoint{0.1, 0.1}));
    e.setPoint(0, false, {0.2, 0.25});
    EXPECT_EQ(r.out().mapping.surfaces.front().corners[0], (NormPoint{0.2, 0.25}));
    EXPECT_EQ(r.out().mapping.corners, unitSquare());
    // Deleted by another window in between: the edit changes nothing.
    auto outputs = r.rig.engine.outputs();
    // The editing object was made before this removal and still carries the surface's id. Its next
    // edits must find nothing, and must not fall back to the output's own corners.
    outputs.front().mapping.surfaces.clear();
    r.rig.engine.setOutputs(outputs);
    // The first edit marked the show as changed, so the flag has to be cleared before the later
    // edits can be judged by it.
    r.c.setIsDirty(false);
    e.setPoint(0, false, {0.9, 0.9});
    e.setKind(WarpKind::polygon);
    EXPECT_TRUE(r.out().mapping.surfaces.empty());
    EXPECT_EQ(r.out().mapping.corners, unitSquare());
    EXPECT_FALSE(r.c.isDirty());
}

// Each kind keeps its own data when another is chosen. A representation is made from the corners
// the first time it is needed and reused from then on.
TEST(WarpEditingTest, KindSwitchesKeepCornersAndRepresentations) {
    const std::vector<NormPoint> moved = {{0.1, 0.05}, {0.9, 0.1}, {0.95, 0.9}, {0.05, 0.95}};
    {
        SCOPED_TRACE("convex mesh to corners takes the mesh's corners");
        EditingRig r;
        r.setWarp(meshWarp(3, 3, moved));
        // This mesh was built on other corners than the mapping's unit square, so finding them in
        // the mapping afterwards proves they were copied from the mesh.
        r.main().setKind(WarpKind::corners);
        EXPECT_EQ(r.out().mapping.warp.kind, WarpKind::corners);
        const auto corners = r.out().mapping.corners;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(corners[i].x, moved[i].x, 1e-9);
            EXPECT_NEAR(corners[i].y, moved[i].y, 1e-9);
        }
        EXPECT_EQ(r.mappingWrites(), 1);
    }
    {
        SCOPED_TRACE("crossed mesh to corners keeps the corners");
        EditingRig r;
        Warp w = meshWarp(2, 2, unitSquare());
        w.mesh->points = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};  // bottom corners swapped: a bow tie
        r.setWarp(w);
        r.main().setKind(WarpKind::corners);
        EXPECT_EQ(r.out().mapping.corners, unitSquare());
        EXPECT_EQ(r.out().mapping.warp.kind, WarpKind::corners);
    }
    {
        SCOPED_TRACE("mesh made from the corners, and back unchanged");
        EditingRig r;
        auto e = r.main();
        e.setKind(WarpKind::mesh);
        ASSERT_TRUE(r.out().mapping.warp.mesh);
        EXPECT_EQ(r.out().mapping.warp.mesh->columns, 3);
        EXPECT_EQ(r.out().mapping.warp.mesh->smoothing, 2);
        // Index 4 is the middle point of the new 3 × 3 mesh. Moving it leaves the outer corners in
        // place, and the way through corners and back must not lose the edit.
        e.setPoint(4, false, {0.6, 0.4});
        const WarpMesh edited = *r.out().mapping.warp.mesh;
        e.setKind(WarpKind::corners);
        e.setKind(WarpKind::mesh);
        EXPECT_EQ(*r.out().mapping.warp.mesh, edited);
    }
    {
        SCOPED_TRACE("polygon made once from the corners, kept after corner moves");
        EditingRig r;
        auto e = r.main();
        // The corners are moved before the first switch, so that the targets made from them differ
        // from the sources, which stay on the unit square.
        for (int i = 0; i < 4; ++i) e.setPoint(i, false, moved[size_t(i)]);
        e.setKind(WarpKind::polygon);
        const auto polygon = r.out().mapping.warp.polygon;
        ASSERT_TRUE(polygon);
        ASSERT_EQ(polygon->points.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(polygon->points[i].target, moved[i]);
            EXPECT_EQ(polygon->points[i].source, unitSquare()[i]);
        }
        e.setKind(WarpKind::corners);
        EXPECT_EQ(r.out().mapping.corners, moved);  // polygon to corners leaves the corners
        // Moves a corner while the polygon is out of use. Had the polygon been built again, its
        // first target would be (0.3, 0.3) and the last comparison would fail.
        e.setPoint(0, false, {0.3, 0.3});
        e.setKind(WarpKind::polygon);
        EXPECT_EQ(r.out().mapping.warp.polygon, polygon);
    }
}

}  // namespace
}  // namespace zevor
