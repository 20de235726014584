// An output window draws its stage view through OpenGL (needs X and OpenGL).
#include "playback/PlaybackEngine.h"
#include "outputs/OutputWindowController.h"
#include "outputs/StageSurface.h"
#include "platform/FakeTime.h"
#include "render/LayerWindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zevor;

TEST(OutputWindowOnScreen, DrawsTheProgramThroughOpenGL) {
    // Without OpenGL the surface has no such window to wait for, so the test is skipped and not
    // failed.
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL assente";
    VirtualTime time;
    PlaybackEngine::Services es;
    es.clock = &time;
    es.wall = &time.wall();
    es.scheduler = &time;
    PlaybackEngine engine(es);
    engine.setShowTestPattern(true);  // something other than black to see
    OutputWindowController output(engine, engine.outputs()[0].id, {&time});
    output.show(nullptr, true, QStringLiteral("Uscita 1"), 0);
    ASSERT_NE(output.surface(), nullptr);
    ASSERT_TRUE(output.surface()->usesOpenGL());
    // The cast is unchecked and rests on the assertion just above that the surface draws through
    // OpenGL.
    auto* gl = static_cast<render::LayerWindow*>(output.surface()->glWindow());
    int frames = 0;
    QEventLoop loop;
    // Connected before the first update is requested, so no frame is missed. The loop ends at the
    // second frame or when the timer fires; after a timeout, one frame is still enough to go on.
    QObject::connect(gl, &render::LayerWindow::framePresented, &loop, [&] {
        if (++frames >= 2) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a measurement
    gl->requestUpdate();
    loop.exec();
    ASSERT_GT(frames, 0) << "no frame presented";
    EXPECT_EQ(output.surface()->stageView().viewSize(), QSizeF(960, 540));
    EXPECT_EQ(gl->root(), output.surface()->stageView().rootLayer());

    const QRect area = output.window()->geometry();
    // Window id 0 grabs from the screen itself, so the shot holds what was really shown at the
    // window's place.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    ASSERT_FALSE(shot.isNull());
    int lit = 0;
    // Looks at every eighth pixel both ways, 120 by 68 points for a 960 by 540 shot. One point
    // with a grey level above 40 is enough.
    for (int y = 0; y < shot.height(); y += 8)
        for (int x = 0; x < shot.width(); x += 8)
            if (qGray(shot.pixel(x, y)) > 40) ++lit;
    EXPECT_GT(lit, 0) << "the test pattern reached the screen";
}
