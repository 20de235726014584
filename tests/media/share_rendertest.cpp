// The program drawn offscreen for the share and read back without waiting
// (needs X and OpenGL: runs under xvfb).
#include "FakeCamera.h"
#include "support/stage/StageRig.h"

#include "media/share/GLShareCanvas.h"
#include "render/OffscreenRenderer.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::media;
using zevor::media::test::waitFor;

namespace {

// Draws the stage's program through a real GLShareCanvas. Pictures arrive only through poll(), so
// each test has to keep polling until its callback has run.
class ShareCanvasRender : public ::testing::Test, public zevor::test::StageRig {
protected:
    void SetUp() override {
        canvas = std::make_unique<GLShareCanvas>(*engine, services(), time);
        // Without a usable OpenGL context the skip also keeps the test body from running, so the
        // tests need not check the canvas again.
        if (!canvas->isValid()) GTEST_SKIP() << canvas->errorText().toStdString();
        // Red on the top half of the canvas only, black elsewhere.
        ScreenLayout layout;
        // No screen covers the bottom half, so this setting is what makes it black.
        layout.blackOutsideScreens = true;
        StageScreen top;
        top.frame = NormRect{0, 0, 1, 0.5};
        layout.screens = {top};
        engine->setLayout(layout);
        // The cue is aimed at the screen by its id, so the layout holding that screen is set
        // first.
        engine->go(StageRig::colour("#FF0000", {top.id}));
    }
    // Turns draw and callback into one blocking call. The picture is moved out of the callback,
    // and polling goes on until it has come or the wait runs out, which leaves a null image.
    QImage drawn(QSize size) {
        QImage out;
        bool got = false;
        EXPECT_TRUE(canvas->draw(size, [&](QImage img) {
            out = std::move(img);
            got = true;
        }));
        EXPECT_TRUE(waitFor([&] {
            canvas->poll();
            return got;
        }));
        return out;
    }
    std::unique_ptr<GLShareCanvas> canvas;
};

}  // namespace

TEST_F(ShareCanvasRender, TheProgramIsReadBackTopFirstLikeTheOffscreenPicture) {
    const QImage shared = drawn({320, 180});
    ASSERT_EQ(shared.size(), QSize(320, 180));
    EXPECT_EQ(shared.format(), QImage::Format_ARGB32_Premultiplied);
    render::OffscreenRenderer reference;
    auto view = this->view(StageSource::program(), {320, 180});
    const QImage expected = reference.render(*view->rootLayer(), {320, 180}, 1.0, time.now());
    ASSERT_FALSE(expected.isNull());
    // Two points lie above the middle row, 90, and two below it, so an upside-down picture would
    // differ from the reference.
    for (QPoint p : {QPoint(10, 10), QPoint(160, 40), QPoint(10, 170), QPoint(300, 150)})
        EXPECT_EQ(shared.pixelColor(p), expected.pixelColor(p)) << p.x() << "," << p.y();
    // Fixed colours as well, so that two pictures wrong in the same way cannot pass by agreeing.
    EXPECT_GT(shared.pixelColor(160, 20).red(), 200) << "the top half is red";
    EXPECT_LT(shared.pixelColor(160, 160).red(), 30) << "the bottom half is black";
}

TEST_F(ShareCanvasRender, TwoReadBacksAtMostAndANewSizeOrARelease) {
    int delivered = 0;
    auto count = [&](QImage img) { delivered += img.isNull() ? 0 : 1; };
    ASSERT_TRUE(canvas->draw({64, 36}, count));
    ASSERT_TRUE(canvas->draw({64, 36}, count));
    // Both buffers may still be read; a third draw is then missed, never waited for.
    if (canvas->inFlight() == 2) {
        EXPECT_FALSE(canvas->draw({64, 36}, count));
    }
    ASSERT_TRUE(waitFor([&] {
        canvas->poll();
        return canvas->inFlight() == 0;
    }));
    EXPECT_GE(delivered, 2);
    EXPECT_EQ(drawn({100, 50}).size(), QSize(100, 50));

    // A release drops what is still being read without handing it over.
    const int before = delivered;
    ASSERT_TRUE(canvas->draw({64, 36}, count));
    // The callback counts delivered pictures, so an unchanged count after the next poll() shows
    // that the dropped read was not handed over late.
    canvas->release();
    EXPECT_EQ(canvas->inFlight(), 0);
    canvas->poll();
    EXPECT_EQ(delivered, before);
    EXPECT_EQ(drawn({64, 36}).size(), QSize(64, 36)) << "drawing again after a release";
}

TEST_F(ShareCanvasRender, TheCanvasGoesWithPicturesUnderWayAndHandsNoneOver) {
    int calls = 0;
    auto count = [&](QImage) { ++calls; };
    // Large pictures make it likely that both reads are still under way when the canvas is
    // destroyed.
    ASSERT_TRUE(canvas->draw({1920, 1080}, count));
    ASSERT_TRUE(canvas->draw({1920, 1080}, count));
    canvas.reset();
    // Gives a call left in the event queue its chance to run. This counter also counts null
    // pictures, so even an empty delivery would fail.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}
