// The scan 3D view's bookkeeping without drawing: which pieces are rebuilt, when it frames and
// how far the camera goes, and the vertex normals.
#include "scan/SceneSync.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using namespace zevor::scan;

namespace {

devicelink::Matrix4 identity() {
    devicelink::Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// A piece whose two vertices span the box from `lo` to `hi`.
ScanMesh piece(QUuid id, Vec3 lo, Vec3 hi, int revision = 1) {
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = id;
    p->transform = identity();
    p->vertices = {lo, hi, {lo[0], hi[1], lo[2]}};
    p->indices = {0, 1, 2};
    return ScanMesh{p, revision};
}

double distanceOf(const SceneFraming& f) {
    double s = 0;
    for (int i = 0; i < 3; ++i) s += (f.eye[i] - f.centre[i]) * (f.eye[i] - f.centre[i]);
    return std::sqrt(s);
}

}  // namespace

TEST(SceneSync, FramingDistanceFollowsTheBoxDiagonal) {
    struct Case {
        Vec3 lo, hi;
        double distance;
    } cases[] = {
        {{-4, 0, -4}, {4, 4, 4}, 12.68},   // 8 × 4 × 8 m: diagonal 12 m
        {{0, 0, 0}, {0.3f, 0.2f, 0.4f}, 1.06},  // under 1 m: radius taken as 0.5
    };
    for (const auto& c : cases) {
        SceneBox box;
        box.add(c.lo);
        box.add(c.hi);
        const auto f = SceneSync::framing(box);
        ASSERT_TRUE(f);
        EXPECT_NEAR(f->distance, c.distance, 0.005);
        EXPECT_NEAR(distanceOf(*f), c.distance, 0.005);
        // Right of, above and in front of the centre.
        EXPECT_GT(f->eye[0], f->centre[0]);
        EXPECT_GT(f->eye[1], f->centre[1]);
        EXPECT_GT(f->eye[2], f->centre[2]);
    }
    EXPECT_FALSE(SceneSync::framing(SceneBox{}));
}

TEST(SceneSync, FramesOnceUntilTheSceneEmptiesOrTheTokenMoves) {
    SceneSync sync;
    std::map<QUuid, ScanMesh> meshes;
    // No pieces: nothing, and a raised token is only stored.
    sync.sync(meshes, 0);
    EXPECT_FALSE(sync.afterSync(meshes, 0));
    EXPECT_FALSE(sync.afterSync(meshes, 1));
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    meshes[a] = piece(a, {0, 0, 0}, {1, 1, 1});
    sync.sync(meshes, 1);
    EXPECT_TRUE(sync.afterSync(meshes, 1));  // the first pieces frame once
    EXPECT_TRUE(sync.framedOnce());
    meshes[b] = piece(b, {5, 0, 0}, {6, 1, 1});
    sync.sync(meshes, 2);
    EXPECT_FALSE(sync.afterSync(meshes, 1));  // later pieces do not move it
    EXPECT_TRUE(sync.afterSync(meshes, 2));   // a new token does
    meshes.clear();
    sync.sync(meshes, 3);
    EXPECT_FALSE(sync.framedOnce());
    EXPECT_FALSE(sync.afterSync(meshes, 2));
    meshes[a] = piece(a, {0, 0, 0}, {1, 1, 1});
    sync.sync(meshes, 4);
    EXPECT_TRUE(sync.afterSync(meshes, 2));  // re-armed
}

TEST(SceneSync, RebuildsOnlyThePieceWhoseRevisionMoved) {
    SceneSync sync;
    std::map<QUuid, ScanMesh> meshes;
    std::vector<QUuid> ids;
    for (int i = 0; i < 200; ++i) {
        ids.push_back(QUuid::createUuid());
        meshes[ids.back()] = piece(ids.back(), {float(i), 0, 0}, {float(i) + 1, 1, 1});
    }
    EXPECT_EQ(sync.sync(meshes, 1).built.size(), 200u);
    meshes[ids[17]].revision = 2;
    const auto changes = sync.sync(meshes, 2);
    ASSERT_EQ(changes.built.size(), 1u);
    EXPECT_EQ(changes.built[0], ids[17]);
    EXPECT_EQ(changes.removed, std::vector<QUuid>{ids[17]});
    EXPECT_EQ(sync.nodesBuilt(), 201u);

    // The same server counter changes nothing, even with other pieces passed.
    meshes.erase(ids[0]);
    meshes[ids[1]].revision = 9;
    const auto none = sync.sync(meshes, 2);
    EXPECT_TRUE(none.built.empty());
    EXPECT_TRUE(none.removed.empty());
    const auto next = sync.sync(meshes, 3);
    EXPECT_EQ(next.removed.size(), 2u);  // the gone piece and the rebuilt one
    EXPECT_EQ(next.built, std::vector<QUuid>{ids[1]});
    EXPECT_EQ(sync.nodeCount(), 199u);
}

TEST(SceneSync, NormalsAreAreaWeightedWithUpForLoneVertices) {
    // Two triangles on one edge (a big one facing +Y, a small one facing +Z), a vertex on no
    // triangle, a zero-area triangle, and a trailing index.
    const std::vector<Vec3> v = {{0, 0, 0}, {1, 0, 0}, {0, 0, -4}, {0, 0.1f, 0}, {7, 7, 7}, {2, 2, 2}, {3, 3, 3}};
    const std::vector<uint32_t> i = {0, 1, 2, 0, 1, 3, 5, 5, 6, 4};
    const auto n = SceneSync::normals(v, i);
    ASSERT_EQ(n.size(), v.size());
    // Corner 0: (0, 4, 0) + (0, 0, 0.1) normalised: nearly up.
    EXPECT_NEAR(n[0][1], 4 / std::sqrt(16 + 0.01), 1e-5);
    EXPECT_NEAR(n[0][2], 0.1 / std::sqrt(16 + 0.01), 1e-5);
    EXPECT_NEAR(n[3][2], 1, 1e-6);
    for (int k : {4, 5, 6}) EXPECT_EQ(n[size_t(k)], (Vec3{0, 1, 0})) << k;
}
