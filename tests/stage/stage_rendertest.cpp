// The stage view drawn by OpenGL: a corner-pinned output and the blackout of
// the layout (needs X and OpenGL: runs under xvfb).
#include "support/stage/StageRig.h"

#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zevor;
using namespace zevor::test;

namespace {

render::OffscreenRenderer& renderer() {
    static auto* r = new render::OffscreenRenderer;
    return *r;
}

QColor at(const QImage& img, double x, double yUp) {
    return img.pixelColor(int(x), img.height() - 1 - int(yUp));
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class StageRender : public ::testing::Test, public StageRig {
protected:
    void SetUp() override {
        if (!renderer().isValid()) GTEST_SKIP() << renderer().errorText().toStdString();
    }
};

TEST_F(StageRender, CornerPinnedOutputWithHalfTheStageBlackedOut) {
    ScreenLayout layout;
    layout.blackOutsideScreens = true;
    StageScreen left;
    left.frame = NormRect{0, 0, 0.5, 1};
    layout.screens = {left};
    engine->setLayout(layout);
    OutputConfig out(QStringLiteral("Proiettore"));
    // Top-left, top-right, bottom-right, bottom-left in output fractions (y down).
    out.mapping.corners = {{0.1, 0.1}, {0.9, 0.2}, {0.8, 0.9}, {0.2, 0.8}};
    engine->setOutputs({out});
    engine->go(StageRig::colour("#FF0000", {left.id}));

    StageView view(*engine, StageSource::program(), services());
    view.setDisplayScale(1.0);
    view.setViewSize({400, 300});
    view.setOutputID(out.id);
    const QImage img = renderer().render(*view.rootLayer(), {400, 300}, 1.0, time.now());
    ASSERT_FALSE(img.isNull());

    // The canvas centre of the left screen (x 0.25, y 0.5) lands inside the
    // pinned quad on the left; the right half of the canvas is black; outside
    // the quad nothing is drawn.
    EXPECT_GT(at(img, 130, 150).red(), 200);
    EXPECT_LT(at(img, 130, 150).green(), 30);
    EXPECT_LT(at(img, 270, 150).red(), 30);
    EXPECT_LT(at(img, 10, 290).red(), 30);
    EXPECT_LT(at(img, 390, 10).red(), 30);

    // Mirrored horizontally the red half moves to the right.
    out.flipH = true;
    engine->setOutputs({out});
    const QImage flipped = renderer().render(*view.rootLayer(), {400, 300}, 1.0, time.now());
    EXPECT_GT(at(flipped, 270, 150).red(), 200);
    EXPECT_LT(at(flipped, 130, 150).red(), 30);
}

// Sixteen screens of 120 points: screens 9 and 10 are switched off, the
// output blends its right fifth. A white clip on every screen stays under the
// blackout of the switched-off screens and under the blend, whatever their
// order in the layout.
TEST_F(StageRender, ClipsOfLateScreensStayUnderTheBlackoutAndTheBlend) {
    screens(16);
    ScreenLayout layout = engine->layout();
    layout.screens[8].enabled = false;
    layout.screens[9].enabled = false;
    engine->setLayout(layout);
    OutputConfig out(QStringLiteral("Proiettore"));
    out.blend.enabled = true;
    out.blend.right = 0.2;
    engine->setOutputs({out});
    engine->go(StageRig::colour("#FFFFFF", screenIDs));

    StageView view(*engine, StageSource::program(), services());
    view.setDisplayScale(1.0);
    view.setViewSize({1920, 1080});
    view.setOutputID(out.id);
    const QImage img = renderer().render(*view.rootLayer(), {1920, 1080}, 1.0, time.now());
    ASSERT_FALSE(img.isNull());

    EXPECT_GT(at(img, 60, 540).red(), 240);     // screen 1
    EXPECT_GT(at(img, 900, 540).red(), 240);    // screen 8
    EXPECT_LT(at(img, 1020, 540).red(), 10);    // screen 9, switched off
    EXPECT_LT(at(img, 1140, 540).red(), 10);    // screen 10, switched off
    EXPECT_GT(at(img, 1260, 540).red(), 240);   // screen 11, before the blend zone
    // Screens 13 to 16 lie in the blend: darker towards the edge, black at it.
    const int mid = at(img, 1728, 540).red(), edge = at(img, 1917, 540).red();
    EXPECT_LT(mid, 200);
    EXPECT_GT(mid, 30);
    EXPECT_LT(edge, 12);
}

// A projector whose tilted corners carry a 9 × 9 mesh with smoothing 4 (1,024 pieces).
OutputConfig tiltedMeshProjector() {
    OutputConfig out(QStringLiteral("Proiettore"));
    const std::vector<NormPoint> corners = {{0.05, 0.02}, {0.97, 0.06}, {0.93, 0.95}, {0.02, 0.9}};
    out.mapping.corners = corners;
    out.mapping.warp.kind = WarpKind::mesh;
    out.mapping.warp.mesh = WarpMesh(9, 9, corners, 4);
    return out;
}

// The 1,024 pieces of a 9 × 9 mesh with smoothing 4 all show the one canvas:
// they go out in one draw call from a buffer that is written once while the
// mesh holds, and look exactly as the same pieces drawn one by one.
TEST_F(StageRender, MeshPiecesDrawInOneCallAndLookAsDrawnOneByOne) {
    screens(1);
    OutputConfig out = tiltedMeshProjector();
    engine->setOutputs({out});
    Cue checker = StageRig::colour("#FFFFFF");
    checker.generator->style = GeneratorStyle::checker;
    checker.generator->color2 = QStringLiteral("#0000FF");
    checker.generator->divisions = 12;
    engine->go(checker);
    engine->setMasterVideo(0.8);

    StageView view(*engine, StageSource::program(), services());
    view.setDisplayScale(1.0);
    view.setViewSize({640, 360});
    view.setOutputID(out.id);
    ASSERT_EQ(view.pieces().size(), 1024u);
    const QImage batched = renderer().render(*view.rootLayer(), {640, 360}, 1.0, time.now());
    ASSERT_FALSE(batched.isNull());
    const render::RenderStats first = renderer().lastStats();
    EXPECT_EQ(first.batchedPieces, 1024);
    EXPECT_EQ(first.batchUploads, 1);
    EXPECT_LT(first.drawCalls, 20);

    renderer().render(*view.rootLayer(), {640, 360}, 1.0, time.now());
    EXPECT_EQ(renderer().lastStats().batchUploads, 0);  // the mesh held
    EXPECT_EQ(renderer().lastStats().batchedPieces, 1024);

    // Every other piece a hair less opaque: no two neighbours can share a call.
    for (const auto& [key, piece] : view.pieces())
        if (key.section(QLatin1Char('/'), 1).toInt() % 2) piece->layer->setOpacity(piece->layer->opacity() * 0.999999);
    const QImage single = renderer().render(*view.rootLayer(), {640, 360}, 1.0, time.now());
    EXPECT_EQ(renderer().lastStats().batchedPieces, 0);
    EXPECT_GT(renderer().lastStats().drawCalls, 1000);
    int differing = 0, worst = 0;
    for (int y = 0; y < 360; ++y)
        for (int x = 0; x < 640; ++x) {
            const QColor a = batched.pixelColor(x, y), b = single.pixelColor(x, y);
            const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                    std::abs(a.blue() - b.blue())});
            worst = std::max(worst, d);
            if (d > 2) ++differing;
        }
    // The batch maps the corners in double precision, the single draws in the
    // shader's floats: a pixel centre right on a piece's edge may fall either
    // side. Anything more would be a piece out of place.
    EXPECT_LE(differing, 20) << "worst difference " << worst;
    // And the picture is there: the checker inside the pinned quad, black outside.
    EXPECT_GT(at(batched, 320, 180).blue(), 150);
    EXPECT_LT(at(batched, 3, 357).blue(), 10);

    // One flat colour through the mesh at 0.8: every pixel inside the quad is
    // exactly that, with no seam left open (black) or covered twice (brighter).
    for (const auto& [key, piece] : view.pieces()) piece->layer->setOpacity(0.8);
    checker.generator->style = GeneratorStyle::solid;
    engine->stopAll();
    engine->go(checker);
    const QImage flat = renderer().render(*view.rootLayer(), {640, 360}, 1.0, time.now());
    int seams = 0;
    for (int y = 60; y < 300; ++y)
        for (int x = 60; x < 580; ++x)
            if (std::abs(flat.pixelColor(x, y).red() - 204) > 2) ++seams;
    EXPECT_EQ(seams, 0);

    // A new mesh writes the buffer again.
    out.mapping.warp.mesh = WarpMesh(9, 9, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 4);
    engine->setOutputs({out});
    renderer().render(*view.rootLayer(), {640, 360}, 1.0, time.now());
    EXPECT_EQ(renderer().lastStats().batchUploads, 1);
}

// A mesh dragged point by point, its pieces moved in place, draws exactly
// what a view built afresh on the final mesh draws, and so does a frozen copy
// that shares the pieces the drag left alone with the copies taken before.
TEST_F(StageRender, AMeshDraggedInPlaceDrawsAsAViewBuiltAfresh) {
    screens(1);
    OutputConfig out = tiltedMeshProjector();
    MappingSurface surface;
    surface.corners = {{0.6, 0.6}, {0.9, 0.62}, {0.88, 0.9}, {0.62, 0.88}};
    surface.warp.kind = WarpKind::mesh;
    surface.warp.mesh = WarpMesh(3, 3, surface.corners, 2);
    out.mapping.surfaces = {surface};
    engine->setOutputs({out});
    Cue checker = StageRig::colour("#FFFFFF");
    checker.generator->style = GeneratorStyle::checker;
    checker.generator->color2 = QStringLiteral("#0000FF");
    checker.generator->divisions = 12;
    engine->go(checker);
    Cue onSurface = StageRig::colour("#00FF00");
    onSurface.surfaceID = surface.id;
    onSurface.layerOnTop = true;
    engine->go(onSurface);

    StageView view(*engine, StageSource::program(), services());
    view.setDisplayScale(1.0);
    view.setViewSize({640, 360});
    view.setOutputID(out.id);
    const QSizeF size(640, 360);
    const QImage first = renderer().render(*view.rootLayer(), size, 1.0, time.now());
    ASSERT_FALSE(first.isNull());
    render::LayerSnapshot snapshot;
    snapshot.take(view.rootLayer());

    // Each step as the editor stores it, drawn (and copied) on the way.
    const struct {
        int point;
        NormPoint to;
    } steps[] = {{40, {0.52, 0.49}}, {40, {0.54, 0.48}}, {20, {0.24, 0.27}}, {0, {0.1, 0.08}}};
    for (const auto& step : steps) {
        out.mapping.warp.mesh->points[size_t(step.point)] = step.to;
        out.mapping.surfaces[0].warp.mesh->points[4].x += 0.01;
        engine->setOutputs({out});
        renderer().render(*view.rootLayer(), size, 1.0, time.now());
        EXPECT_EQ(renderer().lastStats().batchUploads, 2);  // the main mesh and the surface's
        snapshot.take(view.rootLayer());
        EXPECT_LT(snapshot.lastCopied(), 1024);
    }
    const QImage dragged = renderer().render(*view.rootLayer(), size, 1.0, time.now());
    const QImage frozen = renderer().render(*snapshot.take(view.rootLayer()), size, 1.0, time.now());

    StageView fresh(*engine, StageSource::program(), services());
    fresh.setDisplayScale(1.0);
    fresh.setViewSize(size);
    fresh.setOutputID(out.id);
    const QImage built = renderer().render(*fresh.rootLayer(), size, 1.0, time.now());
    ASSERT_FALSE(built.isNull());
    EXPECT_GT(differingPixels(first, built), 1000) << "the drag moved the picture";
    EXPECT_EQ(differingPixels(dragged, built), 0);
    EXPECT_EQ(differingPixels(frozen, built), 0);
    // The green surface is there, and the top-left corner moved in with its point.
    EXPECT_GT(at(built, 480, 90).green(), 200);
    EXPECT_LT(at(built, 480, 90).red(), 50);
    EXPECT_LT(at(built, 40, 340).blue() + at(built, 40, 340).red(), 20);
    EXPECT_GT(at(first, 40, 340).blue() + at(first, 40, 340).red(), 100);

    // One flat colour through the dragged mesh: no piece left out (a piece
    // whose warp weighs below 0 would be clipped away), all in the batch.
    checker.generator->style = GeneratorStyle::solid;
    engine->stopAll();
    engine->go(checker);
    const QImage flat = renderer().render(*view.rootLayer(), size, 1.0, time.now());
    int holes = 0;
    for (int y = 80; y < 280; ++y)
        for (int x = 80; x < 560; ++x)
            if (flat.pixelColor(x, y).red() < 250) ++holes;
    EXPECT_EQ(holes, 0);
    EXPECT_GE(renderer().lastStats().batchedPieces, 1030);
}

}  // namespace
