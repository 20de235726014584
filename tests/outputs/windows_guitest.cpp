// Real output and monitor windows on two displays of Qt's offscreen
// platform. A run with one screen (the usual gui environment) runs each test
// again in a child process given a two-screen configuration.
#include "support/TwoDisplays.h"
#include "control/Diagnostics.h"
#include "control/DisplayCoordinator.h"
#include "control/ShowController.h"
#include "control/ControllerRig.h"
#include "playback/PlaybackEngine.h"
#include "outputs/OutputWindowController.h"
#include "outputs/OutputWindowFrames.h"
#include "outputs/StageSurface.h"
#include "platform/FakeTime.h"
#include "platform/qt/QtDisplays.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;

namespace {


// Builds a real engine and controller around a virtual clock and fake services. The members are in
// order of need: the log uses the folder and the clock, the engine uses the log, and the
// controller uses all of them. Keep that order when adding a member, since construction follows it
// and destruction runs it backwards.
struct Stage {
    QTemporaryDir dir;
    VirtualTime time{10.0};
    Diagnostics log{dir.path() + QStringLiteral("/logs"), time.wall()};
    std::unique_ptr<PlaybackEngine> engine;
    QtDisplayList realDisplays;
    FakeDisplays displays;  // the controller's view, so a display can be taken away
    zevor::test::ServiceFakes fakes;
    std::unique_ptr<ShowController> controller;

    Stage() {
        PlaybackEngine::Services s;
        s.clock = &time;
        s.wall = &time.wall();
        s.scheduler = &time;
        s.diagnostics = &log;
        engine = std::make_unique<PlaybackEngine>(s);
        // Filled before the controller is built, because the controller picks the first output's
        // display at start-up and has to find both displays there.
        displays.set(realDisplays.screens());
        ControllerServices c;
        c.engine = engine.get();
        c.log = &log;
        c.clock = &time;
        c.scheduler = &time;
        c.displays = &displays;
        // The factory ignores its argument and hands the host this stage's concrete engine. It
        // captures `this`, so a Stage must stay where it was built and must not be copied or
        // moved.
        c.makeWindowHost = [this](PlaybackApi&) {
            QtWindowHost::Options o;
            o.stage.clock = &time;
            o.placesOnDisplays = true;
            return std::make_unique<QtWindowHost>(*engine, o);
        };
        controller = std::make_unique<ShowController>(fakes.fill(c));
    }
    // The controller goes first, while the engine, displays, fakes and clock that it points to are
    // still alive.
    ~Stage() { controller.reset(); }

    DisplayCoordinator& coordinator() { return *controller->displayCoordinator(); }
    // Goes from the output's position to its id and from there to its window controller. The
    // result is null after the window was closed, because the controller stays in the map; an id
    // that is not in the map makes `at` throw.
    QWidget* outputWindow(int i) {
        const auto& id = engine->outputs()[size_t(i)].id;
        return static_cast<OutputWindowController&>(*coordinator().outputWindows().at(id)).window();
    }
    OutputWindowController& outputController(int i) {
        const auto& id = engine->outputs()[size_t(i)].id;
        return static_cast<OutputWindowController&>(*coordinator().outputWindows().at(id));
    }
    // Closing a monitor takes its entry out of the map, so `at` throws for a closed one where
    // `outputWindow` would return null. Check with `count` when the monitor may be gone.
    QWidget* monitorWindow(const QUuid& id) {
        return static_cast<MonitorWindowController&>(*coordinator().monitorWindows().at(id)).window();
    }
    // Both outputs name the same display. The first takes it full screen and the second has to
    // fall back to a window, which gives the tests one of each kind.
    void twoOutputsOnTheSecondDisplay() {
        auto outputs = engine->outputs();
        OutputConfig second{QStringLiteral("Uscita 2")};
        second.displayID = outputs[0].displayID;
        second.displayName = outputs[0].displayName;
        outputs.push_back(second);
        engine->setOutputs(outputs);
    }
};

// The two screens lie side by side on one desktop: the second starts at x 1920, where the first
// ends.
const QRect kMain(0, 0, 1920, 1080);
const QRect kSecond(1920, 0, 1920, 1080);

}  // namespace

TEST(WindowsOnTwoDisplays, OutputsFillTheSecondDisplayOrFallBackToAWindow) {
    // Stands before any Stage is built, as the rest of the body counts on two screens being there.
    // A true result means that this process has nothing left to check.
    if (zevor::test::ranWithTwoDisplays(QSize(1920, 1080))) return;
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    Stage s;
    ASSERT_EQ(s.engine->outputs()[0].displayName, QStringLiteral("HDMI-1")) << "start-up picks the second display";
    s.twoOutputsOnTheSecondDisplay();
    s.controller->setOutputVisible(true);

    QWidget* first = s.outputWindow(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->screen()->name(), QStringLiteral("HDMI-1"));
    EXPECT_EQ(first->geometry(), kSecond);
    EXPECT_TRUE(first->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(first->windowFlags() & Qt::WindowStaysOnTopHint);
    // The full-screen output hides the pointer; the output in a window and the monitors, further
    // down, keep it.
    EXPECT_EQ(first->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(s.outputController(0).fullScreenDisplay(), displayIdForName(QStringLiteral("HDMI-1")));
    ASSERT_NE(s.outputController(0).surface(), nullptr);
    EXPECT_TRUE(s.outputController(0).surface()->stageView().isProjector);
    EXPECT_TRUE(s.outputController(0).surface()->stageView().hidesCursor);
    // The offscreen platform has OpenGL only when an X display is at hand
    // (under xvfb-run); with or without it the window opens all the same.
    QOpenGLContext probe;
    EXPECT_EQ(s.outputController(0).surface()->usesOpenGL(), probe.create());

    QWidget* second = s.outputWindow(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(second->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Uscita 2"));
    EXPECT_EQ(second->geometry().size(), QSize(960, 540));
    // The position comes from the same helper the program uses, with the output's index 1, so the
    // test ties the window to its slot on the primary screen. Only the size, 960 by 540, is
    // spelled out.
    EXPECT_EQ(second->geometry(), outputWindowRect(QGuiApplication::primaryScreen()->availableGeometry(), 1));
    EXPECT_NE(second->cursor().shape(), Qt::BlankCursor);
    // No value here means that the output stands in a window and holds no display.
    EXPECT_EQ(s.outputController(1).fullScreenDisplay(), std::nullopt);
}

TEST(WindowsOnTwoDisplays, IdentificationCardsStandOverTheOutputsInWindows) {
    if (zevor::test::ranWithTwoDisplays(QSize(1920, 1080))) return;
    Stage s;
    s.twoOutputsOnTheSecondDisplay();
    auto outputs = s.engine->outputs();
    OutputConfig third{QStringLiteral("Regia")};
    // This output asks for a window itself, while output 1 gets one because its display is taken.
    // Both kinds must get a card.
    third.windowed = true;
    outputs.push_back(third);
    s.engine->setOutputs(outputs);
    s.controller->setOutputVisible(true);
    ASSERT_TRUE(s.outputController(0).fullScreenDisplay());

    const auto frames = windowedOutputFrames(&s.coordinator());
    ASSERT_EQ(frames.size(), 2u) << "the full-screen output has its display's card";
    const auto cards = s.controller->identificationCards(frames);
    // Two displays and two windows make four cards, with the windows' cards last. Output 1 is
    // therefore at `cards[2]` with number "2", and output 2 at `cards[3]` with number "3".
    ASSERT_EQ(cards.size(), 4u);
    for (int i : {1, 2}) {
        SCOPED_TRACE(i);
        const IdentificationCard& card = cards[size_t(i) + 1];
        EXPECT_EQ(card.number, QString::number(i + 1));
        EXPECT_EQ(card.title, s.engine->outputs()[size_t(i)].name);
        EXPECT_EQ(card.subtitle, QStringLiteral("Uscita in finestra"));
        EXPECT_TRUE(card.detail.isEmpty());
        EXPECT_TRUE(card.highlighted);
        EXPECT_EQ(card.frame, s.outputWindow(i)->frameGeometry());
    }
    // The windows are placed by output index, so two of them do not cover each other exactly and
    // both cards can be read.
    EXPECT_NE(cards[2].frame, cards[3].frame);
    // A closed window, and the outputs switched off: no card over them.
    s.outputWindow(2)->close();
    EXPECT_EQ(windowedOutputFrames(&s.coordinator()).size(), 1u);
    s.controller->setOutputVisible(false);
    EXPECT_TRUE(windowedOutputFrames(&s.coordinator()).empty());
    // A missing coordinator is accepted and gives an empty list, so callers need no check of their
    // own.
    EXPECT_TRUE(windowedOutputFrames(nullptr).empty());
}

TEST(WindowsOnTwoDisplays, ClosingTheLastOutputWindowTurnsTheOutputsOff) {
    if (zevor::test::ranWithTwoDisplays(QSize(1920, 1080))) return;
    Stage s;
    s.twoOutputsOnTheSecondDisplay();
    s.controller->setOutputVisible(true);
    s.outputWindow(1)->close();
    // Moves the clock by nothing, which lets work that is already due on the virtual scheduler
    // run. The same step follows the second close, before the outputs are expected to be off.
    s.time.advance(0);
    // One of the two windows is still open, so the outputs stay on; closing the other one is what
    // switches them off.
    EXPECT_TRUE(s.controller->outputVisible());
    EXPECT_EQ(s.outputWindow(1), nullptr);
    s.outputWindow(0)->close();
    s.time.advance(0);
    EXPECT_FALSE(s.controller->outputVisible());
    // Switching on again builds new windows.
    s.controller->setOutputVisible(true);
    ASSERT_NE(s.outputWindow(0), nullptr);
    EXPECT_EQ(s.outputWindow(0)->geometry(), kSecond);
}

TEST(WindowsOnTwoDisplays, AMonitorNeverLandsOnTheMainDisplay) {
    if (zevor::test::ranWithTwoDisplays(QSize(1920, 1080))) return;
    Stage s;
    ControlMonitor onMain, onSecond;
    onMain.name = QStringLiteral("Principale");
    onMain.windowed = false;
    // This monitor asks for full screen on the main display. It gets an ordinary framed window
    // there instead, in slot 0.
    onMain.displayID = displayIdForName(QStringLiteral("DP-1"));
    onSecond.name = QStringLiteral("Regia");
    onSecond.windowed = false;
    onSecond.displayID = displayIdForName(QStringLiteral("HDMI-1"));
    s.controller->setMonitors({onMain, onSecond});

    QWidget* main = s.monitorWindow(onMain.id);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(main->geometry(), monitorWindowRect(kMain, 0));
    QWidget* second = s.monitorWindow(onSecond.id);
    EXPECT_EQ(second->geometry(), kSecond) << "the second display is free while the outputs are off";
    EXPECT_TRUE(second->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_NE(second->cursor().shape(), Qt::BlankCursor);

    s.controller->setOutputVisible(true);  // the output takes the second display
    // Looked up again because the move from full screen to a window may have replaced the widget;
    // the earlier pointer must not be used past this point.
    second = s.monitorWindow(onSecond.id);
    // With its display taken, the monitor falls back to the main display. It is second in the
    // list, hence slot 1.
    EXPECT_EQ(second->geometry(), monitorWindowRect(kMain, 1));
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Regia"));

    // A new title alone keeps the window.
    auto list = s.controller->monitors();
    list[1].name = QStringLiteral("Regia video");
    s.controller->setMonitors(list);
    // The same address shows that the window was kept, so a rename during a show does not make the
    // picture blink out.
    EXPECT_EQ(s.monitorWindow(onSecond.id), second);
    EXPECT_EQ(second->windowTitle(), QStringLiteral("Regia video"));

    // The operator closes it: the monitor is switched off in the show.
    second->close();
    EXPECT_FALSE(s.controller->monitors()[1].enabled);
    // Uses `count` because `monitorWindow` would throw here: the closed monitor has left the map.
    // `second` is not touched after the close either.
    EXPECT_EQ(s.coordinator().monitorWindows().count(onSecond.id), 0u);
}

TEST(WindowsOnTwoDisplays, RemovingTheSecondDisplayShowsTheLostDisplayMessage) {
    if (zevor::test::ranWithTwoDisplays(QSize(1920, 1080))) return;
    Stage s;
    s.controller->setOutputVisible(true);
    ASSERT_EQ(s.outputWindow(0)->geometry(), kSecond);
    // Takes the second display away from the controller's view alone; Qt still has both screens.
    // The reaction is immediate, so the clock need not advance before the checks.
    s.displays.set({s.displays.screens().front()});
    EXPECT_EQ(s.controller->message(),
              QStringLiteral("Display scollegato: Uscita 1 passa in finestra finché non torna."));
    QWidget* w = s.outputWindow(0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->geometry(), outputWindowRect(QGuiApplication::primaryScreen()->availableGeometry(), 0));
    // Back again: full screen there.
    s.displays.set(s.realDisplays.screens());
    // The window is fetched again, since going back to full screen may have built a new one.
    EXPECT_EQ(s.outputWindow(0)->geometry(), kSecond);
}

TEST(OutputWindowController, HideAndTheOperatorsClose) {
    VirtualTime time;
    PlaybackEngine::Services es;
    es.clock = &time;
    es.wall = &time.wall();
    es.scheduler = &time;
    PlaybackEngine engine(es);
    OutputWindowController c(engine, engine.outputs()[0].id);
    c.hide();  // no window: only forgets the display
    EXPECT_EQ(c.window(), nullptr);
    int closes = 0;
    // Counts closes that come from the window itself. The count must rise for the operator's
    // close, and stay put when `show` replaces a window or `hide` takes it down.
    c.onClose = [&] { ++closes; };
    c.show(nullptr, true, QStringLiteral("Uscita 1"), 0);
    QWidget* first = c.window();
    ASSERT_NE(first, nullptr);
    c.show(nullptr, true, QStringLiteral("Uscita 1"), 0);
    EXPECT_NE(c.window(), first) << "every show builds a new window";
    EXPECT_EQ(engine.viewCount(), 1u) << "the old stage view left the engine";
    c.window()->close();
    // Exactly one: the second `show` above also got rid of a window, and that did not count as a
    // close.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(c.window(), nullptr);
    // The window is already gone, so this must not report the close a second time.
    c.hide();
    EXPECT_EQ(closes, 1);
    c.show(nullptr, true, QStringLiteral("Uscita 1"), 0);
    c.hide();
    EXPECT_EQ(closes, 1) << "closing by the program does not report";
}
