// The scan's 3D view on a real OpenGL context: background where nothing is, the grey surface
// with its orange wire, the green tablet marker drawn over a mesh that hides it, and the
// one-time framing move ending where the bookkeeping put it.
#include "platform/FakeTime.h"
#include "render/FrameClock.h"
#include "ScanViewRig.h"
#include "scan/views/ScanSceneView.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::scan;

namespace {

devicelink::Matrix4 translation(float x, float y, float z) {
    devicelink::Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// A wall of w × h metres at depth z, facing +Z, split into a grid so that it carries a wire.
ScanMesh wall(float w, float h, float z, int cells = 8) {
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = QUuid::createUuid();
    p->transform = translation(0, 0, 0);
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) p->vertices.push_back({-w / 2 + w * i / cells, h * j / cells, z});
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const uint32_t a = uint32_t(j * (cells + 1) + i), b = a + 1, c = a + uint32_t(cells) + 1, d = c + 1;
            p->indices.insert(p->indices.end(), {a, b, d, a, d, c});
        }
    return ScanMesh{p, 1};
}

bool near(QRgb c, int r, int g, int b, int tolerance = 6) {
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance;
}

struct SceneRig {
    VirtualTime time;
    ScanSceneView view{time};
    SceneRig() {
        view.resize(480, 360);
        view.show();
    }
    QImage frame() {
        const uint64_t before = view.framesPresented();
        view.redraw();  // one more frame of what is there
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.framesPresented() > before; }, 10000));
        return view.grabFramebuffer();
    }
    // Lets the framing move end on virtual time and waits for its last frame.
    QImage settled() {
        time.advance(1.0);
        render::FrameClock::shared().requestFrame();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.camera() == view.restingCamera(); }, 10000));
        return frame();
    }
};

}  // namespace

TEST(ScanSceneView, BackgroundSurfaceWireAndMarker) {
    SceneRig rig;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.view));
    std::map<QUuid, ScanMesh> meshes;
    rig.view.apply(meshes, 0, std::nullopt, 0);
    QImage empty = rig.frame();
    ASSERT_TRUE(rig.view.errorText().isEmpty()) << rig.view.errorText().toStdString();
    EXPECT_TRUE(near(empty.pixel(10, 10), 20, 20, 20)) << std::hex << empty.pixel(10, 10);

    const ScanMesh piece = wall(4, 3, 0);
    meshes[piece.packet->id] = piece;
    rig.view.apply(meshes, 1, std::nullopt, 0);
    EXPECT_TRUE(rig.view.sync().framedOnce());
    const render::SceneCamera framed = rig.view.restingCamera();
    EXPECT_NEAR((framed.target - QVector3D(0, 1.5f, 0)).length(), 0, 1e-4);
    QImage shown = rig.settled();
    // The wall fills the middle: lit grey tinted by the orange wire (red ≥ green ≥ blue), far from
    // the background.
    int grey = 0, orange = 0;
    for (int y = 140; y < 220; ++y)
        for (int x = 200; x < 280; ++x) {
            const QRgb c = shown.pixel(x, y);
            if (qRed(c) > 60 && std::abs(qRed(c) - qBlue(c)) < 12) ++grey;
            if (qRed(c) > qBlue(c) + 25 && qRed(c) >= qGreen(c)) ++orange;
        }
    EXPECT_GT(grey, 200);
    EXPECT_GT(orange, 50);
    EXPECT_TRUE(near(shown.pixel(2, 2), 20, 20, 20));

    // The tablet behind the wall, looking at it: its marker is drawn over the wall anyway.
    const ScanMesh hider = wall(40, 30, 2);
    meshes[hider.packet->id] = hider;
    rig.view.apply(meshes, 2, translation(0, 1.5f, -1), 0);
    EXPECT_TRUE(rig.view.markerShown());
    QImage marked = rig.frame();
    int green = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            const QRgb c = marked.pixel(x, y);
            if (qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40) ++green;
        }
    EXPECT_GT(green, 100);
    rig.view.apply(meshes, 2, std::nullopt, 0);
    EXPECT_FALSE(rig.view.markerShown());
}

TEST(ScanSceneView, PieceNodesBuiltOffTheMainThreadNewestWins) {
    VirtualTime time;
    test::HeldRunner builder;
    ScanSceneView view(time, &builder);
    const size_t bare = view.scene().nodes().size();  // the axes
    std::map<QUuid, ScanMesh> meshes;
    ScanMesh piece = wall(4, 3, 0);
    const QUuid id = piece.packet->id;
    meshes[id] = piece;
    view.apply(meshes, 1, std::nullopt, 0);
    meshes[id].revision = 2;
    view.apply(meshes, 2, std::nullopt, 0);  // a newer build before the first came back
    EXPECT_EQ(view.building(), 1u);
    EXPECT_EQ(view.scene().nodes().size(), bare);
    builder.drain();
    EXPECT_EQ(view.building(), 0u);
    EXPECT_EQ(view.scene().nodes().size(), bare + 2);  // surface and wire, once
    // A piece removed while it is built never shows.
    meshes[id].revision = 3;
    view.apply(meshes, 3, std::nullopt, 0);
    view.apply({}, 4, std::nullopt, 0);
    builder.drain();
    EXPECT_EQ(view.scene().nodes().size(), bare);
}
