// End to end on a real engine and real stage views (needs X and OpenGL): the
// standby picture shows in PREVIEW, Space puts it on PROGRAM, Esc clears it.
#include "app/KeyRouter.h"
#include "app/MainWindow.h"
#include "app/ShowKeys.h"
#include "app/StageMonitorWidget.h"
#include "control/Diagnostics.h"
#include "control/ShowController.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "playback/PlaybackEngine.h"
#include "playback/WorkRunner.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool dark(QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }

}  // namespace

TEST(LiveEndToEnd, SpaceSendsTheStandbyPictureToProgramAndEscapeClearsIt) {
    QTemporaryDir dir;
    QImage red(64, 36, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = dir.filePath("rosso.png");
    ASSERT_TRUE(red.save(picture));

    VirtualTime time;
    Diagnostics log(dir.filePath("log"), time.wall());
    InlineRunner runner;
    PlaybackEngine::Services es;
    es.clock = &time;
    es.wall = &time.wall();
    es.scheduler = &time;
    es.loader = &runner;
    es.diagnostics = &log;
    PlaybackEngine engine(es);
    MemorySettings settings;
    ControllerServices cs;
    cs.engine = &engine;
    cs.settings = &settings;
    cs.log = &log;
    cs.clock = &time;
    cs.scheduler = &time;
    ShowController c(cs);

    ShellContext ctx;
    ctx.controller = &c;
    ctx.clock = &time;
    ctx.scheduler = &time;
    ctx.makeStageMonitor = [&](MonitorKind kind) { return makeStageMonitorWidget(c, kind, time); };
    MainWindow window(ctx);
    window.resize(1440, 900);
    window.show();
    KeyRouter keys(nullptr, [&](const KeyInput& k) { return handleShowKey(k, c); });
    keys.setMainWindow(&window);
    qApp->installEventFilter(&keys);

    Cue cue;
    cue.number = "1";
    cue.name = "Rosso";
    cue.kind = CueKind::image;
    cue.filePath = picture;
    cue.transition = TransitionKind::cut;
    c.setCues({cue});
    c.setSelection(cue.id);

    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            time.advance(0.05);
            QApplication::processEvents();
        }
    };
    auto centre = [&](const char* name) {
        auto* w = window.findChild<QOpenGLWidget*>(name);
        EXPECT_NE(w, nullptr) << name;
        if (!w) return QColor();
        const QImage img = w->grabFramebuffer();
        return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
    };
    settle();
    const QColor before = centre("programPicture");
    if (!before.isValid()) GTEST_SKIP() << "OpenGL non disponibile";
    EXPECT_TRUE(dark(before)) << before.name().toStdString();
    EXPECT_TRUE(reddish(centre("previewPicture"))) << centre("previewPicture").name().toStdString();

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&window, &space);
    settle();
    EXPECT_TRUE(reddish(centre("programPicture"))) << centre("programPicture").name().toStdString();

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &esc);
    settle();
    EXPECT_TRUE(dark(centre("programPicture"))) << centre("programPicture").name().toStdString();
    qApp->removeEventFilter(&keys);
}
