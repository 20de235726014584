// The mapping canvas on a real X display with OpenGL: a drag of corner 2 on
// the live picture moves the picture's corner on the canvas and on the
// output, both redrawn from the one change; the probe's render of output 1
// after the same script shows the corner moved.

#include "MappingWindowRig.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/WarpOverlayView.h"
#include "playback/PlaybackEngine.h"
#include "outputs/StageSurface.h"
#include "render/LayerWidget.h"
#include "support/Probe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>

#include <gtest/gtest.h>

namespace zevor {
namespace {

// Runs the event loop until `done` holds (a generous deadline, not a measurement).
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void mouse(QWidget& w, QEvent::Type type, QPointF at) {
    const bool move = type == QEvent::MouseMove;
    QMouseEvent e(type, at, w.mapToGlobal(at), move ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

bool lit(const QImage& img, double fx, double fy) {
    const QColor c = img.pixelColor(int(fx * (img.width() - 1)), int(fy * (img.height() - 1)));
    return qGray(c.rgb()) > 200;
}

TEST(MappingCanvasOnScreen, CornerDragRedrawsCanvasAndOutputFromOneChange) {
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL assente";
    test::MappingWindowRig r;
    r.engine().go(test::StageRig::colour(QStringLiteral("#FFFFFF")));
    // The output as its window draws it: a stage view registered with the engine.
    auto output = r.stage.view(StageSource::program(), {192, 108}, r.id(0));
    auto& w = r.open(true);
    w.show();
    auto* picture = w.canvas().stack()->findChild<render::LayerWidget*>(QStringLiteral("mappingPicture"));
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(waitFor([&] { return picture->framesPresented() >= 1 && picture->isValid(); }));
    StageView* canvasView = w.canvas().stageView();
    ASSERT_NE(canvasView, nullptr);
    EXPECT_EQ(canvasView->outputID(), r.id(0));
    ASSERT_TRUE(waitFor([&] {
        const QImage before = picture->grabFramebuffer();
        return !before.isNull() && lit(before, 0.95, 0.95);
    }));

    const uint64_t canvasRenders = canvasView->renderCount();
    const uint64_t outputRenders = output->renderCount();
    const uint64_t frames = picture->framesPresented();
    auto* overlay = dynamic_cast<WarpOverlayView*>(w.canvas().modeOverlay(MappingMode::corners));
    ASSERT_NE(overlay, nullptr);
    const QSizeF size = overlay->pictureSize();
    mouse(*overlay, QEvent::MouseButtonPress, {size.width() - 2, size.height() - 2});
    mouse(*overlay, QEvent::MouseMove, {size.width() * 0.75, size.height() * 0.75});
    mouse(*overlay, QEvent::MouseButtonRelease, {size.width() * 0.75, size.height() * 0.75});
    const NormPoint moved = r.engine().outputs()[0].mapping.corners[2];
    EXPECT_NEAR(moved.x, 0.75, 1e-9);
    EXPECT_NEAR(moved.y, 0.75, 1e-9);
    EXPECT_EQ(w.state().selectedCorner(), 2);

    // Both views rebuilt once from the last change (the press was one too).
    EXPECT_GT(canvasView->renderCount(), canvasRenders);
    EXPECT_GT(output->renderCount(), outputRenders);
    ASSERT_TRUE(waitFor([&] { return picture->framesPresented() > frames; }));
    ASSERT_TRUE(waitFor([&] {
        const QImage after = picture->grabFramebuffer();
        return !after.isNull() && !lit(after, 0.95, 0.95) && lit(after, 0.05, 0.05) && lit(after, 0.6, 0.6);
    })) << "the canvas shows the bottom-right corner pulled in";
}

TEST(MappingCanvasOnScreen, ProbeRenderOfTheOutputShowsTheDraggedCorner) {
    const QString script = test::writeTempFile(QStringLiteral("drag.txt"),
                                               "add generator solid\n"
                                               "{\"action\":\"go\"}\n"
                                               "advance 1\n"
                                               "mapping open\n"
                                               "mapping drag 1000 562.5 750 421.875\n");
    const QString png = test::writeTempFile(QStringLiteral("uscita.png"), {});
    const auto r = test::runProbe({QStringLiteral("render"), QStringLiteral("new"), QStringLiteral("--script"), script,
                                   QStringLiteral("--output"), QStringLiteral("1"), QStringLiteral("--size"),
                                   QStringLiteral("192x108"), QStringLiteral("--png"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(lit(img, 0.05, 0.05));
    EXPECT_TRUE(lit(img, 0.6, 0.6));
    EXPECT_FALSE(lit(img, 0.95, 0.95));  // outside the pulled-in corner
    EXPECT_FALSE(lit(img, 0.9, 0.8));
}

// Two mesh points of a 9 × 9 grid with curvature 4 dragged on the canvas: the
// probe's render of the output shows the flat colour everywhere, no piece of
// the bent mesh left out.
TEST(MappingCanvasOnScreen, ProbeRenderOfADraggedSmoothMeshHasNoHoles) {
    const QString script = test::writeTempFile(QStringLiteral("mesh.txt"),
                                               "add generator solid\n"
                                               "{\"action\":\"go\"}\n"
                                               "advance 1\n"
                                               "mapping open\n"
                                               "mapping setkind mesh\n"
                                               "mapping mesh columns 9\n"
                                               "mapping mesh rows 9\n"
                                               "mapping mesh curvature 4\n"
                                               "mapping drag 500 281.25 530 300 steps 6\n"
                                               "mapping drag 625 351.5625 600 380 steps 6\n");
    const QString png = test::writeTempFile(QStringLiteral("uscita.png"), {});
    const auto r = test::runProbe({QStringLiteral("render"), QStringLiteral("new"), QStringLiteral("--script"), script,
                                   QStringLiteral("--output"), QStringLiteral("1"), QStringLiteral("--size"),
                                   QStringLiteral("640x360"), QStringLiteral("--png"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    int dark = 0;
    for (int y = 2; y < img.height() - 2; ++y)
        for (int x = 2; x < img.width() - 2; ++x) dark += qGray(img.pixel(x, y)) < 200;
    EXPECT_EQ(dark, 0);
}

}  // namespace
}  // namespace zevor
