// Firing beyond the plain GO: chains that lead back on themselves, pre-waits
// held to a day, commands by number and the standby at both ends of the list.
#include "ControllerRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Prepares a GO from a known standby. A negative index clears the standby, any other must exist in
// the list. The closing forget() drops the calls recorded so far, so later checks see only what
// comes after.
void standbyOn(Rig& r, int i) {
    ShowController::MirrorScope quiet(*r.controller);
    r.controller->setSelection(i < 0 ? std::nullopt : std::optional(r.at(i).id));
    r.forget();
}

// Works on a copy of the list and hands the whole of it back, so the change goes through setCues
// like any other edit. It also forgets the recorded calls: read gos() before calling it, not
// after.
void edit(Rig& r, int i, const std::function<void(Cue&)>& change) {
    auto cues = r.controller->cues();
    change(cues[size_t(i)]);
    ShowController::MirrorScope quiet(*r.controller);
    r.controller->setCues(cues);
    r.forget();
}

// Takes the cue number out of each "go" call, in firing order. For "go 12 x" the next space is at
// 5, so 5 - 3 = 2 characters give "12". Calls such as "fadeOutCue 1 0.3" are skipped.
std::vector<std::string> gos(const Rig& r) {
    std::vector<std::string> out;
    for (const auto& call : r.engine.calls)
        if (call.rfind("go ", 0) == 0) out.push_back(call.substr(3, call.find(' ', 3) - 3));
    return out;
}

}  // namespace

TEST(Firing, AnAutoContinueCycleFiresEachCueOnceAndLogsTheCut) {
    // 1 → 2 → 3 → back to 2: three starts, then the cut is logged.
    Rig r;
    auto& c = r.withCues(4);
    for (int i = 0; i < 3; ++i) edit(r, i, [](Cue& q) { q.continueMode = ContinueMode::autoContinue; });
    // The explicit follow-on takes the place of the next cue in order, so cue 4 never fires here
    // and only ends up as the standby.
    edit(r, 2, [&](Cue& q) { q.followCueID = r.at(1).id; });
    c.setAdvanceInSeries(true);
    standbyOn(r, 0);
    c.go();
    EXPECT_EQ(gos(r), (std::vector<std::string>{"1", "2", "3"}));
    const auto lines = r.logTexts(QStringLiteral("GO"));
    // One line for each of the three starts and one for the cut. The check is an ASSERT because
    // back() needs a line to be there.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines.back().contains(QStringLiteral("Catena interrotta"))) << lines.back().toStdString();
    // The chain advanced the standby cue by cue up to its last in-order step.
    EXPECT_EQ(c.selection(), r.at(3).id);
    // A second GO starts a new chain: the cues may fire again.
    standbyOn(r, 0);
    c.go();
    EXPECT_EQ(gos(r).size(), 3u);
}

// With auto-follow the next cue waits until the engine reports the end of the one before. A loop
// is therefore not cut: each finish() starts just one cue.
TEST(Firing, AutoFollowChainsRunOneEndAtATime) {
    Rig r;
    auto& c = r.withCues(3);
    edit(r, 0, [](Cue& q) { q.continueMode = ContinueMode::autoFollow; });
    edit(r, 1, [&](Cue& q) {
        q.continueMode = ContinueMode::autoFollow;
        q.followCueID = r.at(0).id;  // back to the first: a loop the operator built
    });
    standbyOn(r, 1);
    c.go();
    r.forget();
    // Cue 2 ends and starts cue 1 by its follow-on. Cue 1 has none set, so its end starts the next
    // in order, cue 2 again.
    r.engine.finish(r.at(1).id);
    r.engine.finish(r.at(0).id);
    EXPECT_EQ(gos(r), (std::vector<std::string>{"1", "2"}));
    // The follow-on is the standby: it advances (series off: cleared).
    edit(r, 0, [&](Cue& q) { q.followCueID = r.at(2).id; });
    c.trigger(r.at(0).id, std::nullopt);
    standbyOn(r, 2);
    r.engine.finish(r.at(0).id);
    EXPECT_EQ(gos(r), std::vector<std::string>{"3"});
    EXPECT_EQ(c.selection(), std::nullopt);
}

TEST(Firing, PreWaitsAreHeldToADayAndStopAllCancelsThem) {
    struct Row {
        double preWait;
        double startsAfter;  // < 0: at once
    };
    // Zero, negative and NaN waits all fire at once and leave nothing pending. 1e12 seconds is cut
    // to kLongestTime, so advancing the clock by that much is enough to start it.
    const Row rows[] = {{0, -1}, {-5, -1}, {std::nan(""), -1}, {2, 2}, {1e12, ShowController::kLongestTime}};
    for (const auto& row : rows) {
        Rig r;
        auto& c = r.withCues(1);
        edit(r, 0, [&](Cue& q) { q.preWait = row.preWait; });
        standbyOn(r, 0);
        c.go();
        if (row.startsAfter < 0) {
            EXPECT_EQ(gos(r).size(), 1u) << row.preWait;
            EXPECT_EQ(c.pendingPreWaits(), 0u);
            continue;
        }
        EXPECT_TRUE(gos(r).empty()) << row.preWait;
        r.time.advance(row.startsAfter);
        EXPECT_EQ(gos(r).size(), 1u) << row.preWait;
    }
    Rig r;
    auto& c = r.withCues(2);
    edit(r, 0, [](Cue& q) { q.preWait = 3; });
    edit(r, 1, [](Cue& q) { q.preWait = 3; });
    standbyOn(r, 0);
    c.go();
    // The second GO adds its own wait and does not replace the first, hence two pending.
    standbyOn(r, 1);
    c.go();
    EXPECT_EQ(c.pendingPreWaits(), 2u);
    c.fadeOutAll();
    EXPECT_EQ(c.pendingPreWaits(), 0u);
    // Ten seconds is well past both waits of three, so a timer that survived the stop would show
    // up as a late go.
    r.time.advance(10);
    EXPECT_TRUE(gos(r).empty());
}

TEST(Firing, CommandsByNumber) {
    Rig r;
    auto& c = r.make();
    std::vector<Cue> cues = {Rig::cue("1"), Rig::cue("3.0"), Rig::cue("02"), Rig::cue("Intro"), Rig::cue("3")};
    {
        ShowController::MirrorScope quiet(c);
        c.setCues(cues);
    }
    struct Row {
        const char* typed;
        std::optional<size_t> found;
    };
    // Blanks, tabs and no-break spaces around the text are dropped, a newline is not. The exact
    // text wins first: "3" finds index 4, though "3.0" stands earlier. Failing that, the first
    // equal number counts: "3.00" finds index 1, "2" finds "02" and "0x1" finds "1". Names must
    // match in case, and "nan" is no number.
    const Row rows[] = {{" 3 ", 4}, {"3", 4}, {"3.00", 1}, {"2", 2}, {"\t02\u00a0", 2}, {"Intro", 3},
                        {"intro", std::nullopt}, {"4", std::nullopt}, {"", std::nullopt}, {"nan", std::nullopt},
                        {"3\n", std::nullopt}, {"0x1", 0}};
    for (const auto& row : rows) EXPECT_EQ(c.index(QString::fromUtf8(row.typed)), row.found) << row.typed;

    r.forget();
    // An unknown number makes all four commands return false, without touching the standby or the
    // engine.
    EXPECT_FALSE(c.goCue(QStringLiteral("9")));
    EXPECT_FALSE(c.setStandby(QStringLiteral("9")));
    EXPECT_FALSE(c.startCue(QStringLiteral("9")));
    EXPECT_FALSE(c.stopCue(QStringLiteral("9")));
    EXPECT_EQ(c.selection(), std::nullopt);
    EXPECT_TRUE(r.engine.calls.empty());

    EXPECT_TRUE(c.setStandby(QStringLiteral(" 02")));
    EXPECT_EQ(c.selection(), cues[2].id);
    EXPECT_TRUE(c.startCue(QStringLiteral("1")));  // not the standby: it stays
    EXPECT_EQ(c.selection(), cues[2].id);
    EXPECT_TRUE(c.goCue(QStringLiteral("Intro")));  // standby then fired, series off: cleared
    EXPECT_EQ(c.selection(), std::nullopt);
    EXPECT_TRUE(c.stopCue(QStringLiteral("1")));
    // Stopping by number goes to the engine as a short fade of that one cue.
    EXPECT_EQ(r.engine.calls.back(), "fadeOutCue 1 0.3");
}

TEST(Firing, StandbyMovesStopAtBothEnds) {
    struct Row {
        int from;  // -1: no standby
        int by;
        int to;
    };
    // Without a standby, forward moves count from before the first cue and backward ones from
    // after the last: -1 + 9 = 8 is held to 4, and 5 - 9 = -4 to 0. The INT_MAX and INT_MIN rows
    // would overflow a plain int sum such as 2 + INT_MAX.
    const Row rows[] = {{-1, 1, 0}, {-1, -1, 4}, {-1, 9, 4}, {-1, -9, 0}, {3, 5, 4},
                        {4, 1, 4},  {0, -1, 0},  {1, -7, 0}, {2, 0, 2},   {2, INT_MAX, 4}, {2, INT_MIN, 0}};
    for (const auto& row : rows) {
        Rig r;
        auto& c = r.withCues(5);
        standbyOn(r, row.from);
        c.moveStandby(row.by);
        EXPECT_EQ(c.selection(), r.at(row.to).id) << row.from << " by " << row.by;
    }
    Rig r;
    auto& c = r.withCues(3);
    // False means the other end of the list, so the last cue.
    c.moveStandbyToFirst(false);
    EXPECT_EQ(c.selection(), r.at(2).id);
    c.moveStandbyToFirst(true);
    EXPECT_EQ(c.selection(), r.at(0).id);
    // With no cues there is nothing to stand by, and both moves leave the selection empty.
    Rig empty;
    auto& e = empty.make();
    e.moveStandby(1);
    e.moveStandbyToFirst(true);
    EXPECT_EQ(e.selection(), std::nullopt);
}
