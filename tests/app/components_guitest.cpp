// The application's controls: T-bar, the window registry, the application-wide key routing,
// the settings window and the remote badge.
#include "shell/AudioDevicePicker.h"
#include "app/KeyRouter.h"
#include "shell/MidiLearn.h"
#include "shell/PanelButton.h"
#include "shell/RemoteControlApi.h"
#include "app/RemoteStatusBadge.h"
#include "app/SettingsWindow.h"
#include "app/Startup.h"
#include "shell/Theme.h"
#include "platform/AudioDevices.h"
#include "platform/Settings.h"
#include "app/TBar.h"
#include "shell/Texts.h"
#include "shell/VerticalFader.h"
#include "app/WindowRegistry.h"
#include "render/FrameClock.h"
#include "render/Layer.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTabWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool sendKey(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &e);
    return e.isAccepted();
}

}  // namespace


TEST(TBar, DragBeginsMovesAndEndsAndTheRestEndFlips) {
    TBar bar;
    bar.resize(40, 116);  // 100 px of travel
    QStringList calls;
    bool allow = true;
    bar.setHandlers([&] { calls << "begin"; return allow; },
                    [&](double p) { calls << QString::number(p); },
                    [&] { calls << "end"; });
    EXPECT_EQ(bar.toolTip(), texts::tbarTip);

    mouse(&bar, QEvent::MouseButtonPress, {20, 10});
    mouse(&bar, QEvent::MouseMove, {20, 40});
    mouse(&bar, QEvent::MouseMove, {20, 90});
    mouse(&bar, QEvent::MouseMove, {20, 200});  // beyond the end: 1
    mouse(&bar, QEvent::MouseButtonRelease, {20, 200});
    EXPECT_EQ(calls, QStringList({"begin", "0.3", "0.8", "1", "end"}));
    EXPECT_FALSE(bar.restAtTop());
    // The tooltip names the way the next move goes.
    EXPECT_EQ(bar.toolTip(), texts::tbarTipUp);

    // From the bottom the bar now travels upwards; released short of half: no flip.
    calls.clear();
    mouse(&bar, QEvent::MouseButtonPress, {20, 100});
    mouse(&bar, QEvent::MouseMove, {20, 80});
    mouse(&bar, QEvent::MouseMove, {20, 120});  // below the rest end: 0
    mouse(&bar, QEvent::MouseButtonRelease, {20, 120});
    EXPECT_EQ(calls, QStringList({"begin", "0.2", "0", "end"}));
    EXPECT_FALSE(bar.restAtTop());
    EXPECT_EQ(bar.toolTip(), texts::tbarTipUp);

    // A refused begin moves nothing and ends nothing.
    calls.clear();
    allow = false;
    mouse(&bar, QEvent::MouseButtonPress, {20, 100});
    mouse(&bar, QEvent::MouseMove, {20, 30});
    mouse(&bar, QEvent::MouseButtonRelease, {20, 30});
    EXPECT_EQ(calls, QStringList({"begin"}));
    EXPECT_EQ(bar.toolTip(), texts::tbarTipUp);

    // Completed upwards: at rest at the top again, the tooltip says down.
    allow = true;
    mouse(&bar, QEvent::MouseButtonPress, {20, 100});
    mouse(&bar, QEvent::MouseMove, {20, 10});
    mouse(&bar, QEvent::MouseButtonRelease, {20, 10});
    EXPECT_TRUE(bar.restAtTop());
    EXPECT_EQ(bar.toolTip(), texts::tbarTip);
}

TEST(WindowRegistry, OpensOncePerIdRaisesAndForgetsClosedWindows) {
    WindowRegistry reg;
    int created = 0;
    reg.registerWindow("schedule", [&] {
        ++created;
        return new QLabel("x");
    });
    EXPECT_FALSE(reg.open("board"));  // no content yet: nothing opens
    EXPECT_FALSE(reg.isRegistered("board"));
    EXPECT_TRUE(reg.open("schedule"));
    EXPECT_TRUE(reg.open("schedule"));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(reg.openIds(), QStringList({"schedule"}));
    EXPECT_EQ(reg.window("schedule")->windowTitle(), "Programmazione");
    EXPECT_EQ(reg.requests(), QStringList({"board", "schedule", "schedule"}));

    reg.close("schedule");
    EXPECT_FALSE(reg.isOpen("schedule"));
    EXPECT_TRUE(reg.open("schedule"));  // fresh content each time it is reopened
    EXPECT_EQ(created, 2);
}

// At quit the windows go before the services they show, which the application makes after the
// registry: a window shown then still reaches its service while it closes.
TEST(WindowRegistry, WindowsCanBeDestroyedBeforeTheRegistry) {
    WindowRegistry reg;
    bool serviceAlive = true;
    bool reachedAliveService = false;
    reg.registerWindow("sync", [&] {
        auto* w = new QLabel("x");
        QObject::connect(w, &QObject::destroyed, [&] { reachedAliveService = serviceAlive; });
        return w;
    });
    ASSERT_TRUE(reg.open("sync"));
    reg.destroyWindows();
    serviceAlive = false;
    EXPECT_TRUE(reachedAliveService);
    EXPECT_FALSE(reg.isOpen("sync"));
    EXPECT_TRUE(reg.open("sync"));  // still opens afresh
}

TEST(WindowRegistry, DeclaredSizesAreApplied) {
    WindowRegistry reg;
    reg.registerWindow("projection", [] { return new QWidget; });
    reg.registerWindow("guide", [] { return new QWidget; });
    reg.open("projection");
    reg.open("guide");
    EXPECT_EQ(reg.window("projection")->size(), QSize(1400, 860));
    EXPECT_EQ(reg.window("projection")->windowTitle(), "Studio di proiezione");
    EXPECT_EQ(reg.window("guide")->minimumSize(), QSize(820, 560));
}

TEST(WindowRegistry, WindowsOpenCentredOverTheMainWindowAndBelongToIt) {
    QWidget main;
    main.setGeometry(50, 40, 600, 450);  // inside the offscreen screen of 800 × 600
    main.show();
    WindowRegistry reg;
    reg.setMainWindow(&main);
    reg.registerWindow("schedule", [] {
        auto* w = new QLabel("x");
        w->resize(300, 200);
        return w;
    });
    // A window whose layout holds it larger than it was sized: centred at the larger size.
    reg.registerWindow("settings", [] {
        auto* w = new QWidget;
        auto* layout = new QVBoxLayout(w);
        auto* big = new QWidget;
        big->setMinimumSize(500, 400);
        layout->addWidget(big);
        w->resize(200, 100);
        return w;
    });
    for (const char* id : {"schedule", "settings"}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(reg.open(id));
        QWidget* w = reg.window(id);
        EXPECT_EQ(w->parentWidget(), &main);
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->windowType(), Qt::Dialog);  // what makes it a transient of the main window
        // Placed before its frame is known: off by half the frame at most.
        const QPoint off = w->frameGeometry().center() - main.frameGeometry().center();
        EXPECT_LE(std::abs(off.x()), 3) << off.x();
        EXPECT_LE(std::abs(off.y()), 3) << off.y();
    }
    EXPECT_GE(reg.window("settings")->width(), 500);

    // Kept on the screen: a window larger than the room starts at its corner.
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_EQ(centredOver(QRect(0, 0, 1920, 1040), QSize(1000, 680), screen), QRect(460, 180, 1000, 680));
    EXPECT_EQ(centredOver(QRect(1500, 900, 400, 100), QSize(1000, 680), screen), QRect(920, 400, 1000, 680));
    EXPECT_EQ(centredOver(QRect(0, 0, 400, 300), QSize(1000, 680), screen), QRect(0, 0, 1000, 680));
    EXPECT_EQ(centredOver(screen, QSize(2400, 1200), screen), QRect(0, 0, 2400, 1200));
}

TEST(KeyRouter, RemoteFirstThenShowKeysAndTheContextTheyGet) {
    struct Remote : LocalRemoteControl {
        bool take = false;
        QList<int> seen;
        bool handleKey(const QKeyEvent& e) override {
            seen << e.key();
            return take;
        }
    } remote;
    std::vector<ShowKeyPress> shown;
    bool use = true;
    KeyRouter router(&remote, [&](const ShowKeyPress& in) {
        shown.push_back(in);
        return use;
    });
    QWidget main;
    main.setProperty("zevorWindowId", "main");
    auto* layout = new QVBoxLayout(&main);
    auto* button = new QPushButton("Focused", &main);
    auto* edit = new QLineEdit(&main);
    auto* spin = new QSpinBox(&main);
    layout->addWidget(button);
    layout->addWidget(edit);
    layout->addWidget(spin);
    QWidget other;
    other.setProperty("zevorWindowId", "layout");
    router.setMainWindow(&main);
    qApp->installEventFilter(&router);
    main.show();
    other.show();

    int buttonClicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++buttonClicks; });
    button->setFocus();
    sendKey(button, Qt::Key_Space);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].key, Qt::Key_Space);
    EXPECT_FALSE(shown[0].textEditing);
    EXPECT_TRUE(shown[0].inMainWindow);
    EXPECT_EQ(shown[0].windowId, "main");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_EQ(buttonClicks, 0);  // the show took Space; the focused button did not

    edit->setFocus();
    sendKey(edit, Qt::Key_Escape);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].textEditing);

    spin->setFocus();
    sendKey(spin, Qt::Key_PageDown);
    EXPECT_TRUE(shown.back().textEditing);

    sendKey(&other, Qt::Key_PageUp);
    EXPECT_FALSE(shown.back().inMainWindow);
    EXPECT_EQ(shown.back().windowId, "layout");

    // A key the remote control uses goes no further.
    remote.take = true;
    size_t before = shown.size();
    sendKey(&other, Qt::Key_Space);
    EXPECT_EQ(shown.size(), before);
    EXPECT_EQ(remote.seen.last(), Qt::Key_Space);

    // An unused key press reaches the show handler once, not once per parent.
    remote.take = false;
    use = false;
    before = shown.size();
    edit->setFocus();
    sendKey(edit, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(shown.size(), before + 1);
    EXPECT_EQ(edit->text(), "a");
    qApp->removeEventFilter(&router);
}

// A GO's picture goes to the windows from within the key press, not after
// the repaints and other events queued behind it.
TEST(KeyRouter, AShowKeyRunsTheFrameItAskedForBeforeReturning) {
    render::FrameClock& clock = render::FrameClock::shared();
    auto root = render::Layer::create();
    KeyRouter router(nullptr, [&](const ShowKeyPress&) {
        root->setOpacity(root->opacity() < 1 ? 1 : 0.5);
        return true;
    });
    QWidget main;
    main.setProperty("zevorWindowId", "main");
    router.setMainWindow(&main);
    qApp->installEventFilter(&router);
    main.show();
    // Asleep for more than a refresh, as between two GOs.
    QElapsedTimer t;
    t.start();
    while ((t.elapsed() < 100 || !clock.sleeping()) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(clock.sleeping());
    const uint64_t frames = clock.frames();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&main, &space);
    EXPECT_EQ(clock.frames(), frames + 1);
    qApp->removeEventFilter(&router);
}

TEST(KeyRouter, ModifiersBlockShowKeysButKeypadDoesNot) {
    EXPECT_TRUE(hasBlockingModifier(Qt::ShiftModifier));
    EXPECT_TRUE(hasBlockingModifier(Qt::ControlModifier));
    EXPECT_TRUE(hasBlockingModifier(Qt::AltModifier));
    EXPECT_TRUE(hasBlockingModifier(Qt::MetaModifier));
    EXPECT_FALSE(hasBlockingModifier(Qt::KeypadModifier));
    EXPECT_FALSE(hasBlockingModifier(Qt::NoModifier));
}

TEST(SettingsWindow, ThreeTabsInOrderAndTheSplashSwitchIsStored) {
    MemorySettings settings;
    SettingsWindow w(settings);
    ASSERT_EQ(w.tabs()->count(), 3);
    EXPECT_EQ(w.tabs()->tabText(0), "Generale");
    EXPECT_EQ(w.tabs()->tabText(1), "Controllo remoto");
    EXPECT_EQ(w.tabs()->tabText(2), "PipeWire e NDI");
    EXPECT_EQ(w.splashToggle()->text(), "Mostra la schermata iniziale");
    EXPECT_TRUE(w.splashToggle()->isChecked());  // on until turned off
    w.splashToggle()->click();
    EXPECT_FALSE(showSplashSetting(settings));
    SettingsWindow again(settings);
    EXPECT_FALSE(again.splashToggle()->isChecked());
    auto* pane = new QLabel("remote");
    again.setRemotePane(pane);
    EXPECT_EQ(again.tabs()->widget(1), pane);
    EXPECT_EQ(again.tabs()->tabText(1), "Controllo remoto");
}

TEST(RemoteStatusBadge, DotColourFollowsActivity) {
    struct Case {
        bool active;
        std::optional<double> last;
        double now;
        QColor expected;
    };
    const QColor yellow = QColor::fromRgbF(1, 0.85f, 0.1f), grey(128, 128, 128);
    const Case cases[] = {
        {false, std::nullopt, 10, grey},   {true, std::nullopt, 10, Theme::program},
        {true, 9.8, 10, yellow},           {false, 9.7, 10, yellow},
        {true, 9.6, 10, Theme::program},   {false, 9.6, 10, grey},
        {true, 10.5, 10, Theme::program},  // a time from the future is no activity
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteStatusBadge::colorFor(c.active, c.last, c.now), c.expected) << c.active << " " << c.now;
}
