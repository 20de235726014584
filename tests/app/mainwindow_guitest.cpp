// The main window on a controller with a recording engine: every control
// reaches the controller as the right command, the captions follow the show,
// the panel flags open their windows, and each mode looks as it should.
#include "app/CueSplitter.h"
#include "app/DurationField.h"
#include "app/FileHandOff.h"
#include "app/KeyRouter.h"
#include "app/MainWindow.h"
#include "shell/MidiLearn.h"
#include "app/MonitorSheet.h"
#include "shell/PanelButton.h"
#include "shell/HeaderBar.h"
#include "app/PanelFlags.h"
#include "shell/RemoteControlApi.h"
#include "app/Startup.h"
#include "app/TBar.h"
#include "shell/Texts.h"
#include "shell/VerticalFader.h"
#include "shell/Theme.h"
#include "app/WindowRegistry.h"
#include "audio/views/MixerViews.h"
#include "control/Diagnostics.h"
#include "control/FakePlayback.h"
#include "control/ControllerRig.h"
#include "control/ShowController.h"
#include "model/ShowFile.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "render/FrameClock.h"
#include "layout/views/ScreenBar.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QScopeGuard>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace zevor;
using Action = ShowCommand::Action;

namespace {

// Builds a complete main window on fake services, sends it synthetic Qt events and checks what
// comes out. An event reaches a widget, the widget calls the controller, and the controller
// reports a ShowCommand that Shell stores in `commands`; questions and file panels are recorded by
// their fakes. Time is virtual, so deferred work waits until a test runs the pending tasks,
// advances the clock or delivers posted events. Answers and file paths have to be queued before
// the action that asks for them. The learning remote, event filters, default locale and frame
// clock are process-wide and are put back afterwards.
void mouse(QWidget* w, QEvent::Type type, QPointF pos) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press and release at the centre, without a move between. sendEvent() delivers straight to the
// widget with no hit test, so a click that works says nothing about the widget being visible or
// uncovered. It also returns after the handler has run, so recorded commands can be read on the
// next line.
void click(QWidget* w) {
    const QPointF c = QRectF(w->rect()).center();
    mouse(w, QEvent::MouseButtonPress, c);
    mouse(w, QEvent::MouseButtonRelease, c);
}

// An image cue without a file path. Callers that need another kind, a file or screens change the
// returned copy before they hand it to the controller.
Cue makeCue(const QString& number, const QString& name) {
    Cue c;
    c.number = number;
    c.name = name;
    c.kind = CueKind::image;
    return c;
}

// Displays that change only when asked for again (no change signal).
struct QuietDisplays final : DisplayList {
    // Starts empty. A test that changes it sees the effect only once something calls screens()
    // again, because the change callback is dropped; the monitor sheet's refresh button is tested
    // that way.
    std::vector<ScreenInfo> list;
    std::vector<ScreenInfo> screens() const override { return list; }
    void observeChanges(std::function<void()>) override {}
};

// Keeps one entry per show() call, so a test can tell both how often cards were shown and what the
// last call carried. hide() leaves the record untouched.
struct RecordingIdentifier final : ScreenIdentifierService {
    std::vector<std::vector<IdentificationCard>> shown;
    void show(const std::vector<IdentificationCard>& cards) override { shown.push_back(cards); }
    void hide() override {}
};

// One running application per test. The order of the members is part of the contract: the
// controller is given the addresses of the engine, settings, log, clock and alerts, so those are
// declared before it and outlive it. The window comes after the things its context points to. A
// new service belongs above `controller`.
struct Shell {
    QTemporaryDir logDir;
    VirtualTime time;
    MemorySettings settings;
    FakePlayback engine;
    ScriptedAlerts alerts;
    ScriptedFilePanels panels;
    QuietDisplays displays;
    RecordingIdentifier identifier;
    // Built from `logDir` and `time`, which therefore have to be declared higher up: members are
    // initialised in declaration order, whatever an initialiser list says.
    Diagnostics log{logDir.path(), time.wall()};
    zevor::test::ServiceFakes fakes;
    std::unique_ptr<ShowController> controller;
    WindowRegistry windows;
    LocalRemoteControl remote;
    std::vector<ShowCommand> commands;
    int quits = 0;
    std::vector<std::pair<QString, QString>> liveSources;
    std::unique_ptr<MainWindow> window;
    // Stays null unless the shell was asked for a mixer. The panel is a child widget with a Qt
    // parent, so a QPointer is used: it turns null by itself when the panel is deleted with its
    // parent.
    QPointer<MixerPanel> mixer;

    // `mixer`: the audio mixer under the CUE area, in a window `size` big.
    // `withBar`: the "SCHERMI" bar under the monitors.
    // `before`: the settings as the last launch left them.
    explicit Shell(bool withMixer = false, QSize size = QSize(1440, 900), bool withBar = false,
                   const std::function<void(MemorySettings&)>& before = {}) {
        // Runs before the controller and the window are built, so both read these values while
        // starting, just as they would read what an earlier launch had stored.
        if (before) before(settings);
        ControllerServices s;
        s.engine = &engine;
        s.settings = &settings;
        s.log = &log;
        s.clock = &time;
        s.scheduler = &time;
        s.alerts = &alerts;
        s.filePanels = &panels;
        s.displays = &displays;
        s.identifier = &identifier;
        controller = std::make_unique<ShowController>(fakes.fill(s));
        // Connected before the window exists, so commands issued while it is being built land in
        // the list as well. Tests that count commands clear the list first, or go through
        // twoCues(), which does so.
        controller->onCommand = [this](const ShowCommand& c) { commands.push_back(c); };
        MidiLearn::setRemote(&remote);
        ShellContext ctx;
        ctx.controller = controller.get();
        ctx.windows = &windows;
        ctx.remote = &remote;
        ctx.settings = &settings;
        ctx.scheduler = &time;
        ctx.clock = &time;
        ctx.quit = [this] { ++quits; };
        // Reads the member at the moment of the call instead of copying it now. A test can
        // therefore change `liveSources` after the window is built and find the new list in the
        // next menu.
        ctx.liveSources = [this] { return liveSources; };
        if (withMixer)
            ctx.makeMixerPanel = [this](QWidget* parent, std::function<void(int)> ask) -> QWidget* {
                mixer = new MixerPanel(*controller, settings, {}, [](const QString&) {}, parent);
                // `ask` comes from the window and takes a height. Handing it to the panel lets
                // folding and unfolding request a new size from the splitter, which the panel does
                // not know.
                mixer->setHeightRequest(std::move(ask));
                return mixer;
            };
        if (withBar) ctx.makeScreenBar = [this]() -> QWidget* { return new ScreenBar(*controller); };
        window = std::make_unique<MainWindow>(ctx);
        window->resize(size);
        window->show();
        // The window makes itself known to the controller one turn after it is shown. Without this
        // run, mainWindow() would still be null when the test body starts, and the hand-over tests
        // rely on it being set.
        time.runPending();
    }
    ~Shell() {
        // The window goes first, while the remote its controls refer to is still set. Left to the
        // member destructors, it would be destroyed only after the remote had been cleared. Tests
        // may already have reset it; a second reset on an empty pointer does nothing.
        window.reset();
        MidiLearn::setRemote(nullptr);
    }

    // The order of the commands without their arguments, for tests that care about the sequence.
    // Comparing the whole vector also catches an extra command, which a search for one action
    // would miss.
    std::vector<Action> actions() const {
        std::vector<Action> a;
        for (const auto& c : commands) a.push_back(c.action);
        return a;
    }
    // A path inside the temporary folder, which is removed along with the shell. No file is
    // created, so a test can use its existence afterwards as proof that something was saved.
    QString path(const QString& name) const { return QDir(logDir.path()).filePath(name); }
    std::vector<QString> askedTitles() const {
        std::vector<QString> t;
        for (const auto& r : alerts.asked()) t.push_back(r.title);
        return t;
    }
    // Two cues, the first in standby.
    void twoCues() {
        controller->setCues({makeCue("1", "Apertura"), makeCue("2", "Finale")});
        controller->setSelection(controller->cues()[0].id);
        // Filling the list and choosing the standby are preparation. Clearing here lets tests
        // count from zero whatever those two calls reported.
        commands.clear();
    }
};

}  // namespace

// Pins the catalogue, then walks each way of opening a window. The vectors are compared whole, so
// order counts too: a new window has to be added to the declared list at the same position as in
// windowSpecs().
TEST(WindowCatalogue, EveryWindowWithItsTitleAndEachFlagAndEntryOpensIt) {
    const std::vector<std::pair<QString, QString>> declared = {
        {"main", "KIVO Zevor"},
        {"layout", "Configura il palco"},
        {"guide", "Guida KIVO Zevor"},
        {"tutorial", "Tutorial KIVO Zevor"},
        {"audioTempo", "Audio e tempo"},
        {"calls", "Chiamate"},
        {"legal", "Note legali"},
        {"library", "Libreria media"},
        {"tests", "Strumenti di test"},
        {"sync", "Computer di riserva"},
        {"zided", "iPad di zided"},
        {"scan", "Scansione palco"},
        {"calibration", "Calibrazione proiettore"},
        {"mixer", "Mixer audio"},
        {"board", "Tabellone"},
        {"schedule", "Programmazione"},
        {"projection", "Studio di proiezione"},
        {"mapping", "Proiettori e mapping"},
        {"settings", "Impostazioni"},
    };
    std::vector<std::pair<QString, QString>> catalogue;
    for (const WindowSpec& w : windowSpecs()) catalogue.emplace_back(w.id, w.title);
    EXPECT_EQ(catalogue, declared);

    Shell s;
    for (const WindowSpec& w : windowSpecs())
        if (w.id != "main") s.windows.registerWindow(w.id, [] { return new QWidget; });
    ShowController& c = *s.controller;
    // Every flag opens its window once per request and is cleared every time.
    ASSERT_FALSE(panelFlags().empty());
    for (const PanelFlag& f : panelFlags()) {
        SCOPED_TRACE(f.name);
        const QString& id = f.windowId;
        // Windows may be requested more than once, so the test compares a difference with the
        // count before, not an absolute number.
        const auto before = s.windows.requests().count(id);
        (c.*f.set)(true);
        // The flag acts as a pulse, not as a state: it reads false again as soon as the setter has
        // returned. That is what lets the second `true` count as a fresh request.
        EXPECT_FALSE((c.*f.get)());
        EXPECT_TRUE(s.windows.isOpen(id));
        (c.*f.set)(true);
        EXPECT_FALSE((c.*f.get)());
        (c.*f.set)(false);  // a change to false asks for nothing
        // Two sets to true make two requests, although the window was already open at the second;
        // the set to false adds none. So a window with 3 requests before must have 5 now.
        EXPECT_EQ(s.windows.requests().count(id) - before, 2);
        // Closed again so that the next check of isOpen() for the same window cannot pass on what
        // this round left behind.
        s.windows.close(id);
    }
    // Every entry text is in a menu or in the side menu of some mode, and opens its window.
    for (const WindowSpec& w : windowSpecs()) {
        if (w.entryText.isEmpty()) continue;
        SCOPED_TRACE(w.id.toStdString());
        EXPECT_TRUE(w.hasFlag());
        bool offered = false;
        // An entry may live in the menu bar, in a side menu or in both, so a missing action is not
        // a failure here. `offered` gathers the places and is checked once at the end.
        if (QAction* a = s.window->action(w.entryText)) {
            offered = true;
            a->trigger();
            EXPECT_TRUE(s.windows.isOpen(w.id)) << "menu";
            s.windows.close(w.id);
        }
        for (WorkMode m : kAllWorkModes) {
            c.setWorkMode(m);
            // Buttons of the previous mode that were released with deleteLater() are still
            // children until their deferred delete is delivered, and no event loop runs here to do
            // it. Without this line findChildren() could return a stale button. The null receiver
            // means the events of every object are delivered.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (auto* b : s.window->sideMenu()->findChildren<PanelButton*>()) {
                if (b->text() != w.entryText) continue;
                offered = true;
                click(b);
                EXPECT_TRUE(s.windows.isOpen(w.id)) << "side menu";
                s.windows.close(w.id);
            }
        }
        EXPECT_TRUE(offered);
    }
}

// The side menu depends on two things at once: the work mode and the set of registered windows.
// The test changes one at a time to show that each alone is enough to add or remove an entry.
TEST(MainWindowFlags, SideMenuOffersOnlyWindowsThatExistForTheMode) {
    Shell s;
    auto entries = [&] {
        QStringList texts;
        // Buttons marked with the "deleting" property are skipped: they are still children but no
        // longer part of the menu.
        for (auto* b : s.window->sideMenu()->findChildren<PanelButton*>())
            if (!b->property("deleting").toBool()) texts << b->text();
        return texts;
    };
    s.controller->setWorkMode(WorkMode::live);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(entries().isEmpty());
    // Registered while live mode is already shown. The entry must appear without a mode change, so
    // the menu has to follow the registry as well.
    s.windows.registerWindow("board", [] { return new QWidget; });
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(entries(), QStringList({"Tabellone…"}));
    s.controller->setWorkMode(WorkMode::program);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(entries().contains("Tabellone…"));  // the board belongs to live
    s.controller->setWorkMode(WorkMode::live);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // front() is good enough because the board was the sole entry of live mode a few lines above.
    // With a second registered live window this would have to search by text.
    click(s.window->sideMenu()->findChildren<PanelButton*>().front());
    EXPECT_TRUE(s.windows.isOpen("board"));
}

TEST(LiveSurface, ClicksProduceTheirCommands) {
    Shell s;
    s.twoCues();
    MainWindow& w = *s.window;
    // An empty optional is an expectation too: the command must then carry no value in that field,
    // since the fields are compared as optionals.
    struct Case {
        const char* name;
        QWidget* control;
        Action action;
        std::optional<TransitionKind> transition;
        std::optional<bool> flag;
        std::optional<int64_t> number;
    };
    // The rows run in order on one shell and build on each other. "Freeze again" expects false
    // because the row before it switched freeze on, and the standby goes back by -1 after it has
    // moved by 1. Moving a row can change what it should expect.
    const Case cases[] = {
        {"GO", w.goButton(), Action::go, {}, {}, {}},
        {"Cut", w.cutButton(), Action::take, TransitionKind::cut, {}, {}},
        {"Mix", w.mixButton(), Action::take, TransitionKind::crossfade, {}, {}},
        {"Via nero", w.blackButton(), Action::take, TransitionKind::fadeThroughBlack, {}, {}},
        {"FTB", w.ftbButton(), Action::fadeOutAll, {}, {}, {}},
        {"STOP", w.stopButton(), Action::stopAll, {}, {}, {}},
        {"Freeze", w.freezeButton(), Action::freeze, {}, true, {}},
        {"Freeze again", w.freezeButton(), Action::freeze, {}, false, {}},
        {"standby next", w.nextStandbyButton(), Action::moveStandby, {}, {}, 1},
        {"standby previous", w.previousStandbyButton(), Action::moveStandby, {}, {}, -1},
        {"USCITA ON", w.outputButton(), Action::outputVisible, {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s.commands.clear();
        click(c.control);
        // A standby change made by the command is not a second command.
        ASSERT_GE(s.commands.size(), 1u);
        const ShowCommand& got = s.commands.front();
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.transition, c.transition);
        EXPECT_EQ(got.flag, c.flag);
        EXPECT_EQ(got.number, c.number);
        // Checked after the fields, so that a surplus command is reported together with what the
        // first one was. The earlier assertion merely makes front() valid.
        EXPECT_EQ(s.commands.size(), 1u);
    }
}

// One button, two meanings. While learning, a click on GO names the target "go" and no command
// leaves the controller; once learning is over, the same click fires. Checking both with the same
// control shows that the difference comes from the mode alone.
TEST(LiveSurface, MidiLearnClicksChooseTargetsInsteadOfFiring) {
    Shell s;
    s.twoCues();
    click(s.window->midiLearnButton());
    EXPECT_TRUE(s.remote.learnMode());
    click(s.window->goButton());
    EXPECT_TRUE(s.commands.empty());
    EXPECT_EQ(s.remote.learnTarget(), QString("go"));
    s.controller->setWorkMode(WorkMode::live);  // entering live ends learning
    EXPECT_FALSE(s.remote.learnMode());
    click(s.window->goButton());
    EXPECT_EQ(s.actions(), std::vector<Action>{Action::go});
}

// A full drag gives one begin, one command per move and one end. Let go at three quarters of the
// way the bar counts as completed and changes its resting end, so the next drag runs upwards and
// the tooltip says so.
TEST(LiveSurface, TBarDragWithMouseEvents) {
    Shell s;
    s.twoCues();
    TBar* bar = s.window->tbar();
    const double x = bar->width() / 2.0;
    // The value is the distance from the press divided by the travel, so the starting y of 5
    // cancels out. With a travel of 200 the first move goes to y 55, and (55 - 5) / 200 is 0.25.
    const double travel = bar->travel();
    mouse(bar, QEvent::MouseButtonPress, {x, 5});
    mouse(bar, QEvent::MouseMove, {x, 5 + travel * 0.25});
    mouse(bar, QEvent::MouseMove, {x, 5 + travel * 0.75});
    // Released where the last move ended, so the expected list holds no third move before the end.
    mouse(bar, QEvent::MouseButtonRelease, {x, 5 + travel * 0.75});
    ASSERT_EQ(s.actions(), (std::vector<Action>{Action::tbarBegin, Action::tbarMove, Action::tbarMove, Action::tbarEnd}));
    EXPECT_DOUBLE_EQ(*s.commands[1].value, 0.25);
    EXPECT_DOUBLE_EQ(*s.commands[2].value, 0.75);
    EXPECT_FALSE(bar->restAtTop());  // completed: the bar now rests at the bottom
    EXPECT_EQ(bar->toolTip(), texts::tbarTipUp);
}

TEST(LiveSurface, RefusedTBarMovesNothingAndTheReasonShowsInTheBottomBar) {
    Shell s;  // nothing in standby
    TBar* bar = s.window->tbar();
    const double x = bar->width() / 2.0;
    mouse(bar, QEvent::MouseButtonPress, {x, 5});
    mouse(bar, QEvent::MouseMove, {x, 60});
    mouse(bar, QEvent::MouseButtonRelease, {x, 60});
    // The begin is still reported, as it is the request that gets refused. After that the bar must
    // not send moves or an end for a drag that never started.
    EXPECT_EQ(s.actions(), std::vector<Action>{Action::tbarBegin});
    // refresh() updates the bar at once, so the test need not run the deferred turn that would
    // otherwise do it.
    s.window->refresh();
    EXPECT_EQ(s.window->messageLabel()->text(), "T-bar: scegli prima un cue in standby (clic su un riquadro)");

    // The clear control clears the message and the playback error together.
    s.controller->setMessage(QString("Attenzione: 2 cue con media mancante."));
    s.window->refresh();
    // Two sources share one label: the controller's message comes first, then the engine's last
    // error, with a dot between. The T-bar reason is the engine's part, which is why clearing has
    // to empty both.
    EXPECT_EQ(s.window->messageLabel()->text(),
              "Attenzione: 2 cue con media mancante.  ·  T-bar: scegli prima un cue in standby (clic su un riquadro)");
    s.window->clearMessageButton()->click();
    EXPECT_FALSE(s.controller->message().has_value());
    EXPECT_FALSE(s.engine.lastError().has_value());
    EXPECT_EQ(s.window->messageLabel()->text(), "");
}

// The bar follows the engine's changes on the next turn; the clock runs only
// while a clip is on air, so an idle shell has nothing to do.
TEST(LiveSurface, BottomBarAndClockFollowTheEngineWithoutPolling) {
    Shell s;
    // The number of scheduled tasks at rest. It is compared again at the end, where one extra task
    // would mean that a timer went on after the clip had stopped.
    const size_t idleTasks = s.time.pendingCount();
    const QString noClock = s.window->clockLabel()->text();

    s.engine.setLastError(QString("Cue 4 – file mancante"));
    s.time.runPending();
    EXPECT_EQ(s.window->messageLabel()->text(), "Cue 4 – file mancante");

    s.twoCues();
    // Started on the engine directly, not through the controller, so the window can learn of it
    // only from the engine's own change notice.
    s.engine.go(s.controller->cues()[0]);
    s.time.runPending();
    const QString started = s.window->clockLabel()->text();
    EXPECT_NE(started, noClock);
    s.time.advance(2.0);
    EXPECT_NE(s.window->clockLabel()->text(), started) << "the clock counts while on air";
    // Its ticks repaint the clock alone: no layout of the window computes
    // again (the whole window's did, ten times a second).
    s.window->show();
    // Starting the clip changes captions and may ask for layouts of its own. Ten ticks with their
    // posted events let those pass before counting starts, so that what is counted later comes
    // from the ticks.
    for (int settle = 0; settle < 10; ++settle) {
        s.time.advance(0.1);
        QCoreApplication::sendPostedEvents();
    }
    // Installed on the application, where it sees the events of every widget. It counts layout
    // requests for widgets inside the main window that own a layout.
    struct LayoutRequests final : QObject {
        QWidget* window = nullptr;
        int seen = 0;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::LayoutRequest && w && w->layout() && w->window() == window) ++seen;
            // False passes the event on, so the window lays itself out as usual while it is being
            // watched.
            return false;
        }
    } requests;
    requests.window = s.window.get();
    qApp->installEventFilter(&requests);
    const QString shown = s.window->clockLabel()->text();
    // Twenty steps of 0.1 make two seconds of virtual time, enough for the shown time to change.
    // Posted events are delivered after each step because layout requests are posted, not sent.
    for (int tick = 0; tick < 20; ++tick) {
        s.time.advance(0.1);
        QCoreApplication::sendPostedEvents();
    }
    qApp->removeEventFilter(&requests);
    // Guards the zero below: without proof that the clock moved, a stopped clock would also give
    // no layout requests.
    EXPECT_NE(s.window->clockLabel()->text(), shown);
    EXPECT_EQ(requests.seen, 0);

    s.engine.stopAll();
    s.time.runPending();
    EXPECT_EQ(s.window->clockLabel()->text(), noClock);
    EXPECT_EQ(s.time.pendingCount(), idleTasks) << "nothing left running once the air is empty";
    EXPECT_GT(s.engine.changeListenerCount(), 0u);
    // Destroying the window has to take its engine listeners with it; the engine lives on, and a
    // listener left behind would be called on a deleted object. The positive count just before
    // shows that there was something to remove.
    s.window.reset();
    EXPECT_EQ(s.engine.changeListenerCount(), 0u) << "a closed window and its panels are not called";
}

TEST(LiveSurface, MasterFaderSeriesAndGridPlayReachTheController) {
    Shell s;
    VerticalFader* f = s.window->masterVideoFader();
    // The track starts 7 pixels inside the widget at both ends and full level is at the top. With
    // a height of 114 the track is 100 long and the press lands at y 32, a quarter down, which
    // gives 0.75.
    mouse(f, QEvent::MouseButtonPress, {13, 7 + (f->height() - 14) * 0.25});
    mouse(f, QEvent::MouseButtonRelease, {13, 7 + (f->height() - 14) * 0.25});
    // The release at the same spot adds nothing: one command for the press, not one per event.
    ASSERT_EQ(s.actions(), std::vector<Action>{Action::masterVideo});
    EXPECT_DOUBLE_EQ(*s.commands[0].value, 0.75);
    EXPECT_DOUBLE_EQ(s.controller->masterVideo(), 0.75);

    s.window->seriesSwitch()->click();
    EXPECT_TRUE(s.controller->advanceInSeries());
    EXPECT_TRUE(s.settings.boolean("advanceInSeries", false));
    s.window->gridPlaySwitch()->click();
    EXPECT_TRUE(s.controller->gridPlay());
}

TEST(LiveSurface, CaptionsFollowStandbyScreensAndAir) {
    Shell s;
    ShowController& c = *s.controller;
    ScreenLayout layout;
    StageScreen left, right;
    left.name = "Sinistro";
    right.name = "Destro";
    layout.screens = {left, right};

    // Each row describes a full state, and both captions are checked for it. `standby` and
    // `advance` choose between the two texts of an empty preview, `screens` says whether there is
    // a layout, and `cueScreens` and `targets` compete for the destination that is named.
    struct Case {
        const char* name;
        bool standby;
        bool advance;
        bool screens;
        std::vector<QUuid> cueScreens;
        std::vector<QUuid> targets;
        bool onAir;
        QString preview;
        QString program;
    };
    // With a layout the preview names its destination in three ways: no choice reads "Tutti gli
    // schermi", screens stored in the cue are listed with "(dal cue)", and chosen targets appear
    // by name alone. Without a layout no destination is shown at all, as in the last row.
    const Case cases[] = {
        {"empty, choose", false, false, false, {}, {}, false, "PREVIEW — scegli un cue", "PROGRAM — nero"},
        {"empty, end of list", false, true, false, {}, {}, false, "PREVIEW — fine lista", "PROGRAM — nero"},
        {"standby, screens but no destination", true, false, true, {}, {}, false,
         "PREVIEW 3 · Apertura  → Tutti gli schermi", "PROGRAM — nero"},
        {"standby with its own screens", true, false, true, {left.id, right.id}, {}, false,
         "PREVIEW 3 · Apertura  → Sinistro + Destro (dal cue)", "PROGRAM · Sinistro — nero"},
        {"targets chosen, on air", true, false, true, {}, {right.id}, true,
         "PREVIEW 3 · Apertura  → Destro", "PROGRAM · Destro  3 · Apertura"},
        {"on air, no layout", true, false, false, {}, {}, true, "PREVIEW 3 · Apertura", "PROGRAM  3 · Apertura"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The rows share a shell, so air, layout, targets and cues are all set afresh. Otherwise
        // the clip started by one row would still be in the program caption of the next.
        s.engine.stopAll();
        s.engine.setLayout(k.screens ? layout : ScreenLayout{});
        s.engine.setTargetScreens(k.targets);
        c.setAdvanceInSeries(k.advance);
        Cue cue = makeCue("3", "Apertura");
        cue.screenIDs = k.cueScreens;
        c.setCues({cue});
        // Set after the cues, because the standby refers to a cue by its id and this round's cue
        // has just been put in the list.
        c.setSelection(k.standby ? std::optional<QUuid>(cue.id) : std::nullopt);
        if (k.onAir) s.engine.go(cue);
        s.window->refresh();
        EXPECT_EQ(s.window->previewCaption()->title(), k.preview);
        EXPECT_EQ(s.window->programCaption()->title(), k.program);
    }
}

// GOs over several turns of the event loop within one frame (a flood taken in
// slices) refresh the bar and captions once, with the frame, showing the last.
TEST(LiveSurface, CaptionsFollowABurstOfGoesOnceAFrame) {
    Shell s;
    ShowController& c = *s.controller;
    c.setCues({makeCue("1", "Uno"), makeCue("2", "Due"), makeCue("3", "Tre")});
    auto& clock = render::FrameClock::shared();
    const double period = clock.refreshPeriod();
    // A long refresh, so that no frame comes by itself while the turns run.
    const auto restore = qScopeGuard([&] {
        clock.setRefreshPeriod(period);
        clock.runFrame();
    });
    clock.setRefreshPeriod(600);
    // Flushes whatever building the window and setting the cues left waiting. The count taken next
    // then covers the burst alone.
    clock.runFrame();
    const uint64_t before = s.window->refreshes();
    for (int turn = 0; turn < 5; ++turn) {
        // The start shifts by one each turn, so consecutive GOs name different cues. The last one,
        // with turn 4 and i 19, is 1 + 23 % 3, cue 3.
        for (int i = 0; i < 20; ++i) c.goCue(QString::number(1 + (turn + i) % 3));
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(s.window->refreshes(), before) << "refreshed before the frame";
    clock.runFrame();
    EXPECT_EQ(s.window->refreshes(), before + 1);
    // Compared with the titles the controller gives now, so a refresh that showed an earlier GO of
    // the burst would fail.
    EXPECT_EQ(s.window->previewCaption()->title(), c.previewTitle());
    EXPECT_EQ(s.window->programCaption()->title(), c.programTitle(c.monitorFocus()));
}

TEST(MainWindowModes, LiveDropsTheInspectorAndTheEditingMenus) {
    Shell s;
    QAction* newShow = s.window->action("Nuovo show");
    ASSERT_NE(newShow, nullptr);
    // Live stands between two editing modes on purpose: the second `program` shows that the
    // inspector, the menu item and the button come back, not merely that they go away.
    for (WorkMode m : {WorkMode::prepare, WorkMode::program, WorkMode::live, WorkMode::program}) {
        SCOPED_TRACE(rawValue(m).toStdString());
        s.controller->setWorkMode(m);
        const bool live = m == WorkMode::live;
        EXPECT_EQ(s.window->inspector()->isVisible(), !live);
        EXPECT_EQ(newShow->isEnabled(), !live);
        EXPECT_EQ(s.window->newShowButton()->isVisible(), !live);
        // Checks all the mode buttons each time, so a button that stayed lit after its mode was
        // left is caught too.
        for (WorkMode other : kAllWorkModes) EXPECT_EQ(s.window->modeButton(other)->isActive(), other == m);
    }
    click(s.window->modeButton(WorkMode::live));
    EXPECT_EQ(s.controller->workMode(), WorkMode::live);
    // The mode is written to the settings as its raw text at the moment of the change, without
    // waiting for the application to quit.
    EXPECT_EQ(s.settings.text("workMode"), QString("live"));
    s.window->action("Prepara")->trigger();
    EXPECT_EQ(s.controller->workMode(), WorkMode::prepare);
}

TEST(MainWindowModes, LiveSideMenuShowsThePageOnAir) {
    Shell s;
    EXPECT_EQ(s.window->onAirPageLabel(), nullptr);  // only in live
    s.controller->setWorkMode(WorkMode::live);
    // The label belongs to the live side menu and is built with it, so the pointer has to be asked
    // for again after the mode change. When no page is on air it is hidden but still exists, as
    // the last check shows.
    ASSERT_NE(s.window->onAirPageLabel(), nullptr);
    // The label follows the engine's change on the next turn, without a poll.
    s.engine.setOnAirPage(std::make_pair(3, 12));
    s.time.runPending();
    EXPECT_EQ(s.window->onAirPageLabel()->text(), "Pagina 3 di 12");
    EXPECT_TRUE(s.window->onAirPageLabel()->isVisible());
    s.engine.setOnAirPage(std::nullopt);
    s.time.runPending();
    EXPECT_FALSE(s.window->onAirPageLabel()->isVisible());
}

TEST(MainWindowModes, TitleNamesTheFileOrTheShowAndMarksChanges) {
    Shell s;
    ShowController& c = *s.controller;
    EXPECT_EQ(s.window->windowTitle(), "Senza titolo");
    c.setIsDirty(true);
    EXPECT_EQ(s.window->windowTitle(), "Senza titolo — modificato");
    // The dot in the name matters: only the last suffix is cut, so "Gala.2026.json" becomes
    // "Gala.2026". Cutting at the first dot would leave "Gala".
    c.setFileURL(QString("/shows/Gala.2026.json"));
    c.setIsDirty(false);
    EXPECT_EQ(s.window->windowTitle(), "Gala.2026");
}

// Quitting can raise two questions, in a fixed order: the live one first, then the one about
// unsaved changes. A refusal at either stops the rest. Salva without a file leads on to the save
// panel, and cancelling that panel cancels the quit as well.
TEST(MainWindowQuit, TableOfModesChangesAndAnswers) {
    const QString live = "Uscire da KIVO Zevor durante lo show?";
    const QString save = "Salvare le modifiche allo show?";
    // Live question: 0 Annulla, 1 Esci. Discard question: 0 Salva, 1 Annulla, 2 Non salvare.
    struct Case {
        const char* name;
        WorkMode mode;
        bool dirty;
        bool hasFile;
        bool emptyList;
        std::vector<int> answers;
        bool panelGivesPath;  // the save panel (no file yet) is answered
        bool quits;
        bool written;
        std::vector<QString> asked;
    };
    // To trace one row, "live, unsaved, Esci then Salva" queues 1 and 0. The 1 leaves live, the 0
    // saves to the known file, so the window quits once, the file exists and both titles were
    // asked in that order.
    const Case cases[] = {
        {"program, saved", WorkMode::program, false, true, false, {}, false, true, false, {}},
        {"program, unsaved, Non salvare", WorkMode::program, true, true, false, {2}, false, true, false, {save}},
        {"program, unsaved, Annulla", WorkMode::program, true, true, false, {1}, false, false, false, {save}},
        {"program, unsaved, dismissed", WorkMode::program, true, true, false, {-1}, false, false, false, {save}},
        {"program, unsaved, Salva to its file", WorkMode::program, true, true, false, {0}, false, true, true, {save}},
        {"prepare, unsaved, Salva asks for a file", WorkMode::prepare, true, false, false, {0}, true, true, true, {save}},
        {"program, unsaved, Salva panel cancelled", WorkMode::program, true, false, false, {0}, false, false, false, {save}},
        {"empty list but unsaved still asks", WorkMode::program, true, false, true, {1}, false, false, false, {save}},
        {"live, saved, Esci", WorkMode::live, false, true, false, {1}, false, true, false, {live}},
        {"live, saved, Annulla", WorkMode::live, false, true, false, {0}, false, false, false, {live}},
        {"live, unsaved, Annulla before the save question", WorkMode::live, true, true, false, {0}, false, false, false, {live}},
        {"live, unsaved, Esci then Salva", WorkMode::live, true, true, false, {1, 0}, false, true, true, {live, save}},
        {"live, unsaved, Esci then Non salvare", WorkMode::live, true, true, false, {1, 2}, false, true, false, {live, save}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // A new shell for each row, since a window that has agreed to quit asks nothing more. The
        // temporary folder is new as well, so no file from an earlier row can be mistaken for a
        // save.
        Shell s;
        ShowController& c = *s.controller;
        const QString file = s.path("gala.json");
        if (!k.emptyList) s.twoCues();
        if (k.hasFile) c.setFileURL(file);
        c.setWorkMode(k.mode);
        // Set last, after the cues, the file and the mode, so that the row's value stands whatever
        // those calls did to the flag.
        c.setIsDirty(k.dirty);
        for (int a : k.answers) s.alerts.queueAnswer(a);
        if (k.panelGivesPath) s.panels.queuePaths({file});
        s.window->close();  // the window's close button takes the same path
        EXPECT_EQ(s.quits, k.quits ? 1 : 0);
        // A refused close has to leave the window on screen; hiding it without quitting would
        // leave a running show with no controls.
        EXPECT_EQ(s.window->isVisible(), !k.quits);
        // A row with a file gives only a path; nothing has been written there yet. The file exists
        // now only if this quit saved it.
        EXPECT_EQ(QFileInfo::exists(file), k.written);
        if (k.written) {
            EXPECT_FALSE(c.isDirty());
        }
        EXPECT_EQ(s.askedTitles(), k.asked);
    }
}

// A cancelled quit leaves no trace: the second attempt asks the same question again. Once
// accepted, requestQuit() answers true without asking, so closing the window during shutdown
// cannot bring up a second dialog.
TEST(MainWindowQuit, QuitActionAsksAgainAfterACancel) {
    Shell s;
    s.controller->setIsDirty(true);
    s.alerts.queueAnswer(1);  // Annulla
    s.window->action("Esci")->trigger();
    EXPECT_EQ(s.quits, 0);
    s.alerts.queueAnswer(2);  // Non salvare
    s.window->action("Esci")->trigger();
    EXPECT_EQ(s.quits, 1);
    EXPECT_EQ(s.alerts.asked().size(), 2u);
    EXPECT_TRUE(s.window->requestQuit());  // once quitting, nothing is asked again
    EXPECT_EQ(s.alerts.asked().size(), 2u);
}

// The router is an event filter on the application and sees a key before the widget it was sent
// to. What it does depends on the key, the window and whether text is being typed, so the rows
// send the same keys to different places.
TEST(ShowKeysRouting, SpaceEscapeAndPagesReachTheController) {
    Shell s;
    s.twoCues();
    KeyRouter router(&s.remote, [&](const ShowKeyPress& k) { return s.controller->handleKey(k); });
    router.setMainWindow(s.window.get());
    qApp->installEventFilter(&router);
    // A child of the side menu, so it counts as part of the main window: what keeps Space from
    // firing is that it edits text, not where it sits. Its parent deletes it.
    auto* edit = new QLineEdit(s.window->sideMenu());
    QWidget layoutWindow;
    // The router tells the windows apart by this property, so a bare widget can stand for the
    // stage window or the tests window.
    layoutWindow.setProperty("zevorWindowId", "layout");
    QWidget testsWindow;
    testsWindow.setProperty("zevorWindowId", "tests");
    layoutWindow.show();
    testsWindow.show();
    auto press = [](QWidget* to, int key, Qt::KeyboardModifiers m = Qt::NoModifier, bool repeat = false) {
        QKeyEvent e(QEvent::KeyPress, key, m, QString(), repeat);
        QApplication::sendEvent(to, &e);
    };
    struct Case {
        const char* name;
        QWidget* to;
        int key;
        Qt::KeyboardModifiers mods;
        std::vector<Action> expected;
    };
    s.window->goButton()->setFocus();
    // Space works in the main window alone, while the page keys and Escape act from other windows
    // too. Page Down becomes GO when no document is on air; Page Up has no such fallback and stays
    // a page command. The stage window keeps Escape for itself.
    const Case focused[] = {
        {"Space on a focused button", s.window->goButton(), Qt::Key_Space, Qt::NoModifier, {Action::go}},
        {"Shift+Space is left alone", s.window->goButton(), Qt::Key_Space, Qt::ShiftModifier, {}},
        {"Space in another window", &testsWindow, Qt::Key_Space, Qt::NoModifier, {}},
        {"Page Down: no document on air, GO", &testsWindow, Qt::Key_PageDown, Qt::NoModifier, {Action::go}},
        {"Page Up from any window", &testsWindow, Qt::Key_PageUp, Qt::NoModifier, {Action::previousPage}},
        {"Escape in another window", &testsWindow, Qt::Key_Escape, Qt::NoModifier, {Action::stopAll}},
        {"Escape belongs to the stage window", &layoutWindow, Qt::Key_Escape, Qt::NoModifier, {}},
        {"Left without a document", s.window->goButton(), Qt::Key_Left, Qt::NoModifier, {}},
    };
    for (const auto& c : focused) {
        SCOPED_TRACE(c.name);
        s.commands.clear();
        press(c.to, c.key, c.mods);
        EXPECT_EQ(s.actions(), c.expected);
    }
    // Holding Space or Page Down fires once: the repeats are swallowed.
    s.commands.clear();
    // The last argument marks the event as an auto-repeat. The same keys and widgets fired a GO in
    // the table above, so the repeat mark is the only difference.
    press(s.window->goButton(), Qt::Key_Space, Qt::NoModifier, true);
    press(&testsWindow, Qt::Key_PageDown, Qt::NoModifier, true);
    EXPECT_TRUE(s.commands.empty());
    edit->setFocus();
    s.commands.clear();
    press(edit, Qt::Key_Space);
    press(edit, Qt::Key_PageDown);
    EXPECT_TRUE(s.commands.empty());  // typing is not a GO
    press(edit, Qt::Key_Escape);
    EXPECT_EQ(s.actions(), std::vector<Action>{Action::stopAll});  // the panic key works while typing

    // A modal question or file panel keeps its keys: Esc cancels it, Page Down scrolls.
    QDialog dialog(s.window.get());
    dialog.show();
    s.commands.clear();
    press(&dialog, Qt::Key_Escape);
    press(&dialog, Qt::Key_PageDown);
    EXPECT_TRUE(s.commands.empty());
    EXPECT_FALSE(dialog.isVisible());  // Esc reached the dialog and closed it
    // The router is a local object and the application outlives it, so the filter is taken off
    // before the test ends.
    qApp->removeEventFilter(&router);
}

// Renders the window in each mode and probes single pixels. The pictures are also saved to a fixed
// folder in the system's temporary directory, where they remain after the run for a person to look
// at; the next run overwrites them.
TEST(MainWindowScreenshots, EachModeRendersWithItsColours) {
    Shell s;
    s.twoCues();
    const QString dir = QDir::temp().filePath("zevor-screenshots");
    QDir().mkpath(dir);
    for (WorkMode m : kAllWorkModes) {
        SCOPED_TRACE(rawValue(m).toStdString());
        s.controller->setWorkMode(m);
        QApplication::sendPostedEvents();
        const QImage shot = s.window->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(QDir(dir).filePath("main-" + rawValue(m) + ".png")));
        // Converts a point inside a widget to window coordinates and reads it from the picture.
        // This takes one widget unit for one image pixel, so it holds at a device pixel ratio of
        // 1.
        auto colourAt = [&](QWidget* w, QPoint offset) {
            return QColor(shot.pixel(w->mapTo(s.window.get(), offset)));
        };
        // Less than 8 steps apart in each channel: 100 against 107 passes, 100 against 108 does
        // not. Every channel has to match, so a different hue of the same brightness fails.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
        };
        // Caption strips: orange PREVIEW, green PROGRAM (probed at their right end, past the text).
        HeaderBar* pv = s.window->previewCaption();
        HeaderBar* pg = s.window->programCaption();
        EXPECT_TRUE(near(colourAt(pv, {pv->width() - 3, 3}), Theme::preview));
        EXPECT_TRUE(near(colourAt(pg, {pg->width() - 3, 3}), Theme::program));
        EXPECT_TRUE(near(colourAt(s.window->goButton(), {6, s.window->goButton()->height() / 2}), Theme::program));
        EXPECT_TRUE(near(colourAt(s.window->stopButton(), {6, s.window->stopButton()->height() / 2}), Theme::danger));
        // The active mode button carries its colour.
        PanelButton* active = s.window->modeButton(m);
        // Probed 3 pixels from the left edge at half height, beside the label and not on it. The
        // expected colour comes from the button itself, so each mode is compared with its own.
        EXPECT_TRUE(near(colourAt(active, {3, active->height() / 2}), active->activeColor()));
    }
}

TEST(MainWindowLayout, ControlsSitWhereTheTutorialPicturesShowThem) {
    Shell s;
    // Position and size as parts of the window, the same measure as the highlight rectangles.
    // Moving a control beyond the tolerance means that the tutorial's pictures have to change with
    // it.
    auto fraction = [&](QWidget* w) {
        QRect r(w->mapTo(s.window.get(), QPoint(0, 0)), w->size());
        return QRectF(double(r.x()) / s.window->width(), double(r.y()) / s.window->height(),
                      double(r.width()) / s.window->width(), double(r.height()) / s.window->height());
    };
    const QRectF mode = fraction(s.window->findChild<QWidget*>("modeSwitcher"));
    const QRectF tbar = fraction(s.window->tbar());
    const QRectF grid = fraction(s.window->gridPlaySwitch());
    const QRectF learn = fraction(s.window->midiLearnButton());
    // Centres within a few per cent of the pictures' highlight rectangles.
    auto centreNear = [](QRectF r, QRectF target, double tol) {
        return std::abs(r.center().x() - target.center().x()) < tol && std::abs(r.center().y() - target.center().y()) < tol;
    };
    // In a window of 1440 by 900 the target centre is (0.153 + 0.086, 0.038 + 0.020), about pixel
    // (344, 52). A tolerance of 0.05 allows 72 pixels across and 45 down. Sizes are not compared,
    // only printed for the failing case.
    EXPECT_TRUE(centreNear(mode, {0.153, 0.038, 0.172, 0.040}, 0.05)) << mode.x() << "," << mode.y() << " w " << mode.width();
    EXPECT_TRUE(centreNear(tbar, {0.531, 0.269, 0.051, 0.114}, 0.08)) << tbar.x() << "," << tbar.y();
    EXPECT_TRUE(centreNear(grid, {0.056, 0.970, 0.064, 0.029}, 0.05)) << grid.x() << "," << grid.y();
    EXPECT_TRUE(centreNear(learn, {0.915, 0.036, 0.036, 0.042}, 0.06)) << learn.x() << "," << learn.y();
}

// Wires the controller by hand because Shell already runs the first pending turn in its
// constructor, and this test has to look at the state before it. The controller learns of the
// window in the first turn and opens the waiting show in the second.
TEST(MainWindowHandOver, ControllerLearnsTheWindowOneTurnLaterAndOpensTheWaitingShow) {
    QTemporaryDir logDir;
    VirtualTime time;
    MemorySettings settings;
    FakePlayback engine;
    Diagnostics log{logDir.path(), time.wall()};
    zevor::test::ServiceFakes fakes;
    ControllerServices services;
    services.engine = &engine;
    services.settings = &settings;
    services.log = &log;
    services.clock = &time;
    services.scheduler = &time;
    ShowController c(fakes.fill(services));
    QStringList opened;
    // Replaced by a recorder, so no file has to exist and the number of openings can be counted.
    c.openShowFile = [&](const QString& p) { opened << p; };
    c.pendingOpenURL = QString("/shows/gala.json");  // handed over while starting
    ShellContext ctx;
    ctx.controller = &c;
    ctx.scheduler = &time;
    ctx.clock = &time;
    MainWindow w(ctx);
    w.show();
    EXPECT_EQ(c.mainWindow(), nullptr);
    time.runPending();
    EXPECT_EQ(c.mainWindow(), &w);
    time.runPending();
    EXPECT_EQ(opened, QStringList({"/shows/gala.json"}));
    w.hide();
    w.show();  // shown again: nothing is opened twice
    time.runPending();
    EXPECT_EQ(opened.size(), 1);
}

// A sheet follows a value in the controller: setting an id opens it, changing the id replaces it,
// and closing it clears the id. The last step keeps the two in agreement, otherwise the controller
// would still name a cue whose editor is gone.
TEST(MainWindowSheets, EditorIdsOpenWindowModalSheetsAndDismissalClearsThem) {
    Shell s;
    s.twoCues();
    std::vector<std::optional<QUuid>> made;
    s.window->setSheetContent(MainWindow::Sheet::layerEditor, [&](const std::optional<QUuid>& id) {
        made.push_back(id);
        return new QLabel("editor");
    });
    const QUuid first = s.controller->cues()[0].id, second = s.controller->cues()[1].id;
    s.controller->setLayerEditorCueID(first);
    QDialog* sheet = s.window->openSheet(MainWindow::Sheet::layerEditor);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The earlier `sheet` pointer is not used past this point, since the change replaces the
    // dialog it refers to. `made` proves that the content was built twice, once for each id and in
    // that order.
    s.controller->setLayerEditorCueID(second);  // another cue: a new sheet for it
    EXPECT_NE(s.window->openSheet(MainWindow::Sheet::layerEditor), nullptr);
    EXPECT_EQ(made, (std::vector<std::optional<QUuid>>{first, second}));
    s.window->openSheet(MainWindow::Sheet::layerEditor)->reject();  // the operator closes it
    EXPECT_FALSE(s.controller->layerEditorCueID().has_value());
    EXPECT_EQ(s.window->openSheet(MainWindow::Sheet::layerEditor), nullptr);

    // No content yet for the timeline editor: the id stays, nothing opens.
    s.controller->setTimelineEditorCueID(first);
    EXPECT_EQ(s.window->openSheet(MainWindow::Sheet::timelineEditor), nullptr);
    EXPECT_EQ(s.controller->timelineEditorCueID(), first);

    s.window->setSheetContent(MainWindow::Sheet::monitors, [](const auto&) { return new QLabel("monitors"); });
    s.controller->setMonitorsSheetVisible(true);
    ASSERT_NE(s.window->openSheet(MainWindow::Sheet::monitors), nullptr);
    // Closed with accept() where the editor above used reject(). Both ways out have to clear the
    // controller's value.
    s.window->openSheet(MainWindow::Sheet::monitors)->accept();
    EXPECT_FALSE(s.controller->monitorsSheetVisible());
}

TEST(LiveSurface, LearnableControlsCarryTheirRemoteActionKeys) {
    Shell s;
    MainWindow& w = *s.window;
    // These keys identify the controls to the remote and are not the names of the actions: the FTB
    // button is "fadeOut" and fade through black is "throughBlack". A renamed key would no longer
    // match what a learned controller refers to.
    const std::pair<QWidget*, const char*> cases[] = {
        {w.goButton(), "go"},           {w.stopButton(), "stop"},          {w.ftbButton(), "fadeOut"},
        {w.cutButton(), "cut"},         {w.mixButton(), "mix"},            {w.blackButton(), "throughBlack"},
        {w.nextStandbyButton(), "next"}, {w.previousStandbyButton(), "previous"},
        {w.outputButton(), "outputToggle"}, {w.masterVideoFader(), "masterVideo"}, {w.tbar(), "tbar"},
        {w.freezeButton(), "freeze"},
    };
    for (const auto& [control, key] : cases) EXPECT_EQ(MidiLearn::targetOf(control), key);
}

namespace {

// What a menu item or side-menu entry is expected to have done.
struct Effect {
    std::optional<CueKind> addedKind;  // a new cue of this kind, in standby
    QString panelTitleStart;           // or a file panel with this title
};

// Compares the list with its length before the click. The fatal assertions return from this helper
// alone, not from the test that called it, so the caller goes on to its next row.
void expectEffect(Shell& s, size_t cuesBefore, const Effect& e) {
    if (e.addedKind) {
        ASSERT_EQ(s.controller->cues().size(), cuesBefore + 1);
        // Without a standby the lookup runs with a null id, finds no cue and fails the assertion
        // on the next line, instead of reading an empty optional.
        auto standby = s.controller->findCue(s.controller->selection().value_or(QUuid()));
        ASSERT_TRUE(standby.has_value());
        EXPECT_EQ(standby->kind, *e.addedKind);
    } else {
        EXPECT_EQ(s.controller->cues().size(), cuesBefore);
    }
    if (!e.panelTitleStart.isEmpty()) {
        ASSERT_FALSE(s.panels.asked().empty());
        // Looks at the latest panel, because earlier rows on the same shell may have opened
        // others. Only the beginning of the title is compared, so its ending is free to change.
        EXPECT_TRUE(s.panels.asked().back().title.startsWith(e.panelTitleStart)) << s.panels.asked().back().title.toStdString();
    }
}

}  // namespace

TEST(MainWindowMenus, CreationItemsCallTheControllerAndAreOffInLive) {
    struct Case {
        const char* text;
        QKeySequence key;
        Effect effect;
    };
    // An empty key sequence is checked like the others: the item must then have no shortcut at
    // all.
    const Case cases[] = {
        {"Aggiungi media", QKeySequence(Qt::CTRL | Qt::Key_I), {{}, "Scegli video, immagini"}},
        {"Cue di nero", QKeySequence(Qt::CTRL | Qt::Key_B), {CueKind::blackout, {}}},
        {"Testo", {}, {CueKind::text, {}}},
        {"Riquadro vuoto", {}, {CueKind::video, {}}},
        {"Composizione", {}, {CueKind::composition, {}}},
        {"Sequenza di immagini…", {}, {{}, "Scegli una o più cartelle"}},
        {"Timeline", {}, {CueKind::timeline, {}}},
        {"Tabellone a premi", {}, {CueKind::board, {}}},
        {"Colore pieno", {}, {CueKind::generator, {}}},
    };
    Shell s;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        QAction* a = s.window->action(k.text);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut(), k.key);
        // Each item goes through live first and then back to program. The same QAction has to be
        // switched off and on again, since the pointer was fetched once before both changes.
        s.controller->setWorkMode(WorkMode::live);
        EXPECT_FALSE(a->isEnabled());
        s.controller->setWorkMode(WorkMode::program);
        ASSERT_TRUE(a->isEnabled());
        // Taken anew for each row, because the cues added by earlier rows stay in the list.
        const size_t before = s.controller->cues().size();
        a->trigger();
        expectEffect(s, before, k.effect);
    }
}

TEST(MainWindowMenus, AddLiveInputOffersTheSourcesAndMakesALiveCue) {
    Shell s;
    s.controller->setWorkMode(WorkMode::program);
    QAction* a = s.window->action(QStringLiteral("Ingresso dal vivo…"));
    ASSERT_NE(a, nullptr);
    auto openMenu = [&]() -> QMenu* {
        // trigger() returns while the menu still exists, so the test can find it by its object
        // name and use its entries directly.
        a->trigger();
        QMenu* m = s.window->findChild<QMenu*>(QStringLiteral("liveSources"));
        return m;
    };
    QMenu* empty = openMenu();
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->actions().size(), 1);
    EXPECT_EQ(empty->actions()[0]->text(), "Nessuna sorgente dal vivo trovata");
    EXPECT_FALSE(empty->actions()[0]->isEnabled());
    empty->close();
    // findChild() returns the first match by name. The closed menu has to be gone before the next
    // one opens, or the lookup could return the old one with its single disabled entry.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The first part is the id and the second the text in the menu. Choosing an entry stores the
    // id in the cue, as the check on `liveSourceID` shows, so a source can change its title
    // without affecting the lookup by id.
    s.liveSources = {{"ndi:SALA", "SALA (NDI)"}, {"pipewire:titoli", "Titoli (PipeWire)"}};
    QMenu* m = openMenu();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->actions().size(), 2);
    EXPECT_EQ(m->actions()[1]->text(), "Titoli (PipeWire)");
    const size_t before = s.controller->cues().size();
    m->actions()[1]->trigger();
    ASSERT_EQ(s.controller->cues().size(), before + 1);
    const Cue& cue = s.controller->cues().back();
    EXPECT_EQ(cue.kind, CueKind::live);
    EXPECT_EQ(cue.liveSourceID, std::optional<QString>("pipewire:titoli"));
    m->close();
}

TEST(MainWindowMenus, SideMenuAddSectionInProgramMode) {
    Shell s;
    s.controller->setWorkMode(WorkMode::program);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto entry = [&](const QString& text) -> PanelButton* {
        // Besides the text, visibility inside the side menu counts. isVisibleTo() ignores whether
        // the window itself is on screen and asks only about the parts between the button and the
        // menu.
        for (auto* b : s.window->sideMenu()->findChildren<PanelButton*>())
            if (b->isVisibleTo(s.window->sideMenu()) && b->text() == text) return b;
        return nullptr;
    };
    const std::pair<const char*, Effect> cases[] = {
        {"Cue di nero", {CueKind::blackout, {}}},
        {"Testo", {CueKind::text, {}}},
        {"Composizione", {CueKind::composition, {}}},
        {"Aggiungi media", {{}, "Scegli video, immagini"}},
    };
    for (const auto& [text, effect] : cases) {
        SCOPED_TRACE(text);
        PanelButton* b = entry(text);
        ASSERT_NE(b, nullptr);
        const size_t before = s.controller->cues().size();
        click(b);
        expectEffect(s, before, effect);
    }
    s.controller->setWorkMode(WorkMode::live);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(entry("Cue di nero"), nullptr);  // nothing is created in live
}

// One long session, where each step starts from what the last one left: the first file written
// here is the one opened again later, and it brings back the two cues.
TEST(MainWindowMenus, ShowFileItemsGoThroughTheController) {
    Shell s;
    ShowController& c = *s.controller;
    s.twoCues();
    c.setIsDirty(true);

    // Save without a file asks for one; with a file it writes there at once.
    const QString first = s.path("prima.json");
    s.panels.queuePaths({first});
    s.window->action("Salva")->trigger();
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(c.fileURL(), first);
    EXPECT_FALSE(c.isDirty());
    const size_t panels = s.panels.asked().size();
    c.setIsDirty(true);
    // With the file removed, its existence after the click proves a new write. The unchanged
    // number of panels proves that the known path was used without asking.
    QFile::remove(first);
    click(s.window->saveButton());
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_EQ(s.panels.asked().size(), panels);
    EXPECT_EQ(s.window->action("Salva")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));

    // Save as always asks.
    const QString second = s.path("seconda.json");
    s.panels.queuePaths({second});
    s.window->action("Salva con nome…")->trigger();
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_EQ(c.fileURL(), second);
    EXPECT_EQ(s.window->action("Salva con nome…")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));

    // Open asks with the show panel and reads the chosen file.
    c.setCues({});
    c.setIsDirty(false);
    s.panels.queuePaths({first});
    s.window->action("Apri…")->trigger();
    EXPECT_EQ(s.panels.asked().back().title, "Apri uno show di KIVO Zevor");
    EXPECT_EQ(c.cues().size(), 2u);
    // The current file is the one just opened, no longer the one from the last save, so a
    // following save goes to the right place.
    EXPECT_EQ(c.fileURL(), first);

    // New asks about unsaved changes; "Annulla" keeps the show.
    c.setIsDirty(true);
    // 1 is Annulla and keeps the two cues; the 2 queued next is Non salvare and lets the new show
    // replace them.
    s.alerts.queueAnswer(1);
    s.window->action("Nuovo show")->trigger();
    EXPECT_EQ(c.cues().size(), 2u);
    s.alerts.queueAnswer(2);
    click(s.window->newShowButton());
    EXPECT_TRUE(c.cues().empty());
    EXPECT_FALSE(c.fileURL().has_value());

    // In live the show is not replaced from the menus; saving still works.
    c.setWorkMode(WorkMode::live);
    EXPECT_FALSE(s.window->action("Nuovo show")->isEnabled());
    EXPECT_FALSE(s.window->action("Apri…")->isEnabled());
    EXPECT_TRUE(s.window->action("Salva")->isEnabled());
    EXPECT_FALSE(s.window->openShowButton()->isVisible());
    EXPECT_TRUE(s.window->saveButton()->isVisible());
}

TEST(MainWindowTopBar, FirstOutputDisplayWindowedSwitchAndOperatorWarning) {
    Shell s;
    ShowController& c = *s.controller;
    ScreenInfo main, side;
    main.id = 11;
    main.name = "Regia";
    main.isMain = true;
    main.size = {1920, 1080};
    side.id = 22;
    side.name = "Proiettore";
    side.size = {1280, 800};
    c.setScreens({main, side});
    OutputConfig out;
    out.windowed = true;
    s.engine.setOutputs({out});
    s.window->refresh();
    QComboBox* picker = s.window->outputDisplayPicker();
    // Entry 0 stands for no display and display i is at entry i + 1. So activated(1) below means
    // the operator's own display and activated(2) the projector.
    ASSERT_EQ(picker->count(), 3);  // none, then both displays by their labels
    EXPECT_EQ(picker->itemText(1), main.label());
    EXPECT_EQ(picker->itemText(2), side.label());
    EXPECT_TRUE(s.window->outputWindowedSwitch()->isChecked());
    EXPECT_TRUE(s.window->operatorScreenWarning()->isHidden());

    c.setIsDirty(false);
    picker->setCurrentIndex(1);
    // QComboBox emits activated() for a choice by the user, not for setCurrentIndex(), so the
    // signal is sent by hand. The id and the name are both stored with the output.
    emit picker->activated(1);
    ASSERT_EQ(s.engine.outputs().size(), 1u);
    EXPECT_EQ(s.engine.outputs()[0].displayID, std::optional<uint32_t>(11));
    EXPECT_EQ(s.engine.outputs()[0].displayName, std::optional<QString>("Regia"));
    EXPECT_TRUE(c.isDirty());
    s.window->refresh();
    EXPECT_TRUE(s.window->operatorScreenWarning()->isHidden());  // windowed: nothing covered

    s.window->outputWindowedSwitch()->click();
    EXPECT_FALSE(s.engine.outputs()[0].windowed);
    s.window->refresh();
    // The warning needs two conditions together: the output lies on the main display and it is
    // full screen. Either one alone was shown to be harmless in the steps before and after.
    EXPECT_FALSE(s.window->operatorScreenWarning()->isHidden());  // full screen on the operator's display

    emit picker->activated(2);
    s.window->refresh();
    EXPECT_EQ(s.engine.outputs()[0].displayID, std::optional<uint32_t>(22));
    EXPECT_TRUE(s.window->operatorScreenWarning()->isHidden());

    // A display that went away stays shown as the output's, marked.
    c.setScreens({main});
    s.window->refresh();
    EXPECT_EQ(picker->currentText(), "⚠︎ Non collegato");

    c.setWorkMode(WorkMode::live);
    EXPECT_FALSE(picker->isVisible());

    // "Identifica schermi" shows a card for every display.
    click(s.window->identifyButton());
    ASSERT_EQ(s.identifier.shown.size(), 1u);
    EXPECT_FALSE(s.identifier.shown[0].empty());
}

// Uses the window's own sheet content, opened by the side-menu entry, where the earlier sheet test
// supplied a placeholder. Edits go through the row's widgets and are checked in the controller's
// list.
TEST(MainWindowSheets, MonitorSheetAddsEditsAndRemovesMonitors) {
    Shell s;
    ShowController& c = *s.controller;
    ScreenInfo main, side;
    main.id = 1;
    main.name = "Regia";
    main.isMain = true;
    side.id = 2;
    side.name = "Laterale";
    c.setScreens({main, side});
    s.controller->setWorkMode(WorkMode::prepare);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* entry = s.window->sideMenu()->findChild<PanelButton*>("monitorsEntry");
    ASSERT_NE(entry, nullptr);
    click(entry);
    ASSERT_TRUE(c.monitorsSheetVisible());
    QDialog* sheet = s.window->openSheet(MainWindow::Sheet::monitors);
    ASSERT_NE(sheet, nullptr);
    auto* content = sheet->findChild<MonitorSheet*>();
    ASSERT_NE(content, nullptr);

    content->addButton()->click();
    content->addButton()->click();
    ASSERT_EQ(c.monitors().size(), 2u);
    EXPECT_EQ(c.monitors()[0].name, "Monitor di zided");
    // The second monitor gets a number after the name, so two monitors added in a row can be told
    // apart.
    EXPECT_EQ(c.monitors()[1].name, "Monitor di zided 2");
    // The id is the stable handle: rows are looked up by it after each edit, because a change may
    // rebuild them and leave the earlier widget pointer dangling.
    const QUuid id = c.monitors()[1].id;
    QWidget* row = content->row(id);
    ASSERT_NE(row, nullptr);

    // The display picker: a display means full screen there, the last entry a window.
    auto* display = row->findChild<QComboBox*>("display");
    // Two displays and the window entry make three. The window entry is the last one, so its
    // position moves when displays are added; after the refresh below, three displays give four
    // entries.
    ASSERT_EQ(display->count(), 3);
    EXPECT_EQ(display->itemText(2), "In finestra");
    emit display->activated(1);
    EXPECT_EQ(c.monitors()[1].displayID, std::optional<uint32_t>(2));
    EXPECT_FALSE(c.monitors()[1].windowed);
    row = content->row(id);
    emit row->findChild<QComboBox*>("display")->activated(2);
    EXPECT_TRUE(c.monitors()[1].windowed);
    // Keeping the display while the monitor is in a window means that a return to full screen
    // still knows where to go.
    EXPECT_EQ(c.monitors()[1].displayID, std::optional<uint32_t>(2));  // the id is kept

    row = content->row(id);
    auto* kind = row->findChild<QComboBox*>("content");
    emit kind->activated(0);
    EXPECT_EQ(c.monitors()[1].content, ControlMonitor::Content::preview);
    row = content->row(id);
    auto* name = row->findChild<QLineEdit*>("name");
    name->setText("Regia luci");
    // setText() does not emit editingFinished(), which is the signal that a name has been entered,
    // so the test sends it itself.
    emit name->editingFinished();
    EXPECT_EQ(c.monitors()[1].name, "Regia luci");
    row = content->row(id);
    row->findChild<QCheckBox*>("enabled")->click();
    EXPECT_FALSE(c.monitors()[1].enabled);

    // "Aggiorna display" reads the displays again.
    ScreenInfo third;
    third.id = 3;
    third.name = "Fondo";
    // The fake gives no change notice, so the third display can reach the controller only through
    // the button.
    s.displays.list = {main, side, third};
    content->refreshDisplaysButton()->click();
    EXPECT_EQ(c.screens().size(), 3u);
    row = content->row(id);
    EXPECT_EQ(row->findChild<QComboBox*>("display")->count(), 4);

    row->findChild<QPushButton*>("remove")->click();
    ASSERT_EQ(c.monitors().size(), 1u);
    EXPECT_NE(c.monitors()[0].id, id);
    EXPECT_TRUE(c.isDirty());

    sheet->accept();
    EXPECT_FALSE(c.monitorsSheetVisible());
}

// The hint over the rows wraps and stays whole as rows come.
TEST(MainWindowSheets, TheMonitorSheetsHintStaysWholeWithRows) {
    Shell s;
    ShowController& c = *s.controller;
    ScreenInfo main;
    main.id = 1;
    main.name = "Regia";
    main.isMain = true;
    c.setScreens({main});
    c.setMonitorsSheetVisible(true);
    QDialog* sheet = s.window->openSheet(MainWindow::Sheet::monitors);
    ASSERT_NE(sheet, nullptr);
    auto* content = sheet->findChild<MonitorSheet*>();
    ASSERT_NE(content, nullptr);
    auto* hint = content->findChild<QLabel*>("monitorsHint");
    ASSERT_NE(hint, nullptr);
    // Starts with no rows and adds one per round. Each added row takes height, which is when a
    // wrapped label is at risk of being squeezed.
    for (int rows = 0; rows <= 3; ++rows) {
        if (rows > 0) content->addButton()->click();
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        // The new row changes the layout through posted events; they are delivered and the layout
        // is computed at once, so the heights read next are final.
        sheet->layout()->activate();
        // heightForWidth() is the height the wrapped text needs at the label's present width.
        // Anything less would cut off its last line.
        EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << rows << " righe";
        EXPECT_TRUE(sheet->rect().contains(QRect(hint->mapTo(sheet, QPoint()), hint->size()))) << rows << " righe";
    }
    sheet->accept();
}

// On a Full HD screen the inspector's column is wide enough for every
// section of every kind of cue: no horizontal scroll bar.
TEST(MainWindowInspector, AtTheDefaultSizeOnAFullHdScreenNoKindOfCueNeedsAHorizontalScrollBar) {
    // Takes the size the window would choose for this screen, not a fixed one. If the default size
    // changes, the test follows it.
    Shell s(false, MainWindow::defaultSize({0, 0, 1920, 1080}));
    QWidget* column = s.window->findChild<QWidget*>(QStringLiteral("inspector"));
    ASSERT_NE(column, nullptr);
    auto* scroll = column->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const CueKind kinds[] = {CueKind::video, CueKind::image,    CueKind::live,     CueKind::text,     CueKind::composition,
                             CueKind::blackout, CueKind::generator, CueKind::sequence, CueKind::timeline, CueKind::board};
    for (const CueKind k : kinds) {
        Cue cue = makeCue("1", "Apertura del secondo atto");
        cue.kind = k;
        // A long file name without spaces cannot be wrapped at words, which makes it a demanding
        // case for the column's width.
        if (k == CueKind::video) cue.filePath = s.path("un-nome-di-file-piuttosto-lungo-per-la-colonna.mp4");
        s.controller->setCues({cue});
        s.controller->setSelection(s.controller->cues()[0].id);
        // Event handlers can schedule tasks on the virtual clock, and those tasks can post new
        // events. Alternating the two a few times lets the inspector settle before it is measured.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            s.time.runPending();
        }
        QApplication::sendPostedEvents();
        if (scroll->widget()) scroll->widget()->layout()->activate();
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible())
            << label(k).toStdString() << ": " << scroll->widget()->minimumSizeHint().width() << " > "
            << scroll->viewport()->width();
    }
}

// The tutorial button's cap is drawn: the font has no such sign.
TEST(MainWindowTopBar, TheTutorialButtonDrawsItsSymbol) {
    Shell s;
    s.windows.registerWindow("tutorial", [] { return new QWidget; });
    QApplication::processEvents();
    auto* tutorial = s.window->findChild<PanelButton*>("tutorialButton");
    ASSERT_NE(tutorial, nullptr);
    ASSERT_TRUE(tutorial->isVisible());
    EXPECT_TRUE(tutorial->text().isEmpty());
    EXPECT_GE(tutorial->width(), tutorial->iconSize().width());
    const QImage shot = tutorial->grab().toImage();
    int light = 0;
    // The comparison counts as 0 or 1, so the sum is the number of pixels with a grey value above
    // 150.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) light += qGray(shot.pixel(x, y)) > 150;
    EXPECT_GT(light, 40);
}

TEST(MainWindowMenus, EachShortcutNamesOneItem) {
    Shell s;
    // Registered so that the four window entries with shortcuts in the table below have something
    // to open.
    for (const char* id : {"guide", "tests", "audioTempo", "calls"}) s.windows.registerWindow(id, [] { return new QWidget; });
    const std::pair<QKeySequence, const char*> expected[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_N), "Nuovo show"},
        {QKeySequence(Qt::CTRL | Qt::Key_O), "Apri…"},
        {QKeySequence(Qt::CTRL | Qt::Key_S), "Salva"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "Salva con nome…"},
        {QKeySequence(Qt::CTRL | Qt::Key_I), "Aggiungi media"},
        {QKeySequence(Qt::CTRL | Qt::Key_B), "Cue di nero"},
        {QKeySequence(Qt::CTRL | Qt::Key_1), "Prepara"},
        {QKeySequence(Qt::CTRL | Qt::Key_2), "Programma"},
        {QKeySequence(Qt::CTRL | Qt::Key_3), "Live"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), "Uscita accesa"},
        {QKeySequence(Qt::CTRL | Qt::Key_Comma), "Impostazioni…"},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K), "Chiamate…"},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A), "Audio e tempo…"},
        {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E), "Strumenti di test…"},
        {QKeySequence(Qt::Key_F1), "Guida KIVO Zevor"},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), "Esci"},
    };
    // A key bound twice fires neither item: every key must name one.
    std::map<QString, QStringList> byKey;
    // Turns the menus round into a map from key to item texts, searching submenus as well, because
    // findChildren() is recursive. Two items on one key end up in the same list, which makes the
    // clash visible by name.
    for (QAction* a : s.window->menuBar()->findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts()) byKey[k.toString()] << a->text();
    for (const auto& [key, texts] : byKey) EXPECT_EQ(texts.size(), 1) << key.toStdString() << ": " << texts.join(", ").toStdString();
    // Reading a missing key from the map inserts an empty list, so the comparison fails and
    // nothing crashes. The uniqueness check has to run before this line for the same reason: such
    // an empty list would fail it.
    for (const auto& [key, text] : expected) EXPECT_EQ(byKey[key.toString()], QStringList({text})) << key.toString().toStdString();
}

TEST(MainWindowHandOver, ShowHandedOverWhileRunningAsksBeforeReplacingTheShow) {
    Shell s;  // the main window is known
    ShowController& c = *s.controller;
    ASSERT_EQ(c.mainWindow(), s.window.get());
    s.twoCues();
    const QString other = s.path("altro.json");
    ShowFile file;
    file.name = "altro";
    file.cues = {makeCue("9", "Altro")};
    // write() returns an error if there is one, so an empty result is success.
    ASSERT_FALSE(file.write(other).has_value());
    const FileHandOffTarget target = controllerTarget(c);

    c.setIsDirty(true);
    s.alerts.queueAnswer(1);  // Annulla: the running show stays
    handOffFiles({other}, target);
    EXPECT_EQ(c.cues().size(), 2u);
    // A refused show must not stay behind as a waiting one, or it could be opened later without
    // being asked for.
    EXPECT_FALSE(c.pendingOpenURL.has_value());
    s.alerts.queueAnswer(2);  // Non salvare
    handOffFiles({other}, target);
    ASSERT_EQ(c.cues().size(), 1u);
    EXPECT_EQ(c.cues()[0].number, "9");
    EXPECT_EQ(c.fileURL(), other);
    EXPECT_EQ(s.alerts.asked().size(), 2u);

    // A picture goes to the stage setup, which opens to take it.
    s.windows.registerWindow("layout", [] { return new QWidget; });
    // No such picture exists on disk, so its name alone decides that it goes to the stage setup.
    handOffFiles({s.path("pianta.png")}, target);
    EXPECT_EQ(c.pendingLayoutImport(), s.path("pianta.png"));
    EXPECT_TRUE(s.windows.isOpen("layout"));
}

TEST(LiveSurface, DurationTakesBothSeparatorsAndReturnGivesTheKeysBackToGo) {
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    // A comma and a dot both work as the decimal sign, and a trailing "s", outer spaces or an open
    // separator are accepted. "1.000" could mean one or one thousand, so it gives no value instead
    // of a guess; negative, empty and non-numeric texts give none either.
    const Case cases[] = {
        {"3,0", 3.0}, {"3.0", 3.0}, {"2,5 s", 2.5}, {" 12 ", 12.0}, {"7,", 7.0}, {"0,1", 0.1},
        {"1.000", std::nullopt}, {"1,000,0", std::nullopt}, {"-1", std::nullopt}, {"tre", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSeconds(QString::fromUtf8(c.text), 1), c.seconds) << c.text;

    // A machine in the C locale, where "," groups thousands.
    const QLocale before;
    // Changed before the shell is built, since widgets take the default locale when they are
    // created. The inner block ends the shell's life before the old locale is put back.
    QLocale::setDefault(QLocale::c());
    {
        Shell s;
        s.twoCues();
        KeyRouter router(&s.remote, [&](const ShowKeyPress& k) { return s.controller->handleKey(k); });
        router.setMainWindow(s.window.get());
        qApp->installEventFilter(&router);
        QApplication::setActiveWindow(s.window.get());
        QDoubleSpinBox* field = s.window->durationField();
        field->setFocus();
        ASSERT_TRUE(field->hasFocus());
        // Selects the present value so that the typed digits replace it. Otherwise "3,0" would be
        // inserted into what is already there.
        field->selectAll();
        quint64 stamp = 1000;
        auto typeKey = [&stamp](int key, const QString& text = {}) {
            // Asks for the focus at every key, as the window system would. That is the point of
            // the test: after Return the same helper sends Space to whatever has the focus then.
            QWidget* to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            press.setTimestamp(++stamp);  // each press its own, as from the window system
            QApplication::sendEvent(to, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
            QApplication::sendEvent(to, &release);
        };
        typeKey(Qt::Key_3, QStringLiteral("3"));
        typeKey(Qt::Key_Comma, QStringLiteral(","));
        typeKey(Qt::Key_0, QStringLiteral("0"));
        typeKey(Qt::Key_Return);
        // Read with the comma as a thousands sign, "3,0" would be 30. A result of 3 shows that it
        // was taken as the decimal sign even in this locale.
        EXPECT_DOUBLE_EQ(s.controller->quickDuration(), 3.0);
        EXPECT_FALSE(field->hasFocus());
        EXPECT_FALSE(isTextEditing(QApplication::focusWidget()));
        s.commands.clear();
        typeKey(Qt::Key_Space, QStringLiteral(" "));
        EXPECT_EQ(s.actions(), std::vector<Action>{Action::go});
        // Unchanged, so the Space went to GO and did not also reach the field.
        EXPECT_DOUBLE_EQ(s.controller->quickDuration(), 3.0);
        qApp->removeEventFilter(&router);
    }
    QLocale::setDefault(before);
}

TEST(MainWindowHandOver, LiveRefusesAShowFromOutsideWithoutQuestionOrStop) {
    Shell s;
    ShowController& c = *s.controller;
    s.twoCues();
    const QString other = s.path("altro.json");
    ShowFile file;
    file.name = "altro";
    file.cues = {makeCue("9", "Altro")};
    ASSERT_FALSE(file.write(other).has_value());
    c.setWorkMode(WorkMode::live);
    // Something is put on air so that a stop would have something to act on. The changed flag
    // makes the case stricter: outside live, this hand-over would ask about the changes.
    c.go();
    c.setIsDirty(true);
    s.commands.clear();
    handOffFiles({other}, controllerTarget(c));
    EXPECT_TRUE(s.alerts.asked().empty());  // no modal question over the live surface
    EXPECT_EQ(c.cues().size(), 2u);
    EXPECT_EQ(c.workMode(), WorkMode::live);
    EXPECT_TRUE(s.commands.empty()) << "nothing stopped or fired";
    s.window->refresh();
    EXPECT_TRUE(s.window->messageLabel()->text().contains(QStringLiteral("non aperto: in LIVE")))
        << s.window->messageLabel()->text().toStdString();

    // A Photoshop plan from a second launch: no stage window, no sheet.
    s.windows.registerWindow("layout", [] { return new QWidget; });
    s.commands.clear();
    handOffFiles({s.path("palco.psd")}, controllerTarget(c));
    EXPECT_FALSE(c.pendingLayoutImport());
    EXPECT_FALSE(s.windows.isOpen("layout"));
    EXPECT_TRUE(s.alerts.asked().empty());
    EXPECT_TRUE(s.commands.empty()) << "nothing stopped or fired";
    s.window->refresh();
    EXPECT_TRUE(s.window->messageLabel()->text().contains(QStringLiteral("«palco.psd» non aperto: in LIVE")))
        << s.window->messageLabel()->text().toStdString();
}

namespace {

// Weighted brightness from 0 to 255 in whole numbers. The weights add up to 1000, so white gives
// exactly 255, while pure red gives 255 * 299 / 1000, which is 76.
int luminance(QRgb c) { return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000; }

// Pixels of `img` (in `area`) whose luminance differs from the most common one by more than `by`.
int contrastingPixels(const QImage& img, QRect area = {}, int by = 90) {
    if (area.isNull()) area = img.rect();
    std::map<int, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[luminance(img.pixel(x, y))];
    int background = 0, most = -1;
    for (auto [l, n] : counts)
        if (n > most) most = n, background = l;
    int out = 0;
    for (auto [l, n] : counts)
        if (std::abs(l - background) > by) out += n;
    return out;
}

// QRect's bottom() and right() are the last row and column inside the rectangle, hence the <= in
// the loops. An empty area gives 0 and no division by zero.
double meanLuminance(const QImage& img, QRect area) {
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x, ++n) sum += luminance(img.pixel(x, y));
    return n ? sum / n : 0;
}

}  // namespace

TEST(MainWindowScreenshots, DialogsCheckBoxesAndSideMenuLabelsAreReadable) {
    // The theme applies to the whole application, so it is set before the widgets to be measured
    // are created.
    Theme::apply(*qApp);
    Shell s;
    s.windows.registerWindow(QStringLiteral("legal"), [] { return makeLegalView(); });
    ASSERT_TRUE(s.windows.open(QStringLiteral("legal")));
    QWidget* legal = s.windows.window(QStringLiteral("legal"));
    ASSERT_NE(legal, nullptr);
    QApplication::sendPostedEvents();
    const QImage notes = legal->grab().toImage();
    ASSERT_FALSE(notes.isNull());
    // Light text on the dark window: many pixels far from the background.
    EXPECT_GT(contrastingPixels(notes), 500) << "testo delle note legali illeggibile";

    // An unchecked box stands out from its bar.
    for (QCheckBox* box : {s.window->seriesSwitch(), s.window->gridPlaySwitch(), s.window->outputWindowedSwitch()}) {
        SCOPED_TRACE(box->text().toStdString());
        // The empty box is the hard case: a checked one has a mark that sets it apart anyway.
        box->setChecked(false);
        QStyleOptionButton opt;
        opt.initFrom(box);
        // Asks the style where it draws the indicator, then cuts 2 pixels from each side. The
        // average is then taken from the inside of the box and not from its frame.
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).adjusted(2, 2, -2, -2);
        const QImage shot = box->grab().toImage();
        const QImage bar = box->parentWidget()->grab().toImage();
        // A point 3 pixels left of the box at half its height, in the parent's coordinates, so it
        // shows the bar itself. The mean inside the box has to differ from it by more than 40 of
        // 255 steps.
        const QPoint beside = box->geometry().topLeft() + QPoint(-3, box->height() / 2);
        ASSERT_TRUE(bar.rect().contains(beside));
        EXPECT_GT(std::abs(meanLuminance(shot, indicator) - luminance(bar.pixel(beside))), 40.0);
    }

    // Program mode: every side-menu entry shows its whole label, no text
    // reaches the edges of its button.
    s.controller->setWorkMode(WorkMode::program);
    QApplication::sendPostedEvents();
    // Gives the menu its preferred size first, so the labels are judged at the size the menu asks
    // for and not at one left over from the mode change.
    s.window->sideMenu()->adjustSize();
    int entries = 0;
    for (auto* b : s.window->sideMenu()->findChildren<PanelButton*>()) {
        if (!b->isVisibleTo(s.window->sideMenu())) continue;
        ++entries;
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_LE(b->sizeHint().width(), b->width());
        const QImage shot = b->grab().toImage();
        // The outer 3 columns on each side should be plain button colour. Text running to the edge
        // would leave pixels more than 60 steps from the most common brightness there.
        EXPECT_EQ(contrastingPixels(shot, QRect(0, 0, 3, shot.height()), 60), 0);
        EXPECT_EQ(contrastingPixels(shot, QRect(shot.width() - 3, 0, 3, shot.height()), 60), 0);
    }
    // Keeps the loop from passing on an empty menu.
    EXPECT_GE(entries, 8);
    // The save-as button says what it does.
    EXPECT_EQ(s.window->saveAsButton()->text(), QStringLiteral("Salva come…"));
    EXPECT_LE(s.window->saveAsButton()->sizeHint().width(), s.window->saveAsButton()->width());
}

TEST(ShowKeysRouting, OutputAndMonitorWindowsTakeTheShowKeysLikeTheMainWindow) {
    Shell s;
    s.twoCues();
    QWidget output, other;
    output.show();
    other.show();
    KeyRouter router(&s.remote, [&](const ShowKeyPress& k) { return s.controller->handleKey(k); });
    router.setMainWindow(s.window.get());
    // The router asks this function whether a window counts as a show window. Both widgets here
    // are alike, so the different answers to Space come from the function alone.
    router.setShowWindows([&](const QWidget* w) { return w == &output; });
    qApp->installEventFilter(&router);
    quint64 stamp = 5000;
    auto press = [&](QWidget* to, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        e.setTimestamp(++stamp);
        QApplication::sendEvent(to, &e);
    };
    press(&output, Qt::Key_Space);
    EXPECT_EQ(s.actions(), std::vector<Action>{Action::go});
    s.commands.clear();
    press(&other, Qt::Key_Space);  // any other window keeps Space
    EXPECT_TRUE(s.commands.empty());
    // Ctrl+Shift+O is an application shortcut, so it reaches the output too.
    QAction* out = s.window->action(QStringLiteral("Uscita accesa"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->shortcutContext(), Qt::ApplicationShortcut);
    qApp->removeEventFilter(&router);
}

// The audio mixer under the CUE area: folded to its header while the window
// leaves no room beside two tile rows, opened and folded from its header,
// the master alone while detached, the operator's height kept.
TEST(MainWindowMixer, TheCueAreaKeepsTwoRowsAndTheMixerOpensAndFoldsOnRequest) {
    Shell shell(true);
    ASSERT_TRUE(shell.mixer);
    CueSplitter* split = shell.window->cueSplitter();
    ASSERT_NE(split, nullptr);
    QWidget* cueArea = shell.window->findChild<QWidget*>(QStringLiteral("cueArea"));
    ASSERT_NE(cueArea, nullptr);
    MixerPanel& m = *shell.mixer;
    // Read while the panel is folded, where its height equals its minimum; the same number is used
    // later to recognise that it has folded again.
    const int header = m.minimumHeight();
    EXPECT_GE(cueArea->height(), 28 + cuePanel::twoTileRows);
    EXPECT_TRUE(m.folded());
    EXPECT_EQ(m.height(), header);
    EXPECT_FALSE(m.channels()->isVisible());
    EXPECT_TRUE(m.header()->isVisible());
    ASSERT_TRUE(m.foldButton()->isVisible());

    // Opened: its full height or what one row of tiles leaves.
    m.foldButton()->click();
    EXPECT_FALSE(m.folded());
    // The splitter's handle takes part of its height, so only the rest is shared between the cue
    // area and the mixer.
    const int total = split->height() - split->handleWidth();
    // The mixer gets 360 unless that would leave the cue area less than one tile row plus its
    // fixed 28 and 16. If a tile row were 150, a total of 600 leaves 406 and gives 360, while a
    // total of 500 leaves 306 and gives 306.
    EXPECT_EQ(m.height(), std::min(360, total - (28 + cuePanel::tileRow + 16)));
    EXPECT_GE(m.height(), m.usefulHeight());
    EXPECT_TRUE(m.channels()->isVisible());
    EXPECT_TRUE(m.master()->isVisible());
    // Opening with the button is stored like a height dragged by the operator, so it comes back at
    // the next launch.
    EXPECT_EQ(shell.settings.value(CueSplitter::settingKey)->toInt(), m.height());

    // Detached: the master alone, at its own height; docked again: full.
    m.setDetached(true);
    EXPECT_EQ(m.height(), 130);
    EXPECT_FALSE(m.channels()->isVisible());
    EXPECT_TRUE(m.master()->isVisible());
    m.setDetached(false);
    EXPECT_GE(m.height(), m.usefulHeight());
    EXPECT_TRUE(m.channels()->isVisible());

    // Folded again, and so it stays in a taller window.
    m.foldButton()->click();
    EXPECT_TRUE(m.folded());
    EXPECT_EQ(m.height(), header);
    // At this height an untouched mixer opens by itself, as the next test shows. Here the operator
    // has folded it, and that choice outweighs the free room.
    shell.window->resize(1440, 1400);
    QApplication::processEvents();
    EXPECT_TRUE(m.folded());
    EXPECT_GE(cueArea->height(), 28 + cuePanel::twoTileRows);
}

TEST(MainWindowMixer, UntouchedItOpensWhereTheWindowLeavesRoomAndAStoredHeightComesBack) {
    struct Case {
        int windowHeight;
        bool open;
    } cases[] = {{900, false}, {1080, false}, {1400, true}};
    // With nothing stored, the window's height decides: at 900 and 1080 two tile rows leave too
    // little room and the mixer stays folded, at 1400 it opens. The two rows are kept in every
    // case.
    for (const auto& c : cases) {
        Shell shell(true, QSize(1440, c.windowHeight));
        QApplication::processEvents();
        ASSERT_TRUE(shell.mixer);
        EXPECT_EQ(!shell.mixer->folded(), c.open) << c.windowHeight;
        QWidget* cueArea = shell.window->findChild<QWidget*>(QStringLiteral("cueArea"));
        EXPECT_GE(cueArea->height(), 28 + cuePanel::twoTileRows) << c.windowHeight;
    }
    // The handle dragged by the operator: the height is kept for the next launch.
    Shell first(true);
    CueSplitter* split = first.window->cueSplitter();
    const int total = split->height() - split->handleWidth();
    // The two sizes add up to the total, so the splitter need not scale them. setSizes() emits no
    // splitterMoved(), which is how a drag is recognised, so the signal follows by hand.
    split->setSizes({total - 250, 250});
    emit split->splitterMoved(total - 250, 1);
    EXPECT_EQ(first.settings.value(CueSplitter::settingKey)->toInt(), 250);
    Shell again(true);
    // Stored after this window was built at a height where the mixer stays folded. The resize
    // makes the splitter decide again, and 250 can come only from the setting.
    again.settings.setValue(CueSplitter::settingKey, 250);
    again.window->resize(1440, 1400);
    QApplication::processEvents();
    EXPECT_EQ(again.mixer->height(), 250);
    EXPECT_FALSE(again.mixer->folded());
}

// Relaunched in a window too small for last time's height beside two rows of
// tiles: the rows and the grid's scroll bar under them come first; a drag of
// the rule then wins again.
TEST(MainWindowMixer, AHeightFromTheLastLaunchGivesWayToTwoTileRowsAndTheScrollBar) {
    // Taken from the style, since the thickness of a scroll bar differs between styles.
    const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (const int stored : {250, 360}) {
        // The stored height goes in through `before`, so the window meets it while it is being
        // built, as on a real relaunch.
        Shell shell(true, QSize(1440, 1000), false, [&](MemorySettings& s) { s.setValue(CueSplitter::settingKey, stored); });
        QApplication::processEvents();
        ASSERT_TRUE(shell.mixer);
        QWidget* cueArea = shell.window->findChild<QWidget*>(QStringLiteral("cueArea"));
        EXPECT_GE(cueArea->height(), 28 + cuePanel::twoTileRows + bar) << stored;
        // An upper limit only: the mixer may shrink, even down to its header, but must not take
        // more than was stored.
        EXPECT_LE(shell.mixer->height(), stored);
        // Six cues on the main line: wider than the area, and the scroll bar
        // lies under the rows, not over them.
        std::vector<Cue> cues;
        for (int i = 1; i <= 6; ++i) cues.push_back(makeCue(QString::number(i), QStringLiteral("Clip %1").arg(i)));
        shell.controller->setCues(cues);
        // Two passes, as handling the new cues can post further layout events that decide whether
        // the scroll bar appears.
        QApplication::processEvents();
        QApplication::processEvents();
        auto* grid = shell.window->findChild<QScrollArea*>(QStringLiteral("inputGrid"));
        ASSERT_NE(grid, nullptr);
        EXPECT_TRUE(grid->horizontalScrollBar()->isVisible()) << stored;
        EXPECT_GE(grid->viewport()->height(), cuePanel::twoTileRows) << stored;

        CueSplitter* split = shell.window->cueSplitter();
        const int total = split->height() - split->handleWidth();
        split->setSizes({total - 220, 220});
        emit split->splitterMoved(total - 220, 1);
        // Ten points more are enough to make the window share out its height again. After the
        // drag, 220 has to survive that; before it, the tile rows came first.
        shell.window->resize(1440, 1010);
        QApplication::processEvents();
        EXPECT_EQ(shell.mixer->height(), 220) << "trascinato: resta";
    }
}

TEST(MainWindowMixer, AtItsDefaultSizeOnAFullHdScreenTheCueAreaHasTwoRowsUnderTheBarAndTheMixer) {
    struct Case {
        QRect screen;
        QSize window;
    } sizes[] = {
        {{0, 0, 1920, 1080}, {1920, 1040}},
        {{0, 0, 2560, 1440}, {1920, 1200}},
        {{0, 0, 1366, 768}, {1366, 728}},
        {{1920, 0, 1920, 1050}, {1920, 1010}},  // a panel takes 30 points
    };
    for (const auto& c : sizes) EXPECT_EQ(MainWindow::defaultSize(c.screen), c.window) << c.screen.width();

    // Both the screen bar and the mixer are present, the tightest arrangement for the cue area.
    // The mixer may be folded or open here; it only has to be there beside two full rows.
    Shell shell(true, MainWindow::defaultSize({0, 0, 1920, 1080}), true);
    QApplication::processEvents();
    ASSERT_NE(shell.window->findChild<ScreenBar*>(), nullptr);
    EXPECT_TRUE(shell.window->findChild<ScreenBar*>()->isVisible());
    QWidget* cueArea = shell.window->findChild<QWidget*>(QStringLiteral("cueArea"));
    EXPECT_GE(cueArea->height(), 28 + cuePanel::twoTileRows);
    ASSERT_TRUE(shell.mixer);
    EXPECT_TRUE(shell.mixer->isVisible());
    EXPECT_GT(shell.mixer->height(), 0);
}
