// The timeline editor's and the timecode bar's rules without widgets.
#include "automation/AutomationRig.h"
#include "automation/TimecodeBarEditing.h"
#include "automation/TimelineEditing.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

namespace zevor {
namespace {

using test::Ev;
using test::Rig;

// Checks the functions behind the timeline editor and the timecode bar as plain calls, with no
// window or event loop. Where a show is needed, a test builds one from video(), Rig::cue and
// test::timeline, passes the timeline together with the list of cues its events point at, and
// compares the number, text or changed cue that comes back. Edits return a new cue, and the tests
// go on using the one they passed in. The timecode tests need only texts, frame rates and a
// Timecode from tc().
Cue video(const QString& number, double seconds, EndAction end = EndAction::holdLastFrame) {
    Cue c = Rig::cue(number, CueKind::video);
    c.mediaDuration = seconds;
    c.endAction = end;
    return c;
}

// Keeps the stored order, so a comparison checks which row a time sits in as well as its value.
std::vector<double> times(const Cue& t) {
    std::vector<double> out;
    for (const auto& e : t.timeline) out.push_back(e.time);
    return out;
}

TEST(TimelineView, LengthScaleAndAddedEventsFollowTheTimelinesEnd) {
    const Cue clip = video("1", 20);
    const Cue img = Rig::cue("2", CueKind::image);

    // Empty and automatic: five seconds of view, the first event at 0.
    Cue empty = test::timeline("T", 0, {}, {clip});
    std::vector<Cue> cues{clip, img, empty};
    // The usual margin, length × 1.1 + 1, would give 1 second here, so 5 is a lower bound.
    EXPECT_DOUBLE_EQ(viewLength(empty, cues), 5);
    Cue first = withEventAdded(empty, cues, clip.id);
    ASSERT_EQ(first.timeline.size(), 1u);
    EXPECT_EQ(first.timeline[0].time, 0);
    EXPECT_EQ(first.timeline[0].cueID, clip.id);
    EXPECT_EQ(first.timeline[0].action, TimelineAction::go);
    EXPECT_FALSE(first.timeline[0].transition.has_value());

    // A GO at 10 s of a 20 s clip: length 30, view 34, the next event at 30.
    Cue one = test::timeline("T", 0, {{10, "1"}}, {clip});
    cues = {clip, img, one};
    // The GO at 10 plus the clip's 20 s makes 30; the view then adds its margin, 30 × 1.1 + 1 =
    // 34.
    EXPECT_DOUBLE_EQ(one.timelineLength(cues), 30);
    EXPECT_NEAR(viewLength(one, cues), 34, 1e-9);
    EXPECT_EQ(withEventAdded(one, cues, img.id).timeline.back().time, 30.0);

    // A fixed duration of 12 places the new event at 12, even with one beyond it.
    Cue fixed = test::timeline("T", 12, {{20, "2"}}, {img});
    cues = {clip, img, fixed};
    const Cue added = withEventAdded(fixed, cues, clip.id);
    EXPECT_EQ(times(added), (std::vector<double>{20, 12}));  // the new row comes last
    // The latest event counts for the view even when the length is shorter.
    EXPECT_NEAR(viewLength(fixed, cues), 20 * 1.1 + 1, 1e-9);

    // The lane fills what the labels leave, at least 200 points.
    EXPECT_EQ(laneWidth(1132), 680);
    // 680 of 1132 points leaves 452 for the labels, so a width of 300 would go negative without
    // the lower bound.
    EXPECT_EQ(laneWidth(300), 200);
}

TEST(TimelineView, RulerStepsKeepTheirLabelsApart) {
    // 680 points over 34 s (20 pt/s): a 2 s step would be 40 points, 5 s is 100.
    const double pps = 680 / 34.0;
    EXPECT_EQ(rulerStep(pps), 5);
    // The next tick, 35, would lie past the end at 34.
    EXPECT_EQ(rulerTicks(34, pps), (std::vector<double>{0, 5, 10, 15, 20, 25, 30}));
    // These scales probe the limit of 50 points between labels: at 100 points a second, half a
    // second is exactly 50 and is taken; at 49.9, one second falls just short and the step becomes
    // 2.
    const struct {
        double pps, step;
    } cases[] = {{100, 0.5}, {50, 1}, {49.9, 2}, {10, 5}, {1, 60}, {50 / 300.0, 300}, {50 / 600.0, 600}};
    for (const auto& c : cases) EXPECT_EQ(rulerStep(c.pps), c.step) << c.pps;
    // A length that is negative or not a number must yield no ticks at all.
    EXPECT_TRUE(rulerTicks(-1, pps).empty());
    EXPECT_TRUE(rulerTicks(std::nan(""), pps).empty());

    // A time typed far out: the ticks stay as few as the lane holds.
    const double far = 1e9, lane = 680;
    // With a step held at 600 s this length would make over 1.6 million ticks, so the step has to
    // go on growing with it.
    const auto ticks = rulerTicks(far, lane / far);
    // 680 / 50 is 13.6, cut to 13, plus one for the tick at 0: at most 14.
    EXPECT_LE(ticks.size(), size_t(lane / 50) + 1);
    // An ASSERT, because the next line reads ticks[1].
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_GE((ticks[1] - ticks[0]) * lane / far, 50);
}

TEST(TimelineView, BlocksLastAsLongAsTheirTarget) {
    const Cue clip = video("1", 20);
    const Cue loop = video("2", 20, EndAction::loop);
    const Cue img = Rig::cue("3", CueKind::image);
    Cue fader = Rig::cue("4", CueKind::image);
    fader.transitionDuration = 2.5;
    Cue quick = Rig::cue("5", CueKind::image);
    quick.transitionDuration = 0;
    const Cue other = Rig::cue("6", CueKind::image);
    const std::vector<Cue> targets{clip, loop, img, fader, quick, other};
    const double view = 40;

    // The first event is the one measured, in a view of 40 s. An open-ended picture at 2 gets 40 -
    // 2 = 38, or 6 - 2 = 4 when a fade at 6 comes before the Stop at 9, whatever the row order.
    // The clip in the first row keeps its 20 s although a Stop at 12 follows: a Stop shortens only
    // blocks without a length of their own. A GO at 45 would come out at -5 and is raised to 0.1.
    const struct {
        const char* what;
        std::vector<Ev> events;
        double duration;  // of the first event
    } cases[] = {
        {"GO of a clip: its length", {{10, "1"}, {12, "1", TimelineAction::stop}}, 20},
        {"GO of a picture up to its Stop", {{2, "3"}, {8, "3", TimelineAction::stop}}, 6},
        {"GO of a picture, no Stop: the view's end", {{2, "3"}}, 38},
        {"a Stop of another cue does not end it", {{2, "3"}, {8, "6", TimelineAction::stop}}, 38},
        {"an earlier Stop does not end it", {{5, "3"}, {1, "3", TimelineAction::stop}}, 35},
        {"the first later Stop or fade", {{2, "3"}, {9, "3", TimelineAction::stop}, {6, "3", TimelineAction::fadeOut}}, 4},
        {"a looping clip ends at its Stop", {{0, "2"}, {7, "2", TimelineAction::stop}}, 7},
        {"a missing target runs to the view's end", {{4, "gone"}}, 36},
        {"Stop", {{3, "1", TimelineAction::stop}}, 0.1},
        {"fade: the target's transition", {{3, "4", TimelineAction::fadeOut}}, 2.5},
        {"fade: at least 0.1 s", {{3, "5", TimelineAction::fadeOut}}, 0.1},
        {"fade of a missing target: 1 s", {{3, "gone", TimelineAction::fadeOut}}, 1},
        {"GO past the view's end: at least 0.1 s", {{45, "3"}}, 0.1},
    };
    for (const auto& c : cases) {
        const Cue t = test::timeline("T", 0, c.events, targets);
        std::vector<Cue> cues = targets;
        cues.push_back(t);
        EXPECT_NEAR(blockDuration(t.timeline[0], t, cues, view), c.duration, 1e-9) << c.what;
    }
    // A missing GO target ends at the next Stop of the same missing id.
    Cue t = test::timeline("T", 0, {{1, "gone"}}, targets);
    // Copying the event carries over its unresolved cueID, so both rows point at the same absent
    // cue; the new id keeps them distinct as events.
    TimelineEvent stop = t.timeline[0];
    stop.id = QUuid::createUuid();
    stop.time = 5;
    stop.action = TimelineAction::stop;
    t.timeline.push_back(stop);
    // 5 - 1 = 4. The events come from t itself, so the list need not contain it.
    EXPECT_NEAR(blockDuration(t.timeline[0], t, targets, view), 4, 1e-9);

    // A Stop is 8 points wide until the scale passes 80 points a second.
    EXPECT_EQ(blockWidth(0.1, 20), 8);
    EXPECT_EQ(blockWidth(0.1, 100), 10);
    // A duration that is not a number must fall back to the minimum instead of reaching the
    // layout.
    EXPECT_EQ(blockWidth(std::nan(""), 20), 8);
}

TEST(TimelineView, DragsMoveInTenthsAndNeverBelowZero) {
    // The result is start + dx / pps, rounded to a tenth and held at 0 or above: 2 + 3 / 7 is 2.43
    // and gives 2.4. A NaN distance gives 0, not the start.
    const struct {
        double start, dx, pps, time;
    } cases[] = {
        {4.0, 25, 20, 5.3},    // 5.25 rounds away from zero
        {4.0, -100, 20, 0.0},  // not -1
        {4.0, 0, 20, 4.0},
        {4.0, -15, 20, 3.3},   // 3.25
        {0.0, 1, 20, 0.1},     // 0.05
        {2.0, 3, 7, 2.4},
        {2.0, std::nan(""), 20, 0.0},
    };
    for (const auto& c : cases) {
        const double t = draggedTime(c.start, c.dx, c.pps);
        EXPECT_NEAR(t, c.time, 1e-9) << c.start << " + " << c.dx << " pt at " << c.pps;
        // Catches -0.0, which the comparison above would accept as 0.
        EXPECT_FALSE(std::signbit(t));
    }
}

TEST(TimelineView, SortDeleteAndRetimeKeepTheRestInPlace) {
    const Cue a = Rig::cue("1"), b = Rig::cue("2");
    // Out of order on purpose, with two events at 5, to show whether sorting is stable and whether
    // the other edits leave the rows alone.
    Cue t = test::timeline("T", 0, {{5, "1"}, {2, "2"}, {5, "2"}, {1, "1"}}, {a, b});
    const Cue sorted = sortedByTime(t);
    EXPECT_EQ(times(sorted), (std::vector<double>{1, 2, 5, 5}));
    EXPECT_EQ(sorted.timeline[2].id, t.timeline[0].id);  // equal times keep their order
    EXPECT_EQ(sorted.timeline[3].id, t.timeline[2].id);

    const Cue fewer = withoutEvent(t, t.timeline[1].id);
    EXPECT_EQ(times(fewer), (std::vector<double>{5, 5, 1}));
    // An id that matches no event changes nothing.
    EXPECT_EQ(withoutEvent(t, QUuid::createUuid()), t);

    // Retiming does not sort: 5 still stands before 2.
    const Cue moved = withEventTime(t, t.timeline[3].id, 7.5);
    EXPECT_EQ(times(moved), (std::vector<double>{5, 2, 5, 7.5}));
}

TEST(TimelineView, PickersNeverOfferTheTimelineItselfAndNameAMissingTarget) {
    const Cue a = Rig::cue("1"), b = Rig::cue("2");
    Cue t = test::timeline("T", 0, {{0, "1"}, {1, "gone"}}, {a, b});
    const std::vector<Cue> cues{a, t, b};
    auto texts = [](const std::vector<TargetChoice>& v) {
        QStringList out;
        for (const auto& c : v) out << c.text;
        return out;
    };
    EXPECT_EQ(texts(addChoices(cues, t.id)), (QStringList{"1 · Cue 1", "2 · Cue 2"}));
    EXPECT_EQ(texts(targetChoices(cues, a.id, t.id)), (QStringList{"1 · Cue 1", "2 · Cue 2"}));
    // The missing target gets an entry of its own, placed first and carrying the old id, so the
    // picker can show the present state until another cue is chosen.
    const auto missing = targetChoices(cues, t.timeline[1].cueID, t.id);
    EXPECT_EQ(texts(missing), (QStringList{"Cue eliminato", "1 · Cue 1", "2 · Cue 2"}));
    EXPECT_EQ(missing[0].id, t.timeline[1].cueID);

    EXPECT_EQ(blockLabel(t.timeline[0], cues), "GO 1");
    EXPECT_EQ(blockTooltip(t.timeline[0], cues), "Cue 1 — trascina per spostarlo");
    t.timeline[1].action = TimelineAction::fadeOut;
    // With no cue to take a number from, the label shows a question mark.
    EXPECT_EQ(blockLabel(t.timeline[1], cues), "FADE ?");
    EXPECT_EQ(blockTooltip(t.timeline[1], cues), "Cue eliminato — trascina per spostarlo");
}

TEST(TimelineView, SecondsAreWrittenAndReadInTheUsersLocale) {
    // Captures the process-wide default locale. The checks below are all EXPECTs, so a failing one
    // still reaches the line that restores it.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    EXPECT_EQ(secondsText(1.5), "1,5");
    EXPECT_EQ(secondsText(12), "12");
    // At most two decimals, rounded: 0.125 becomes 0,13.
    EXPECT_EQ(secondsText(0.125), "0,13");
    // No thousands separator, which in this locale would be a point.
    EXPECT_EQ(secondsText(1234.25), "1234,25");
    EXPECT_EQ(parseSeconds("2,25"), 2.25);
    EXPECT_EQ(parseSeconds("-3"), -3);  // stored as typed
    EXPECT_FALSE(parseSeconds("abc").has_value());
    EXPECT_FALSE(parseSeconds("").has_value());
    EXPECT_EQ(durationTooltip(90.5), "0 = fino alla fine dell'ultimo cue lanciato (" + formatTime(90.5) + ")");
    QLocale::setDefault(before);
}

// Fills the fields without any range check; the defaults are 25 fps, non-drop.
Timecode tc(int h, int m, int s, int f, double fps = 25, bool drop = false) {
    Timecode t;
    t.hours = h;
    t.minutes = m;
    t.seconds = s;
    t.frames = f;
    t.fps = fps;
    t.dropFrame = drop;
    return t;
}

TEST(TimecodeBarRules, TheSwitchStartsAtTheLastWholeSecond) {
    EXPECT_EQ(switchedStart(true, std::nullopt), QStringLiteral("01:00:00:00"));
    EXPECT_EQ(switchedStart(true, tc(14, 3, 27, 18)), QStringLiteral("14:03:27:00"));
    // The start is written with colons even when the timecode received is drop-frame.
    EXPECT_EQ(switchedStart(true, tc(10, 15, 30, 12, 29.97, true)), QStringLiteral("10:15:30:00"));
    EXPECT_FALSE(switchedStart(false, tc(14, 3, 27, 18)).has_value());
    EXPECT_EQ(barFrameRate(std::nullopt), 25);
    EXPECT_EQ(barFrameRate(tc(0, 0, 0, 0, 30)), 30);
}

TEST(TimecodeBarRules, TypedStartsStoreOnlyWhatParsesAndDiffers) {
    const std::optional<QString> start = QStringLiteral("01:00:00:00");
    // An empty result means "store nothing", both for text that does not parse and for a time
    // equal to the present one. Accepted text is padded, so 1:2:3 becomes 01:02:03:00, and a
    // semicolon before the frames is kept.
    const struct {
        const char* typed;
        double fps;
        std::optional<QString> stored;
    } cases[] = {
        {"1:2:3", 25, QStringLiteral("01:02:03:00")},
        {"01:00:00:25", 25, std::nullopt},  // no frame 25 at 25 fps
        {"01:00:00:25", 30, QStringLiteral("01:00:00:25")},
        {"01:00:00:00", 25, std::nullopt},  // the same time
        {"1:0:0", 25, std::nullopt},        // the same time, typed short
        {"10:00:00;12", 29.97, QStringLiteral("10:00:00;12")},
        {"1:2", 25, std::nullopt},
        {"", 25, std::nullopt},
        {"25:00:00:00", 25, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(committedStart(start, QString::fromUtf8(c.typed), c.fps), c.stored) << c.typed;
    // A cue that does not follow the timecode gets no start from typing.
    EXPECT_FALSE(committedStart(std::nullopt, QStringLiteral("02:00:00:00"), 25).has_value());
}

TEST(TimecodeBarRules, TheEndTextAddsTheLengthAtTheFrameRate) {
    // 90.5 s is 1:30 plus half a second, 12.5 frames at 25 fps, of which 12 are shown.
    EXPECT_EQ(endText(QStringLiteral("01:00:00:00"), 90.5, 25), QStringLiteral("fine 01:01:30:12"));
    // The end wraps at midnight instead of showing hour 24.
    EXPECT_EQ(endText(QStringLiteral("23:59:59:00"), 2, 25), QStringLiteral("fine 00:00:01:00"));
    EXPECT_FALSE(endText(QStringLiteral("nope"), 10, 25).has_value());
    EXPECT_FALSE(endText(std::nullopt, 10, 25).has_value());
    // Channels are counted from 0 inside and from 1 on screen.
    EXPECT_EQ(channelChoiceText(0), "Canale 1");
    EXPECT_EQ(channelChoiceText(15), "Canale 16");
}

}  // namespace
}  // namespace zevor
