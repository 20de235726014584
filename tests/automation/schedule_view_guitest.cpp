// The "Programmazione" window on the offscreen platform: rows, weekday
// buttons, the action's cue picker, the texts and the start-up options.
#include "automation/AutomationRig.h"
#include "automation/ScheduleRunner.h"
#include "automation/views/ScheduleView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevor {
namespace {

// Setting `refuse` makes a request fail without touching `on`, so the window can be seen going
// back to the real state.
struct FakeLogin final : LoginItem {
    bool on = false;
    std::optional<QString> refuse;
    bool enabled() const override { return on; }
    std::optional<QString> setEnabled(bool v) override {
        if (refuse) return refuse;
        on = v;
        return std::nullopt;
    }
};

// The view is declared last and so destroyed first, then the runner, then the login item and the
// rig they use. Changing the order would leave them pointing at dead objects.
struct ScheduleWindow : ::testing::Test {
    test::AutomationRig r;
    FakeLogin login;
    std::unique_ptr<ScheduleRunner> runner;
    std::unique_ptr<ScheduleView> view;

    ScheduleWindow() {
        r.setCues({test::generator("1"), test::generator("2")});
        ScheduleRunner::Services s;
        s.wall = &r.rig.time.wall();
        s.scheduler = &r.rig.time;
        s.settings = &r.rig.settings;
        s.login = &login;
        runner = std::make_unique<ScheduleRunner>(*r.automation, *r.controller, s);
        view = std::make_unique<ScheduleView>(*r.controller, runner.get());
        // The window has to be shown, even offscreen: `isVisible` is false for a child of a hidden
        // window, and the tests rely on it.
        view->show();
        // Cleared at the very end, so that a dirty flag seen in a test comes from the test's own
        // action and not from setting up the cues.
        r.controller->setIsDirty(false);
    }
    // Finds a child by type and object name; the result is null if either does not match, and the
    // tests use it without checking.
    template <class T>
    T* find(const char* name) const {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // Counts visible rows only, since a removed row may still be a child of the view for a while.
    // An index past the end gives null.
    QWidget* row(int i) const {
        auto rows = view->findChildren<QWidget*>(QStringLiteral("scheduleRow"));
        std::vector<QWidget*> live;
        for (auto* w : rows)
            if (w->isVisible()) live.push_back(w);
        return size_t(i) < live.size() ? live[size_t(i)] : nullptr;
    }
    static QStringList items(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // `setCurrentIndex` does not send `activated`, which Qt keeps for a choice made by the user,
    // so it is sent by hand. A text that is not in the list fails and leaves this function, but
    // the calling test goes on.
    static void choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
};

TEST_F(ScheduleWindow, AddAnEntryEditItsDaysAndActionAndDeleteIt) {
    EXPECT_TRUE(find<QLabel>("emptyText")->isVisible());
    EXPECT_EQ(find<QLabel>("nextEvent")->text(), QStringLiteral("—"));
    find<QPushButton>("addEntry")->click();
    EXPECT_TRUE(r.controller->isDirty());
    EXPECT_FALSE(find<QLabel>("emptyText")->isVisible());
    // This pointer, and the combo boxes found through it, stay in use through all the edits below.
    // The view must therefore update a row in place; building it anew after each change would
    // leave them dangling.
    QWidget* w = row(0);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("everyDay"))->text(), QStringLiteral("tutti i giorni"));
    // Buttons are named after the weekday number, with day1 for Sunday. All seven are checked
    // because an empty list means every day.
    for (int d = 1; d <= 7; ++d) EXPECT_TRUE(w->findChild<QToolButton*>(QStringLiteral("day%1").arg(d))->isChecked());
    auto* action = w->findChild<QComboBox*>(QStringLiteral("entryAction"));
    EXPECT_EQ(action->currentText(), QStringLiteral("Manda in onda il cue…"));
    auto* cue = w->findChild<QComboBox*>(QStringLiteral("entryCue"));
    EXPECT_TRUE(cue->isVisible());
    EXPECT_EQ(cue->currentText(), QStringLiteral("Scegli un cue"));

    // "D" off, then on again.
    w->findChild<QToolButton*>(QStringLiteral("day1"))->click();
    EXPECT_EQ(r.controller->schedule().entries[0].weekdays, (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(w->findChild<QToolButton*>(QStringLiteral("day1"))->isChecked());
    EXPECT_EQ(w->findChild<QLabel*>(QStringLiteral("everyDay"))->text(), QString());
    w->findChild<QToolButton*>(QStringLiteral("day1"))->click();
    // The seventh day back on folds the list to empty again instead of storing all seven numbers.
    EXPECT_TRUE(r.controller->schedule().entries[0].weekdays.empty());

    // A cue, then "Stop tutto" hides the picker and keeps the cue.
    choose(cue, QStringLiteral("1 · ") + r.cue("1").displayName());
    EXPECT_EQ(r.controller->schedule().entries[0].cueID, r.cue("1").id);
    // Only the picker is hidden. The entry keeps its cue id, so going back to the first action
    // finds the same cue.
    choose(action, QStringLiteral("Stop tutto"));
    EXPECT_FALSE(cue->isVisible());
    choose(action, QStringLiteral("Manda in onda il cue…"));
    EXPECT_TRUE(cue->isVisible());
    EXPECT_EQ(cue->currentText(), QStringLiteral("1 · ") + r.cue("1").displayName());

    // Switched off: half opacity, still usable.
    w->findChild<QCheckBox*>(QStringLiteral("entryEnabled"))->click();
    EXPECT_FALSE(r.controller->schedule().entries[0].enabled);
    EXPECT_TRUE(w->findChild<QComboBox*>(QStringLiteral("entryAction"))->isEnabled());

    // A second row; deleting the first keeps the second.
    find<QPushButton>("addEntry")->click();
    // The id is noted before deleting, as the second entry moves to index 0 and its position says
    // nothing about which one survived.
    const QUuid second = r.controller->schedule().entries[1].id;
    row(0)->findChild<QToolButton*>(QStringLiteral("deleteEntry"))->click();
    ASSERT_EQ(r.controller->schedule().entries.size(), 1u);
    EXPECT_EQ(r.controller->schedule().entries[0].id, second);

    find<QCheckBox>("scheduleEnabled")->click();
    EXPECT_TRUE(r.controller->schedule().enabled);
    // A new entry is set for 20:00 with no cue, hence the "da scegliere" text. The check uses
    // `contains` to leave out the day that comes before the time.
    EXPECT_TRUE(find<QLabel>("nextEvent")->text().contains(QStringLiteral("alle 20:00: GO di un cue (da scegliere)")))
        << find<QLabel>("nextEvent")->text().toStdString();
}

TEST_F(ScheduleWindow, IdleControlsDeletedCuesAndOnlyRealChanges) {
    ShowSchedule s;
    s.enabled = true;
    s.idleMinutes = 0.1;
    // A fresh id matches no cue in the rig, which is how a deleted cue looks to the view.
    s.idleCueID = QUuid::createUuid();  // deleted
    r.controller->setSchedule(s);
    r.controller->setIsDirty(false);
    // "nessuno" means the schedule is on but has nothing due; while it is off, the label shows a
    // dash.
    EXPECT_EQ(find<QLabel>("nextEvent")->text(), QStringLiteral("nessuno"));
    EXPECT_FALSE(find<QLabel>("lastEvent")->isVisible());
    // The stored 0.1 minutes lies below the spin box's minimum of 0.5. The text follows the stored
    // value, and the box's own limit must not be written back, or the show would become dirty just
    // by being displayed.
    EXPECT_EQ(find<QLabel>("idleText")->text(), QStringLiteral("6 secondi"));
    EXPECT_FALSE(find<QDoubleSpinBox>("idleMinutes")->isEnabled());
    EXPECT_FALSE(find<QComboBox>("idleCue")->isEnabled());
    EXPECT_EQ(find<QComboBox>("idleCue")->currentText(), QStringLiteral("Cue eliminato"));
    EXPECT_EQ(find<QDoubleSpinBox>("idleMinutes")->minimum(), 0.5);
    EXPECT_EQ(find<QDoubleSpinBox>("idleMinutes")->maximum(), 240);
    // Nothing was edited by showing it.
    EXPECT_FALSE(r.controller->isDirty());
    // Choosing the value already shown does not mark the show.
    choose(find<QComboBox>("openCue"), QStringLiteral("Niente"));
    EXPECT_FALSE(r.controller->isDirty());
    find<QCheckBox>("idleEnabled")->click();
    EXPECT_TRUE(find<QDoubleSpinBox>("idleMinutes")->isEnabled());
    choose(find<QComboBox>("idleCue"), QStringLiteral("Scegli un cue"));
    EXPECT_FALSE(r.controller->schedule().idleCueID);
    // The "none" entry and the two cues remain. The lost cue was listed only while it was the
    // current choice.
    EXPECT_EQ(items(find<QComboBox>("idleCue")).size(), 3);  // "Cue eliminato" is gone
    // Changing the value is enough to write it to the schedule and refresh the text; no Enter or
    // loss of focus is needed.
    find<QDoubleSpinBox>("idleMinutes")->setValue(1.5);
    EXPECT_EQ(find<QLabel>("idleText")->text(), QStringLiteral("1.5 minuti"));
    EXPECT_TRUE(r.controller->isDirty());

    // The action is run directly, without waiting for a due time. The label must appear by itself,
    // with the rig's clock time first and then the reason passed here.
    runner->perform(ScheduleAction::stopAll, std::nullopt, QStringLiteral("Orario 10:00"));
    EXPECT_TRUE(find<QLabel>("lastEvent")->isVisible());
    EXPECT_EQ(find<QLabel>("lastEvent")->text(), QStringLiteral("10:00:00 · Orario 10:00: Stop tutto"));
}

TEST_F(ScheduleWindow, ARefusedLoginSpringsBackWithItsReason) {
    find<QCheckBox>("launchAtLogin")->click();
    EXPECT_TRUE(find<QCheckBox>("launchAtLogin")->isChecked());
    EXPECT_FALSE(find<QLabel>("loginError")->isVisible());
    // Switched off first, so that the refused attempt starts from off and has a state to spring
    // back to.
    find<QCheckBox>("launchAtLogin")->click();
    login.refuse = QStringLiteral("cartella in sola lettura");
    find<QCheckBox>("launchAtLogin")->click();
    EXPECT_FALSE(find<QCheckBox>("launchAtLogin")->isChecked());
    EXPECT_TRUE(find<QLabel>("loginError")->isVisible());
    EXPECT_TRUE(find<QLabel>("loginError")->text().contains(QStringLiteral("cartella in sola lettura")));
    find<QCheckBox>("reopenLastShow")->click();
    EXPECT_TRUE(runner->reopenLastShow());
    // The option belongs to the app's settings and not to the show, so it is looked up there.
    EXPECT_TRUE(r.rig.settings.boolean(QStringLiteral("reopenLastShow"), false));
}

}  // namespace
}  // namespace zevor
