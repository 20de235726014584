// The shortcuts the guide and the tutorial name are the ones the main window binds,
// and the top bar's guide button opens the topic of the work mode.
#include "app/MainWindow.h"
#include "app/ShellContext.h"
#include "app/WindowRegistry.h"
#include "control/ControllerRig.h"
#include "guide/Guide.h"
#include "guide/Tutorial.h"
#include "guide/views/GuideView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace zevor;
using namespace zevor::test;

namespace {

// Runs a real MainWindow on the rig's controller, settings and time. The window is declared after
// the registry it points to, so it is destroyed first.
struct Shell : Rig {
    WindowRegistry windows;
    std::unique_ptr<MainWindow> window;
    Shell() {
        make();
        // The guide gets its real view because the tests read its state; blank widgets are enough
        // for the other two windows.
        windows.registerWindow(QStringLiteral("guide"), [this] { return new GuideView(*controller); });
        windows.registerWindow(QStringLiteral("tutorial"), [] { return new QWidget; });
        windows.registerWindow(QStringLiteral("calls"), [] { return new QWidget; });
        ShellContext ctx;
        ctx.controller = controller.get();
        ctx.windows = &windows;
        ctx.settings = &settings;
        ctx.scheduler = &time;
        ctx.clock = &time;
        ctx.tapTempo = [] {};
        ctx.openSettings = [] {};
        window = std::make_unique<MainWindow>(ctx);
        window->resize(1440, 900);
        window->show();
        // Runs the work the window has queued, on the rig's time and then in Qt, before a test
        // looks at it.
        time.runPending();
        QApplication::processEvents();
    }
    std::set<QString> boundKeys() const {
        std::set<QString> out;
        for (QAction* a : window->findChildren<QAction*>())
            for (const QKeySequence& k : a->shortcuts()) out.insert(k.toString(QKeySequence::NativeText));
        return out;
    }
};

}  // namespace

TEST(GuideShortcuts, EveryShortcutNamedIsBoundByTheShell) {
    QStringList texts;
    for (GuideTopic t : guide::kAllTopics)
        for (const auto& s : guide::sections(t)) texts << s.text;
    for (const auto& l : tutorial::lessons())
        for (const auto& s : l.steps) texts << s.text;
    // Takes Ctrl, then Shift or Alt in any number, then one character that is neither a space nor
    // a closing bracket: "Ctrl+? (o F1)" gives "Ctrl+?" and "F1". A key with a longer name would
    // be cut to its first letter.
    const QRegularExpression key(QStringLiteral("(Ctrl(?:\\+Shift|\\+Alt)*\\+[^\\s)]|\\bF\\d+\\b)"));
    std::set<QString> named;
    for (const QString& t : texts)
        for (auto it = key.globalMatch(t); it.hasNext();) named.insert(it.next().captured(1));
    // Without these known keys, a pattern that matched nothing would leave the set empty and the
    // last loop would pass unchecked.
    for (const char* k : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+S", "Ctrl+I", "Ctrl+Shift+O", "Ctrl+Alt+K", "Ctrl+?", "F1"})
        EXPECT_TRUE(named.count(QString::fromLatin1(k))) << k;

    Shell s;
    const auto bound = s.boundKeys();
    // Checked one way: a key that is bound but not named in the texts is no failure.
    for (const QString& k : named) EXPECT_TRUE(bound.count(k)) << k.toStdString();
}

TEST(GuideShortcuts, TopBarButtonOpensTheTopicOfTheMode) {
    Shell s;
    auto* button = s.window->findChild<QAbstractButton*>(QStringLiteral("guideButton"));
    ASSERT_TRUE(button);
    const std::pair<WorkMode, GuideTopic> cases[] = {
        {WorkMode::live, GuideTopic::control}, {WorkMode::program, GuideTopic::cues}, {WorkMode::prepare, GuideTopic::stage}};
    // The guide window is not closed between rounds, so the second and third cases also check that
    // an open guide moves to the new topic.
    for (const auto& [mode, topic] : cases) {
        s.controller->setWorkMode(mode);
        QApplication::processEvents();
        button->click();
        QApplication::processEvents();
        EXPECT_EQ(s.controller->guideTopic(), topic);
        ASSERT_TRUE(s.windows.isOpen(QStringLiteral("guide")));
        auto* view = s.windows.window(QStringLiteral("guide"))->findChild<GuideView*>();
        // findChild searches descendants and not the widget itself, so the cast covers a registry
        // that hands back the view as the window.
        if (!view) view = qobject_cast<GuideView*>(s.windows.window(QStringLiteral("guide")));
        ASSERT_TRUE(view);
        // The controller's topic was checked above; this checks that the view on screen followed
        // it.
        EXPECT_EQ(view->state().header, guide::title(topic));
    }
}
