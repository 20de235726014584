// The timeline editor sheet and its timecode bar on the offscreen platform,
// over the real controller, runner and timecode receiver on virtual time.
#include "automation/AutomationRig.h"
#include "automation/TimelineEditing.h"
#include "automation/views/TimecodeBar.h"
#include "shell/Theme.h"
#include "automation/views/TimelineEditorView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::Ev;
using test::Rig;

// Drives the real editor widget as a user would and checks both what it shows and what it stores.
// The fixture fills the rig with a few target cues and one timeline, open() builds the view over
// the rig's controller, automation, receiver and scheduler, and the helpers find widgets by object
// name and imitate choosing, typing and dragging. Edits go through the view into the controller
// and are read back with tl(). Playback and redraws move only when a test advances the rig's
// virtual time, so open() has to come first and time is stepped by hand.
Cue video(const QString& number, double seconds, EndAction end = EndAction::holdLastFrame) {
    Cue c = Rig::cue(number, CueKind::video);
    c.mediaDuration = seconds;
    c.endAction = end;
    return c;
}

// Entries in the order shown, so comparisons cover order as well as content.
QStringList items(const QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Built afresh for each test. The view works on objects owned by r, so it must not outlive r.
struct TimelineSheet : ::testing::Test {
    test::AutomationRig r;
    std::vector<Cue> targets{video("1", 20), Rig::cue("2", CueKind::image), video("3", 20, EndAction::loop)};
    std::unique_ptr<TimelineEditorView> view;
    QLocale before;

    // The member before has already taken the old default by the time this body runs. Decimal
    // commas in the tests depend on the Italian locale set here.
    TimelineSheet() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    // The view goes first, while the rig is alive and the locale is still the one it was built
    // under.
    ~TimelineSheet() override {
        view.reset();
        QLocale::setDefault(before);
    }

    // Puts the timeline after the targets, so they keep their places in the pickers. Call it
    // before any other helper: view is null until then.
    void open(Cue timeline) {
        auto all = targets;
        all.push_back(std::move(timeline));
        r.setCues(std::move(all));
        r.inputs.set({{"in-a", "Scheda A", 2}, {"in-b", "Scheda B", 8}});
        TimelineEditorView::Services s;
        s.automation = r.automation.get();
        s.timecode = r.receiver.get();
        s.inputs = &r.inputs;
        // The rig's clock in place of real time, so the playhead and displays refresh only inside
        // advance().
        s.scheduler = &r.rig.time;
        // The view gets the cue's id and not the cue, which is why the show can later be replaced
        // under it.
        view = std::make_unique<TimelineEditorView>(*r.controller, r.cue("T").id, s);
        view->resize(1200, 600);
        // Needed for more than looks: isVisible() is false for every child of a window that is not
        // shown, and rows() relies on it.
        view->show();
        // Lets pending layout work run, so lane sizes and block rectangles are real before a test
        // reads them.
        QApplication::processEvents();
        // Clears whatever the setup marked, so a later isDirty() speaks for the test's own edits.
        r.controller->setIsDirty(false);
    }
    // Looks the cue up again at each call, so a check after an edit sees the stored state. It
    // needs a cue "T" in the show.
    const Cue& tl() const { return r.cue("T"); }
    // Searches the whole widget tree and returns null when the name or the type does not match;
    // callers use the result unchecked.
    template <class T>
    T* find(const char* name) const {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
    // The widget tree promises no screen order, so visible rows are sorted by their y position.
    // Index i then matches event i of the timeline.
    std::vector<QWidget*> rows() const {
        std::vector<QWidget*> out;
        for (auto* w : view->findChildren<QWidget*>(QStringLiteral("timelineRow")))
            if (w->isVisible()) out.push_back(w);
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        return out;
    }
    // Null when there is no such row; a negative i becomes a huge size_t and ends there too. Rows
    // are collected anew on each call, so ask again after an edit rather than keep an old pointer.
    template <class T>
    T* inRow(int i, const char* name) const {
        auto all = rows();
        return size_t(i) < all.size() ? all[size_t(i)]->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // setCurrentIndex alone does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand, even when the index stays the same. A missing entry fails here and returns
    // from this helper only, not from the calling test.
    void choose(QComboBox* box, const QString& text) {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        field->insert(text);  // emits textEdited as typing does
        // Stands in for Return or leaving the field, the moment at which a typed value is
        // committed.
        emit field->editingFinished();
    }
    // Sends press, two moves and release straight to the lane, with from in the lane's own
    // coordinates. The halfway move makes the lane handle a drag in progress, not a single jump.
    // As in real Qt events, moves name no button but report the left one as held, and the release
    // reports none held.
    static void drag(QWidget* lane, QPointF from, double dx) {
        const QPointF to = from + QPointF(dx, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, lane->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(lane, &press);
        const QPointF half = from + QPointF(dx / 2, 0);
        QMouseEvent move1(QEvent::MouseMove, half, lane->mapToGlobal(half), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(lane, &move1);
        QMouseEvent move2(QEvent::MouseMove, to, lane->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(lane, &move2);
        QMouseEvent release(QEvent::MouseButtonRelease, to, lane->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(lane, &release);
    }
};

// Takes a timeline from no events to two through the add menu, watching the hint, the sort button
// and the rows follow.
TEST_F(TimelineSheet, AnEmptyTimelineShowsItsHintAndTheFirstEventLandsAtZero) {
    open(test::timeline("T", 0, {}, targets));
    EXPECT_TRUE(find<QLabel>("timelineEmpty")->isVisible());
    EXPECT_FALSE(find<QPushButton>("timelineSort")->isEnabled());
    EXPECT_EQ(view->viewLength(), 5);
    // The tick that falls exactly on the view's end is included.
    EXPECT_EQ(find<TimelineRuler>("timelineRuler")->ticks().back(), 5);
    EXPECT_EQ(find<QPushButton>("timelineTrial")->text(), "Prova");

    // The add menu offers every cue but the timeline itself.
    QMenu* menu = find<QMenu>("timelineAddMenu");
    QStringList offered;
    for (auto* a : menu->actions()) offered << a->text();
    EXPECT_EQ(offered, (QStringList{"1 · Cue 1", "2 · Cue 2", "3 · Cue 3"}));
    // Opening the sheet and reading the menu must not count as an edit.
    EXPECT_FALSE(r.controller->isDirty());

    // Triggers the entry directly, with no popup to open.
    menu->actions()[0]->trigger();
    ASSERT_EQ(tl().timeline.size(), 1u);
    EXPECT_EQ(tl().timeline[0].time, 0);
    EXPECT_TRUE(r.controller->isDirty());
    EXPECT_FALSE(find<QLabel>("timelineEmpty")->isVisible());
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(items(inRow<QComboBox>(0, "eventTarget")), (QStringList{"1 · Cue 1", "2 · Cue 2", "3 · Cue 3"}));

    // The next one goes where the 20 s clip ends.
    find<QMenu>("timelineAddMenu")->actions()[1]->trigger();
    ASSERT_EQ(tl().timeline.size(), 2u);
    // The first event starts at 0 and its clip lasts 20 s, so the end is 0 + 20.
    EXPECT_EQ(tl().timeline[1].time, 20.0);
    EXPECT_TRUE(find<QPushButton>("timelineSort")->isEnabled());
    EXPECT_EQ(inRow<QLineEdit>(1, "eventTime")->text(), "20");
}

// Each header field is checked for what it stores, and the end choice also for leaving the show
// clean when nothing changes.
TEST_F(TimelineSheet, HeaderFieldsEditTheCueAndAnUnchangedChoiceLeavesTheShowClean) {
    open(test::timeline("T", 0, {{10, "1"}}, targets));
    auto* end = find<QComboBox>("timelineEnd");
    EXPECT_EQ(items(end), (QStringList{"Lascia tutto in onda", "Sfuma i suoi cue", "Ricomincia (loop)"}));
    choose(end, "Lascia tutto in onda");  // already so
    EXPECT_FALSE(r.controller->isDirty());
    choose(end, "Ricomincia (loop)");
    EXPECT_EQ(tl().endAction, EndAction::loop);
    EXPECT_TRUE(r.controller->isDirty());

    auto* duration = find<QLineEdit>("timelineDuration");
    EXPECT_EQ(duration->text(), "");  // automatic: the placeholder shows
    EXPECT_EQ(duration->placeholderText(), "auto");
    // The automatic length in the tooltip is the GO at 10 plus the clip's 20 s.
    EXPECT_EQ(duration->toolTip(), "0 = fino alla fine dell'ultimo cue lanciato (" + formatTime(30) + ")");
    type(duration, "12,5");
    EXPECT_EQ(tl().outPoint, 12.5);
    type(duration, "quando vuoi");  // not a number: nothing stored
    EXPECT_EQ(tl().outPoint, 12.5);
    EXPECT_EQ(duration->text(), "12,5");
    type(duration, "");
    // Clearing the field is a valid entry meaning automatic, unlike text that is no number, which
    // leaves the old value.
    EXPECT_EQ(tl().outPoint, 0);

    auto* name = find<QLineEdit>("timelineName");
    EXPECT_EQ(name->placeholderText(), tl().displayName());
    type(name, "Apertura");
    EXPECT_EQ(tl().name, "Apertura");
}

TEST_F(TimelineSheet, RowsRetargetSwitchActionsRetimeAndDelete) {
    // Row 0 points at a cue that does not exist, and the times run backwards: the rows follow the
    // stored order, not time.
    Cue t = test::timeline("T", 0, {{4, "gone"}, {2, "2"}}, targets);
    open(t);
    auto* target = inRow<QComboBox>(0, "eventTarget");
    EXPECT_EQ(target->currentText(), "Cue eliminato");
    auto* lane = inRow<TimelineLane>(0, "timelineLane");
    EXPECT_EQ(lane->label(), "GO ?");
    EXPECT_EQ(lane->blockTooltip(), "Cue eliminato — trascina per spostarlo");
    // To the view's end: the lane shows (view length − 4) seconds.
    EXPECT_NEAR(lane->blockRect().width(), (view->viewLength() - 4) * view->pps(), 1e-6);
    choose(target, "2 · Cue 2");  // repaired
    EXPECT_EQ(tl().timeline[0].cueID, r.cue("2").id);
    // Once the event has a real target, the entry for the deleted cue is gone from the picker.
    EXPECT_EQ(items(inRow<QComboBox>(0, "eventTarget")), (QStringList{"1 · Cue 1", "2 · Cue 2", "3 · Cue 3"}));
    EXPECT_EQ(inRow<TimelineLane>(0, "timelineLane")->label(), "GO 2");

    // The transition is only there for GO, and keeps its value meanwhile.
    auto* transition = inRow<QComboBox>(1, "eventTransition");
    EXPECT_EQ(items(transition), (QStringList{"come il cue", "Cut", "Mix", "Via nero"}));
    choose(transition, "Via nero");
    EXPECT_EQ(tl().timeline[1].transition, TransitionKind::fadeThroughBlack);
    auto* action = inRow<QComboBox>(1, "eventAction");
    choose(action, "Stop");
    EXPECT_EQ(tl().timeline[1].action, TimelineAction::stop);
    // Only the control is hidden. The stored choice must survive the switch to Stop, as the return
    // to GO shows below.
    EXPECT_FALSE(transition->isVisible());
    EXPECT_FALSE(transition->isEnabled());
    EXPECT_EQ(action->toolTip(), "Stop");
    EXPECT_EQ(inRow<TimelineLane>(1, "timelineLane")->blockColour(), Theme::danger);
    // A Stop counts as 0.1 s, widened to 8 points when the scale makes it narrower.
    EXPECT_EQ(inRow<TimelineLane>(1, "timelineLane")->blockRect().width(), std::max(8.0, 0.1 * view->pps()));
    choose(action, "GO");
    EXPECT_TRUE(transition->isVisible());
    EXPECT_EQ(transition->currentText(), "Via nero");

    // Times are stored as typed, in the user's decimal format.
    type(inRow<QLineEdit>(1, "eventTime"), "7,25");
    EXPECT_EQ(tl().timeline[1].time, 7.25);
    type(inRow<QLineEdit>(1, "eventTime"), "-1");
    // A typed time is not clamped at 0, while a dragged one is.
    EXPECT_EQ(tl().timeline[1].time, -1);

    // Remembered by id, because deleting row 0 moves this event to index 0.
    const QUuid kept = tl().timeline[1].id;
    inRow<QToolButton>(0, "eventDelete")->click();
    ASSERT_EQ(tl().timeline.size(), 1u);
    EXPECT_EQ(tl().timeline[0].id, kept);
    EXPECT_EQ(rows().size(), 1u);
}

TEST_F(TimelineSheet, DraggingABlockMovesItsEventInTenthsAndNeverReordersRows) {
    open(test::timeline("T", 0, {{4, "2"}, {8, "2", TimelineAction::stop}}, targets));
    auto* lane = inRow<TimelineLane>(0, "timelineLane");
    // Read once, before any drag. The scale changes when the view's length does, so later
    // distances built on it are only approximate in seconds.
    const double pps = view->pps();
    ASSERT_GT(pps, 0);
    const QPointF grip = lane->blockRect().center();
    // 4 + 1.25 = 5.25 sits right on a rounding edge; the extra hundredth of a point keeps
    // floating-point error from tipping it down to 5.2.
    drag(lane, grip, 1.25 * pps + 0.01);  // 1.25 s right: 5.25 rounds to 5.3
    EXPECT_NEAR(tl().timeline[0].time, 5.3, 1e-9);
    EXPECT_TRUE(r.controller->isDirty());

    // Far left stops at 0; far right passes the stop and keeps the row order.
    lane = inRow<TimelineLane>(0, "timelineLane");
    // 20 s to the left of 5.3 would be far below zero.
    drag(lane, lane->blockRect().center(), -20 * pps);
    EXPECT_EQ(tl().timeline[0].time, 0);
    // Past the stop: the view grows under the drag, the rows stay in place.
    lane = inRow<TimelineLane>(0, "timelineLane");
    // Grips the block near its left edge instead of its centre.
    const QPointF from(lane->blockRect().left() + 2, 13);
    drag(lane, from, 10 * pps);
    // Only a bound, since the scale shifts while the view grows; the check for whole tenths below
    // covers the rounding.
    EXPECT_GT(tl().timeline[0].time, 10);
    EXPECT_GT(view->viewLength(), 12);
    EXPECT_NEAR(tl().timeline[0].time * 10, std::round(tl().timeline[0].time * 10), 1e-9);
    EXPECT_EQ(tl().timeline[1].time, 8);
    EXPECT_EQ(inRow<QLineEdit>(0, "eventTime")->text(), secondsText(tl().timeline[0].time));

    // A press beside the block moves nothing; a wobble under 2 points neither.
    lane = inRow<TimelineLane>(1, "timelineLane");
    // Starts 30 points to the right of the block, on empty lane.
    drag(lane, QPointF(lane->blockRect().right() + 30, 13), 5 * pps);
    EXPECT_EQ(tl().timeline[1].time, 8);
    drag(lane, lane->blockRect().center(), 1.5);
    EXPECT_EQ(tl().timeline[1].time, 8);

    // Only the button reorders: the Stop at 8 now comes before the GO dragged past 10.
    find<QPushButton>("timelineSort")->click();
    EXPECT_EQ(tl().timeline[0].time, 8);
    EXPECT_GT(tl().timeline[1].time, 10);
}

// The same button starts and stops the trial, and the playhead is compared with the run's own
// position, not just with the clock.
TEST_F(TimelineSheet, TrialRunsTheTimelineAndThePlayheadFollowsIt) {
    open(test::timeline("T", 10, {{0, "2"}}, targets));
    auto* trial = find<QPushButton>("timelineTrial");
    auto* playhead = find<QWidget>("timelinePlayhead");
    EXPECT_FALSE(playhead->isVisible());
    trial->click();
    EXPECT_TRUE(r.automation->isTimelineRunning(tl().id));
    EXPECT_EQ(trial->text(), "Stop");
    // The event at 0 fires on the click itself, before any time has passed.
    EXPECT_EQ(r.goes(), (std::vector<std::string>{"2"}));

    const auto* lane = inRow<TimelineLane>(0, "timelineLane");
    // The lane's left edge in the coordinates of the playhead's parent, so the labels beside the
    // lanes are accounted for.
    const int laneZero = lane->mapTo(playhead->parentWidget(), QPoint(0, 0)).x();
    // The red line stands where the run is, over the lanes' scale, at most
    // one redraw (0.05 s) behind.
    auto lineX = [&] { return playhead->geometry().x() + 1; };
    // One redraw interval turned into points, plus one point for whole-pixel positions.
    const double lag = 0.05 * view->pps() + 1;
    r.rig.time.advance(2.0);
    ASSERT_TRUE(playhead->isVisible());
    // 0.06 leaves just over one redraw of 0.05 s.
    EXPECT_NEAR(*view->playheadSeconds(), 2.0, 0.06);
    EXPECT_NEAR(lineX(), laneZero + *view->playheadSeconds() * view->pps(), lag);
    r.rig.time.advance(2.0);
    EXPECT_NEAR(*view->playheadSeconds(), 4.0, 0.06);
    EXPECT_NEAR(lineX(), laneZero + *view->playheadSeconds() * view->pps(), lag);

    trial->click();
    EXPECT_FALSE(r.automation->isTimelineRunning(tl().id));
    EXPECT_EQ(trial->text(), "Prova");
    // Gives the view time for a redraw before the line is expected to be gone.
    r.rig.time.advance(0.1);
    EXPECT_FALSE(playhead->isVisible());
}

TEST_F(TimelineSheet, ADeletedTimelineShowsTheReplacementAndClosing) {
    open(test::timeline("T", 0, {}, targets));
    int closed = 0;
    QObject::connect(view.get(), &TimelineEditorView::dismissed, [&] { ++closed; });
    // The new show has no cue "T", so tl() must not be used from here on.
    r.setCues(targets);  // another show, say
    // Clears the mark left by the replacement, so the last check proves that closing without a
    // timeline writes nothing.
    r.controller->setIsDirty(false);
    EXPECT_TRUE(find<QLabel>("timelineMissing")->isVisible());
    find<QPushButton>("timelineClose")->click();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(r.controller->isDirty());
}

// Follows one cue through switching on, typing a start, switching off, and switching on again once
// timecode has been received.
TEST_F(TimelineSheet, TheTimecodeBarSwitchesTheCueToFollowTimecode) {
    Cue t = test::timeline("T", 90.5, {}, targets);
    open(t);
    auto* follow = find<QCheckBox>("followTimecode");
    auto* start = find<QLineEdit>("timecodeStart");
    EXPECT_FALSE(follow->isChecked());
    EXPECT_FALSE(start->isVisible());
    EXPECT_FALSE(find<QLabel>("startsAt")->isVisible());
    EXPECT_FALSE(find<QLabel>("timecodeEnd")->isVisible());

    follow->click();
    // No timecode has arrived yet, so the start falls back to one hour.
    EXPECT_EQ(tl().timecodeStart, QStringLiteral("01:00:00:00"));
    EXPECT_EQ(start->text(), "01:00:00:00");
    EXPECT_TRUE(start->isVisible());
    // The start plus 90.5 s: one minute, 30 seconds and 12 whole frames at 25 fps.
    EXPECT_EQ(find<QLabel>("timecodeEnd")->text(), "fine 01:01:30:12");

    // Each keystroke that parses is stored; the field keeps what was typed.
    start->setFocus();
    start->selectAll();
    // Inserted without editingFinished, so the store below can only come from the edit itself.
    start->insert("1:2:3");
    EXPECT_EQ(tl().timecodeStart, QStringLiteral("01:02:03:00"));
    EXPECT_EQ(start->text(), "1:2:3");
    start->selectAll();
    start->insert("01:00:00:25");  // no frame 25 at 25 fps
    // The refused text leaves the last valid start in place; only the colour tells the user.
    EXPECT_EQ(tl().timecodeStart, QStringLiteral("01:02:03:00"));
    EXPECT_EQ(start->palette().color(QPalette::Text), Theme::danger);

    follow->click();
    EXPECT_FALSE(tl().timecodeStart.has_value());
    EXPECT_EQ(start->text(), "");

    // Once timecode came, switching on takes its whole second.
    Timecode last;
    // 14:03:27:18; the frames must be dropped when it becomes the start.
    last.hours = 14;
    last.minutes = 3;
    last.seconds = 27;
    last.frames = 18;
    // The source is chosen before the timecode is handed in, as the receiver starts out switched
    // off here.
    r.receiver->setSource(TimecodeSource::mtc);
    r.receiver->receive(last, false);
    follow->click();
    EXPECT_EQ(tl().timecodeStart, QStringLiteral("14:03:27:00"));
}

// Checks that the choices reach the shared receiver, not the cue, and that the audio input
// controls show only for LTC.
TEST_F(TimelineSheet, TheTimecodeBarSetsTheApplicationsSource) {
    open(test::timeline("T", 0, {}, targets));
    auto* source = find<QComboBox>("timecodeSource");
    auto* device = find<QComboBox>("ltcDevice");
    auto* channel = find<QComboBox>("ltcChannel");
    EXPECT_EQ(items(source), (QStringList{"Spento", "MTC (MIDI)", "LTC (ingresso audio)"}));
    EXPECT_FALSE(device->isVisible());

    choose(source, "LTC (ingresso audio)");
    EXPECT_EQ(r.receiver->source(), TimecodeSource::ltc);
    EXPECT_TRUE(device->isVisible());
    EXPECT_TRUE(channel->isVisible());
    EXPECT_EQ(items(device), (QStringList{"Ingresso di sistema", "Scheda A", "Scheda B"}));
    EXPECT_EQ(channel->count(), 16);
    EXPECT_EQ(channel->itemText(0), "Canale 1");
    choose(device, "Scheda B");
    // The box shows the device's name, but the receiver stores its uid.
    EXPECT_EQ(r.receiver->ltcDeviceUid(), QStringLiteral("in-b"));
    channel->setCurrentIndex(1);
    emit channel->activated(1);
    // Index 1 is the entry "Canale 2": the receiver counts channels from 0.
    EXPECT_EQ(r.receiver->ltcChannel(), 1);
    choose(device, "Ingresso di sistema");
    // The system input is stored as no uid at all, not as a special text.
    EXPECT_FALSE(r.receiver->ltcDeviceUid().has_value());

    choose(source, "Spento");
    EXPECT_FALSE(device->isVisible());
    EXPECT_EQ(find<QLabel>("timecodeDisplay")->text(), "--:--:--:--");
    EXPECT_EQ(find<QLabel>("timecodeState")->text(), "Timecode spento");
    // A running timecode is drawn in the program colour.
    choose(source, "MTC (MIDI)");
    Timecode now;
    now.hours = 1;
    r.receiver->receive(now, false);
    // Lets the display refresh on virtual time; the timecode shown is still the one received.
    r.rig.time.advance(0.04);
    EXPECT_EQ(find<QLabel>("timecodeDisplay")->text(), "01:00:00:00");
    EXPECT_EQ(find<QLabel>("timecodeDisplay")->palette().color(QPalette::WindowText), Theme::program);
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

// Puts the view inside a real dialog, since Return as "Fine" is seen in the dialog being accepted.
TEST_F(TimelineSheet, ReturnIsFineExceptInAField) {
    open(test::timeline("T", 0, {{0, "1"}}, targets));
    QDialog dialog;
    auto* l = new QVBoxLayout(&dialog);
    // The dialog becomes the view's Qt parent while the unique_ptr still owns it, so the view has
    // to be taken out again before the dialog is destroyed. Changing the parent also hides the
    // view until the dialog is shown.
    view->setParent(&dialog);
    l->addWidget(view.get());
    dialog.show();
    QApplication::processEvents();
    // Sends only the key press. If the widget does not accept it, Qt passes it on to the parents,
    // which is how it can reach the sheet.
    auto press = [](QWidget* w) {
        w->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(w, &down);
    };
    // In a field, Return commits the field and the sheet stays.
    type(inRow<QLineEdit>(0, "eventTime"), "3");
    press(inRow<QLineEdit>(0, "eventTime"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(tl().timeline[0].time, 3);
    press(find<QLineEdit>("timelineName"));
    EXPECT_TRUE(dialog.isVisible());
    find<QCheckBox>("followTimecode")->click();
    auto* start = find<QLineEdit>("timecodeStart");
    start->selectAll();
    start->insert("2:0:0");
    press(start);
    EXPECT_TRUE(dialog.isVisible());
    // Stored while typing, padded to full form; the Return afterwards only has to leave the sheet
    // open.
    EXPECT_EQ(tl().timecodeStart, QStringLiteral("02:00:00:00"));
    // Elsewhere (the trial button just clicked) it is "Fine".
    press(find<QPushButton>("timelineTrial"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Releases the view before the dialog goes out of scope. Otherwise the dialog would delete its
    // child and the unique_ptr would delete it a second time.
    view->setParent(nullptr);
}

}  // namespace
}  // namespace zevor
