// The shell on the real remote-control service: learned keys come before a
// menu shortcut on the same key, and never fire while a text is edited.
#include "app/KeyRouter.h"
#include "app/RemoteControlShell.h"

#include "control/ControllerRig.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// QtGui's own entry to the shortcut map, as key events from the system take it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace zevor {
namespace {

// A key press as the system delivers it: the shortcut map first, then the widget.
void press(QWidget* w, int key, Qt::KeyboardModifiers mods) {
    // For letters the Qt key code equals the upper-case character, so Qt::Key_G becomes "G" and
    // then "g". Keys without a printable character, such as Return or the arrows, would need their
    // text passed another way.
    const QString text = QString(QChar(key)).toLower();
    // True means a shortcut took the key, so the widget gets neither the press nor the release.
    if (qt_sendShortcutOverrideEvent(w, 0, key, mods, text, false, 1)) return;
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &up);
}

// Sends the same Ctrl+G four times while the state around it changes: nothing learned, learning,
// learned, and learned with a text field in focus. The menu counter must stop at 1 after the first
// press.
TEST(ServiceRemoteControl, LearnedKeysWinOverMenuShortcutsButNotOverTextEditing) {
    test::Rig rig;
    rig.withCues(2);
    RemoteControl::Services services;
    // A borrowed pointer: the rig is declared first so that it is destroyed after the service
    // using it.
    services.show = rig.controller.get();
    services.settings = &rig.settings;
    RemoteControl service(services);
    ServiceRemoteControl remote(service);
    KeyRouter router(&remote, [](const ShowKeyPress&) { return false; });

    QWidget main;
    main.setProperty("zevorWindowId", "main");
    auto* layout = new QVBoxLayout(&main);
    auto* button = new QPushButton(QStringLiteral("Pulsante"), &main);
    auto* edit = new QLineEdit(&main);
    layout->addWidget(button);
    layout->addWidget(edit);
    int menuFired = 0;
    auto* action = new QAction(QStringLiteral("Menu"), &main);
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // A shortcut works only once its action belongs to a widget, and by default only while that
    // widget's window is active, hence the wait for activation below.
    main.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++menuFired; });
    router.setMainWindow(&main);
    // On the application object the filter sees events before the widget they are meant for.
    qApp->installEventFilter(&router);
    main.show();
    main.activateWindow();
    QElapsedTimer t;
    t.start();
    while (!main.isActiveWindow() && t.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(main.isActiveWindow());

    button->setFocus();
    press(button, Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(menuFired, 1) << "nothing learned yet: the menu has the key";

    // Learn Ctrl+G for GO through the service's key learning.
    service.setLearnKeyAction(RemoteAction::go);
    press(button, Qt::Key_G, Qt::ControlModifier);
    // Learning is one-shot: the press that was learned also ends it.
    EXPECT_FALSE(service.learnKeyAction());
    ASSERT_EQ(service.settings().keys.count(QStringLiteral("go")), 1u);
    EXPECT_EQ(menuFired, 1) << "the key being learned does not reach the menu";
    // Empties the record, so the exact comparison below covers the next press alone.
    rig.forget();

    press(button, Qt::Key_G, Qt::ControlModifier);
    // Exactly one message: a second one, for instance on the release, would fail here.
    EXPECT_EQ(rig.sentTexts(), (std::vector<std::string>{R"({"action":"go"})"}));
    EXPECT_EQ(menuFired, 1);

    rig.forget();
    edit->setFocus();
    press(edit, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(rig.sentTexts().empty()) << "a learned key never fires while a text is edited";
    qApp->removeEventFilter(&router);
}

// Drives learning through the remote's interface, with a MIDI note in place of a key.
TEST(ServiceRemoteControl, LearnTargetsAndTriggersByKey) {
    test::Rig rig;
    rig.withCues(1);
    RemoteControl::Services services;
    services.show = rig.controller.get();
    RemoteControl service(services);
    ServiceRemoteControl remote(service);
    int learnSignals = 0;
    QObject::connect(&remote, &RemoteControlApi::learnChanged, [&] { ++learnSignals; });
    remote.setLearnMode(true);
    remote.setLearnTarget(QStringLiteral("tbar"));
    EXPECT_EQ(remote.learnTarget(), QStringLiteral("tbar"));
    remote.setLearnTarget(QStringLiteral("cue.non-un-id.cut"));  // no target: learning nothing
    // The unknown name also drops the earlier "tbar" target instead of leaving it in place.
    EXPECT_FALSE(remote.learnTarget());
    remote.setLearnTarget(QStringLiteral("go"));
    // Arrives while "go" is the target, so the note becomes its trigger.
    service.handleMIDI({MIDIEvent::NoteOn{0, 60, 100}}, QStringLiteral("Pad"));
    EXPECT_TRUE(remote.hasTrigger(QStringLiteral("go")));
    remote.clearMapping(QStringLiteral("go"));
    EXPECT_FALSE(remote.hasTrigger(QStringLiteral("go")));
    remote.setLearnMode(false);
    EXPECT_FALSE(remote.learnMode());
    // A lower bound: seven steps above could signal (mode on, three targets, the note, the
    // clearing, mode off), and the exact number is left open.
    EXPECT_GE(learnSignals, 4);
}

}  // namespace
}  // namespace zevor
