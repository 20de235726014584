// The stage view drawn by OpenGL: a corner-pinned output and the blackout of
// the layout (needs X and OpenGL: runs under xvfb).
#include "stage_support.h"

#include "render/OffscreenRenderer.h"

#include <gtest/gtest.h>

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

class StageRender : public ::testing::Test, public StageFixture {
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
    engine->go(StageFixture::colour("#FF0000", {left.id}));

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
    engine->go(StageFixture::colour("#FFFFFF", screenIDs));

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

}  // namespace
