// The timeline runner on virtual time: events, ends, loops, the freeze and
// timelines that start each other.
#include "automation/AutomationRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zevor {
namespace {

using test::AutomationRig;
using test::Ev;
using test::generator;
using test::timeline;
using Strings = std::vector<std::string>;

struct Runner : ::testing::Test {
    AutomationRig r;
    std::vector<Cue> targets{generator("1"), generator("2"), generator("3")};
    void show(std::vector<Cue> timelines) {
        auto all = targets;
        for (auto& t : timelines) all.push_back(std::move(t));
        r.setCues(std::move(all));
    }
    void fire(const QString& number) { r.controller->trigger(r.cue(number).id, std::nullopt); }
    void advance(double s) { r.rig.time.advance(s); }
};

TEST_F(Runner, EventsFireInListOrderAtTheirTimesAndOnlyHere) {
    show({timeline("T", 5, {{1.00005, "3"}, {0, "1"}, {0, "2"}}, targets)});
    fire("T");
    // Events at 0 fire within the GO; equal times keep their list order.
    EXPECT_EQ(r.goes(), (Strings{"1", "2"}));
    EXPECT_TRUE(r.automation->isTimelineRunning(r.cue("T").id));
    advance(0.95);
    EXPECT_EQ(r.goes().size(), 2u);
    advance(0.05);  // position 1.0: within the tolerance of 1.00005
    EXPECT_EQ(r.goes(), (Strings{"1", "2", "3"}));
    EXPECT_NEAR(*r.automation->position(r.cue("T").id), 1.0, 1e-9);
    // Only the GO of the timeline went to the other machines, not its events.
    ASSERT_EQ(r.rig.sent.size(), 1u);
    EXPECT_EQ(r.rig.sent[0].action, ShowCommand::Action::trigger);
    EXPECT_EQ(r.rig.sent[0].cueID, r.cue("T").id);
}

TEST_F(Runner, FiringARunningTimelineRestartsIt) {
    show({timeline("T", 5, {{0, "1"}, {2, "2"}}, targets)});
    fire("T");
    advance(1.0);
    fire("T");
    EXPECT_EQ(r.goes(), (Strings{"1", "1"}));
    EXPECT_NEAR(*r.automation->position(r.cue("T").id), 0.0, 1e-9);
    advance(1.5);
    EXPECT_EQ(r.goes().size(), 2u);  // the restart did not keep the old position
    advance(0.5);
    EXPECT_EQ(r.goes(), (Strings{"1", "1", "2"}));
}

TEST_F(Runner, EndsLoopsAndShortLoops) {
    struct Row { EndAction end; double length; bool running; bool followed; int passes; };
    for (const Row& row : {Row{EndAction::loop, 3, true, false, 2}, Row{EndAction::holdLastFrame, 3, false, true, 1},
                           Row{EndAction::loop, 0.05, false, false, 1}}) {
        AutomationRig rig;
        auto t = timeline("T", row.length, {{0, "1"}, {0.01, "2"}}, targets, row.end);
        t.continueMode = ContinueMode::autoFollow;
        auto next = generator("9");
        auto all = targets;
        all.push_back(t);
        all.push_back(next);
        rig.setCues(all);
        rig.controller->trigger(t.id, std::nullopt);
        rig.rig.time.advance(3.06);
        const auto goes = rig.goes();
        const int passes = int(std::count(goes.begin(), goes.end(), "1"));
        EXPECT_EQ(passes, row.passes) << row.length;
        EXPECT_EQ(rig.automation->isTimelineRunning(t.id), row.running) << row.length;
        // Only a finished timeline starts its follow-on.
        EXPECT_EQ(std::count(goes.begin(), goes.end(), "9"), row.followed ? 1 : 0) << row.length;
        if (row.running) EXPECT_LT(*rig.automation->position(t.id), 0.1);
    }
}

TEST_F(Runner, AClearingTimelineStopsWhatItStartedThroughTheCommandPath) {
    auto t = timeline("T", 1, {{0, "1"}, {0.2, "1"}, {0.5, "2", TimelineAction::stop}}, targets, EndAction::clear);
    t.endFadeDuration = 0.7;
    show({t});
    fire("T");
    r.rig.sent.clear();
    advance(1.1);
    EXPECT_FALSE(r.automation->isTimelineRunning(t.id));
    // One stop for the go target, offered to the other machines; the stop event itself stayed local.
    ASSERT_EQ(r.rig.sent.size(), 1u);
    EXPECT_EQ(r.rig.sent[0].action, ShowCommand::Action::stopCue);
    EXPECT_EQ(r.rig.sent[0].cueID, r.cue("1").id);
    EXPECT_EQ(r.rig.sent[0].value, 0.7);
    EXPECT_EQ(r.fades(), (Strings{"2 0.1", "1 0.7"}));
}

TEST_F(Runner, FadeOutEventsTakeTheTargetsTransition) {
    targets[0].transitionDuration = 0;
    targets[1].transitionDuration = 2.5;
    show({timeline("T", 1, {{0, "1"}, {0, "2"}, {0.1, "1", TimelineAction::fadeOut},
                            {0.1, "2", TimelineAction::fadeOut}, {0.1, "missing", TimelineAction::fadeOut}},
                   targets)});
    fire("T");
    advance(0.1);
    EXPECT_EQ(r.fades(), (Strings{"1 0.1", "2 2.5", "? 1"}));
}

TEST_F(Runner, TimelinesStartingEachOtherAtZeroFireOncePerChain) {
    Cue a = timeline("A", 2, {}, targets);
    Cue b = timeline("B", 2, {}, targets);
    Cue c = timeline("C", 2, {}, targets);
    auto go = [](const Cue& target, double at) {
        TimelineEvent e;
        e.time = at;
        e.cueID = target.id;
        return e;
    };
    // A starts B and a picture; B starts C and A again; C starts B again.
    a.timeline = {go(b, 0), go(targets[0], 0)};
    b.timeline = {go(c, 0), go(a, 0)};
    c.timeline = {go(b, 0)};
    show({a, b, c});
    fire("A");
    EXPECT_EQ(r.goes(), (Strings{"1"}));
    EXPECT_TRUE(r.automation->isTimelineRunning(a.id));
    EXPECT_TRUE(r.automation->isTimelineRunning(b.id));
    EXPECT_TRUE(r.automation->isTimelineRunning(c.id));
    // A GO line for each cue that fired; a refused start has only its own line.
    Strings lines;
    for (const auto& e : r.rig.log.entries())
        if (e.category == QStringLiteral("GO") || e.category == QStringLiteral("Timeline"))
            lines.push_back((e.category + QStringLiteral(": ") + e.text).toStdString());
    EXPECT_EQ(lines, (Strings{"GO: Cue A «Cue A» (timeline)", "GO: Cue B «Cue B» (timeline)",
                              "GO: Cue C «Cue C» (timeline)",
                              "Timeline: Ciclo di timeline interrotto: «Cue B» è già partita in questa catena",
                              "Timeline: Ciclo di timeline interrotto: «Cue A» è già partita in questa catena",
                              "GO: Cue 1 «Cue 1» (generator)"}));
    // Started again later, it runs again (the chain ended with the first GO).
    fire("A");
    EXPECT_EQ(r.goes(), (Strings{"1", "1"}));
}

TEST_F(Runner, AFrozenOutputHoldsTimelines) {
    show({timeline("T", 5, {{1, "1"}}, targets)});
    fire("T");
    advance(0.5);
    r.rig.engine.setFrozen(true);
    advance(10);
    EXPECT_TRUE(r.goes().empty());
    EXPECT_NEAR(*r.automation->position(r.cue("T").id), 0.5, 1e-9);
    r.rig.engine.setFrozen(false);
    advance(0.05);  // one tick's time only, not the ten seconds
    EXPECT_NEAR(*r.automation->position(r.cue("T").id), 0.55, 1e-9);
    advance(0.45);
    EXPECT_EQ(r.goes(), (Strings{"1"}));
}

TEST_F(Runner, DeletedCuesAndRestartsFromEvents) {
    auto second = timeline("S", 5, {{0, "2"}}, targets);
    auto all = targets;
    all.push_back(second);
    auto first = timeline("F", 5, {{1, "S"}}, all);
    show({second, first});
    fire("S");
    fire("F");
    advance(0.7);
    // A go event on a running timeline restarts it.
    advance(0.3);
    EXPECT_EQ(r.goes(), (Strings{"2", "2"}));
    EXPECT_NEAR(*r.automation->position(second.id), 0.0, 1e-9);
    // A deleted timeline loses its run at the next tick, without a follow-on.
    {
        ShowController::MirrorScope quiet(*r.controller);
        r.controller->setCues(targets);
    }
    advance(0.05);
    EXPECT_TRUE(r.automation->runs().empty());
}

TEST_F(Runner, StopAllEndsEveryRun) {
    show({timeline("T", 5, {{1, "1"}}, targets), timeline("U", 5, {{1, "2"}}, targets)});
    fire("T");
    fire("U");
    r.controller->stopAll();
    EXPECT_TRUE(r.automation->runs().empty());
    advance(2);
    EXPECT_TRUE(r.goes().empty());
    fire("T");
    r.controller->fadeOutAll();
    EXPECT_TRUE(r.automation->runs().empty());
}

}  // namespace
}  // namespace zevor
