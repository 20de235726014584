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

}  // namespace
