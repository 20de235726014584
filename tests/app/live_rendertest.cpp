// End to end on a real engine, real stage views and a real output window
// (needs X and OpenGL): a show file named on the command line opens once the
// main window is there, its standby picture shows in PREVIEW, Space puts it on
// PROGRAM and the output, Esc clears both, Ctrl+S saves the show.
#include "app/FileHandOff.h"
#include "app/KeyRouter.h"
#include "app/MainWindow.h"
#include "shell/PanelButton.h"
#include "app/StageMonitorWidget.h"
#include "control/Diagnostics.h"
#include "control/DisplayCoordinator.h"
#include "control/ShowController.h"
#include "control/ControllerRig.h"
#include "model/ShowFile.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "playback/PlaybackEngine.h"
#include "playback/WorkRunner.h"
#include "outputs/OutputWindowController.h"
#include "outputs/StageSurface.h"
#include "render/LayerWindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace zevor;

namespace {

bool reddish(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool dark(QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }

// The one enabled menu action bound to `key` receives the shortcut, as the
// window's shortcut map would deliver it.
bool pressShortcut(QMainWindow& window, const QKeySequence& key) {
    QAction* bound = nullptr;
    for (QAction* a : window.menuBar()->findChildren<QAction*>()) {
        if (!a->isEnabled() || !a->shortcuts().contains(key)) continue;
        if (bound) return false;  // ambiguous
        bound = a;
    }
    if (!bound) return false;
    QShortcutEvent e(key, 0, false);
    return QApplication::sendEvent(bound, &e);
}

}  // namespace

TEST(LiveEndToEnd, ShowFromTheCommandLineGoesOnAirStopsAndSaves) {
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL non disponibile";
    QTemporaryDir dir;
    QImage red(64, 36, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString picture = dir.filePath("rosso.png");
    ASSERT_TRUE(red.save(picture));
    const QString showPath = dir.filePath("gala.json");
    {
        Cue cue;
        cue.number = "1";
        cue.name = "Rosso";
        cue.kind = CueKind::image;
        cue.filePath = picture;
        cue.transition = TransitionKind::cut;
        ShowFile file;
        file.name = "gala";
        file.cues = {cue};
        ASSERT_FALSE(file.write(showPath).has_value());
    }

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
    QtWindowHost::Options windowOptions;
    windowOptions.stage.clock = &time;
    QtWindowHost host(engine, windowOptions);
    MemorySettings settings;
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    zevor::test::ServiceFakes fakes;
    ControllerServices cs;
    cs.engine = &engine;
    cs.settings = &settings;
    cs.log = &log;
    cs.clock = &time;
    cs.scheduler = &time;
    cs.alerts = &alerts;
    cs.filePanels = &panels;
    cs.windowHost = &host;
    // Show files are read and written on a thread of their own, as in the application.
    static WorkPool* showFiles = new WorkPool(QStringLiteral("test-shows"), 1);
    cs.showFiles = showFiles;
    ShowController c(fakes.fill(cs));

    // Files on the command line arrive before the main window exists.
    handOffFiles(fileArguments({"kivo-zevor", showPath}), controllerTarget(c));
    EXPECT_EQ(c.pendingOpenURL, QFileInfo(showPath).absoluteFilePath());
    EXPECT_TRUE(c.cues().empty());

    ShellContext ctx;
    ctx.controller = &c;
    ctx.clock = &time;
    ctx.scheduler = &time;
    ctx.settings = &settings;
    ctx.makeStageMonitor = [&](MonitorKind kind) { return makeStageMonitorWidget(c, engine, kind, time); };
    MainWindow window(ctx);
    window.resize(1440, 900);
    window.show();
    KeyRouter keys(nullptr, [&](const ShowKeyPress& k) { return c.handleKey(k); });
    keys.setMainWindow(&window);
    qApp->installEventFilter(&keys);

    auto settle = [&] {
        for (int i = 0; i < 5; ++i) {
            time.advance(0.05);
            QApplication::processEvents();
        }
    };
    settle();
    // Until the show read on its worker is applied (a generous bound).
    const auto settleUntil = [&](const std::function<bool()>& ready) {
        for (int i = 0; i < 2000 && !ready(); ++i) {
            settle();
            showFiles->waitForDone(10);
        }
    };
    settleUntil([&] { return !c.cues().empty(); });
    ASSERT_EQ(c.cues().size(), 1u) << "the show named on the command line opened";
    EXPECT_EQ(c.fileURL(), QFileInfo(showPath).absoluteFilePath());
    EXPECT_EQ(c.selection(), c.cues()[0].id);
    EXPECT_EQ(window.windowTitle(), "gala");

    // USCITA ON opens the output window.
    window.outputButton()->click();
    settle();
    ASSERT_NE(c.displayCoordinator(), nullptr);
    ASSERT_EQ(c.displayCoordinator()->outputWindows().size(), 1u);
    auto* output = dynamic_cast<OutputWindowController*>(c.displayCoordinator()->outputWindows().begin()->second.get());
    ASSERT_NE(output, nullptr);
    ASSERT_NE(output->window(), nullptr);
    // The output window's picture on the X screen, once it shows what is
    // expected (a few presented frames at most; the bound is a safety net).
    auto outputShows = [&](bool (*expected)(QColor)) {
        auto* gl = static_cast<render::LayerWindow*>(output->surface()->glWindow());
        QColor seen;
        for (int attempt = 0; attempt < 100; ++attempt) {
            QEventLoop loop;
            auto conn = QObject::connect(gl, &render::LayerWindow::framePresented, &loop, &QEventLoop::quit);
            QTimer::singleShot(50, &loop, &QEventLoop::quit);
            gl->requestUpdate();
            loop.exec();
            QObject::disconnect(conn);
            const QRect area = output->window()->geometry();
            const QImage shot =
                QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
            if (shot.isNull()) continue;
            seen = shot.pixelColor(shot.width() / 2, shot.height() / 2);
            if (expected(seen)) return true;
        }
        ADD_FAILURE() << "output window centre " << seen.name().toStdString();
        return false;
    };
    // A pane draws in a window of its own: its centre as the X screen shows it.
    auto paneCentre = [&](const char* name) {
        auto* w = window.findChild<QWidget*>(name);
        EXPECT_NE(w, nullptr) << name;
        if (!w) return QColor();
        const QPoint at = w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2));
        const QImage img = QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
        return img.isNull() ? QColor() : img.pixelColor(0, 0);
    };
    // A pane draws the view the frame clock last brought up to date, on its
    // drawing thread: polled until it shows what is expected (the bound is a
    // safety net).
    auto paneShows = [&](const char* name, bool (*expected)(QColor)) {
        QColor seen;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (expected(seen = paneCentre(name))) return true;
            settle();
            QThread::msleep(10);
        }
        ADD_FAILURE() << name << " centre " << seen.name().toStdString();
        return false;
    };
    EXPECT_TRUE(paneShows("programPicture", dark));
    EXPECT_TRUE(paneShows("previewPicture", reddish));

    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&window, &space);
    settle();
    EXPECT_TRUE(paneShows("programPicture", reddish));
    EXPECT_TRUE(outputShows(reddish));

    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &esc);
    settle();
    EXPECT_TRUE(paneShows("programPicture", dark));
    EXPECT_TRUE(outputShows(dark));

    // An edit, then Ctrl+S writes the show's own file without asking.
    c.addBlackout();
    ASSERT_TRUE(c.isDirty());
    EXPECT_EQ(window.windowTitle(), "gala — modificato");
    ASSERT_TRUE(pressShortcut(window, QKeySequence(Qt::CTRL | Qt::Key_S)));
    settleUntil([&] { return !c.isDirty(); });
    EXPECT_FALSE(c.isDirty());
    EXPECT_TRUE(panels.asked().empty());
    EXPECT_EQ(ShowFile::read(showPath).cues.size(), 2u);
    EXPECT_EQ(window.windowTitle(), "gala");
    qApp->removeEventFilter(&keys);
}
