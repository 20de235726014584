// Timelines following incoming timecode, on virtual time.
#include "automation/AutomationRig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zevor {
namespace {

using test::AutomationRig;
using test::generator;
using test::timeline;
using Strings = std::vector<std::string>;

struct Chase : ::testing::Test {
    AutomationRig r;
    std::vector<Cue> targets{generator("1"), generator("2"), generator("3"), generator("4")};
    std::optional<Scheduler::TaskId> sender;
    Timecode next;

    void SetUp() override { r.receiver->setSource(TimecodeSource::mtc); }

    // "T": starts at 01:00:00:00, 20 s long, events at 5, 9.98, 12 and 15 s.
    void show(EndAction end = EndAction::holdLastFrame, double length = 20) {
        auto t = timeline("T", length, {{5, "1"}, {9.98, "2"}, {12, "3"}, {15, "4"}}, targets, end);
        t.timecodeStart = QStringLiteral("01:00:00:00");
        auto all = targets;
        all.push_back(t);
        r.setCues(all);
    }
    const QUuid& T() const { return r.cue("T").id; }
    // Runs timecode from `from`, a frame every 1/25 s, as running MTC arrives.
    void run(const Timecode& from) {
        halt();
        next = from;
        auto send = [this] {
            r.receiver->receive(next, false);
            next = next.adding(1);
        };
        send();
        sender = r.rig.time.every(1.0 / 25, send);
    }
    void halt() {
        if (sender) r.rig.time.cancel(*sender);
        sender.reset();
    }
    void locate(const Timecode& at) {
        halt();
        r.receiver->receive(at, true);
    }
    void advance(double s) { r.rig.time.advance(s); }
    static Timecode at(double offset) { return Timecode::from(3600 + offset, 25); }
    double pos() const { return r.automation->position(T()).value_or(-1); }
    bool chasing() const {
        for (const auto& run : r.automation->runs())
            if (run.cueID == T()) return run.chasing;
        return false;
    }
};

TEST_F(Chase, LocksAtTheOffsetAndPassesOverEarlierEvents) {
    show();
    run(at(10));
    advance(0.05);
    // The event of the last tenth of a second before the lock point fires; earlier ones are passed over.
    EXPECT_EQ(r.goes(), (Strings{"2"}));
    EXPECT_TRUE(chasing());
    EXPECT_NEAR(pos(), 10.05, 0.05);
    EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("«Cue T» agganciata a 01:00:10:")), 1);
    // Events fire at their timecodes: within two frames of the incoming time.
    double firedAt = -1;
    for (int i = 0; i < 300 && firedAt < 0; ++i) {
        advance(0.01);
        if (r.goes().size() == 2) firedAt = r.receiver->position().value() - 3600;
    }
    EXPECT_NEAR(firedAt, 12.0, 2.0 / 25);
}

TEST_F(Chase, SmallMovesFollowAndLargeOnesJump) {
    // A locate while stopped moves the run once, by the jump rule.
    struct Row { double by; bool jump; };
    for (const Row& row : {Row{0.4, false}, Row{-0.4, false}, Row{-0.7, true}, Row{1.2, true}}) {
        show();
        run(at(10));
        advance(0.05);
        halt();
        advance(0.5);  // stopped: the run holds where the timecode stopped
        const double held = pos();
        const int jumps = r.logCount(QStringLiteral("Timecode"), QStringLiteral("Salto a "));
        const Timecode to = at(held + row.by);
        locate(to);
        advance(0.05);
        EXPECT_NEAR(pos(), to.totalSeconds() - 3600, 1e-6) << row.by;
        EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("Salto a ")) - jumps, row.jump ? 1 : 0) << row.by;
        // Before the start: the run goes, ready for the next row.
        locate(at(-5));
        advance(0.05);
        ASSERT_FALSE(r.automation->isTimelineRunning(T()));
    }
}

TEST_F(Chase, EndsWhenTheTimecodePassesTheEndEvenWhenLooping) {
    show(EndAction::loop, 3);
    run(at(2.5));
    advance(0.3);
    EXPECT_TRUE(chasing());
    advance(0.5);
    EXPECT_FALSE(r.automation->isTimelineRunning(T()));
}

TEST_F(Chase, LocatesPastTheEndKeepAndBeforeTheStartRemove) {
    show();
    run(at(3));
    advance(0.1);
    locate(at(30));
    advance(0.2);
    EXPECT_TRUE(chasing());
    locate(at(-1));
    advance(0.1);
    EXPECT_FALSE(r.automation->isTimelineRunning(T()));
    EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("Salto")), 0);
}

TEST_F(Chase, SwitchingTheSourceOffLetsTheTimelineRunOn) {
    show();
    run(at(4));
    advance(0.1);
    halt();
    r.receiver->setSource(TimecodeSource::off);
    advance(1.0);
    EXPECT_NEAR(pos(), 5.1, 0.06);
    EXPECT_EQ(r.goes(), (Strings{"1"}));
}

TEST_F(Chase, AFreeRunIsTakenOverOnlyWhenTheTimecodeRuns) {
    show();
    locate(at(4));
    advance(0.05);
    // Located while stopped, not running: a chasing run is made at the locate.
    ASSERT_TRUE(chasing());
    r.controller->trigger(T(), std::nullopt);  // GO while stopped: runs free from 0
    advance(0.5);
    EXPECT_FALSE(chasing());
    EXPECT_NEAR(pos(), 0.5, 1e-6);
    run(at(4));
    advance(0.05);
    EXPECT_TRUE(chasing());
    EXPECT_NEAR(pos(), 4.05, 0.05);
}

TEST_F(Chase, AZeroLengthTimelineLocksOnlyInItsWindow) {
    auto t = timeline("Z", 0, {{0, "1"}}, targets);
    t.timecodeStart = QStringLiteral("01:00:00:00");
    auto all = targets;
    all.push_back(t);
    r.setCues(all);
    r.automation->start();  // ticks from now on, every 0.05 s
    advance(0.03);
    run(at(0));
    advance(0.02);  // this tick sees an offset of 0.02
    EXPECT_EQ(r.goes(), (Strings{"1"}));
    advance(0.1);
    EXPECT_FALSE(r.automation->isTimelineRunning(t.id));

    AutomationRig late;
    late.receiver->setSource(TimecodeSource::mtc);
    late.setCues(all);
    late.receiver->receive(at(0.08), false);
    late.rig.time.advance(0.05);
    EXPECT_TRUE(late.goes().empty());
}

TEST_F(Chase, AFrozenOutputHoldsAndThenJumps) {
    show();
    run(at(3));
    advance(0.1);
    r.rig.engine.setFrozen(true);
    advance(10);
    EXPECT_TRUE(r.goes().empty());
    r.rig.engine.setFrozen(false);
    advance(0.05);
    // The stretch skipped while frozen does not fire.
    EXPECT_TRUE(r.goes().empty());
    EXPECT_NEAR(pos(), 13.15, 0.06);
    EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("Salto a ")), 1);
}

TEST_F(Chase, AStoppedCueLocksAgain) {
    show();
    run(at(3));
    advance(0.1);
    r.controller->stopCue(T(), 0);
    EXPECT_FALSE(r.automation->isTimelineRunning(T()));
    advance(0.05);
    EXPECT_TRUE(chasing());
}

// Panic holds: stop all and fade out all unhook the timelines they stopped
// until the timecode stops, jumps, or the cue is fired again.
TEST_F(Chase, StopAllUnhooksUntilTheTimecodeStopsOrJumpsOrTheCueFires) {
    enum class Rehook { stop, jump, fire };
    for (Rehook how : {Rehook::stop, Rehook::jump, Rehook::fire}) {
        for (bool fade : {false, true}) {
            SCOPED_TRACE(testing::Message() << int(how) << (fade ? " fade" : " stop"));
            show();
            run(at(3));
            advance(0.1);
            ASSERT_TRUE(chasing());
            if (fade) r.controller->fadeOutAll();
            else r.controller->stopAll();
            EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("Timeline sganciata dal timecode")), 1);
            advance(3);  // the timecode runs on inside the span
            EXPECT_FALSE(r.automation->isTimelineRunning(T()));
            EXPECT_TRUE(r.goes().empty());
            switch (how) {
            case Rehook::stop:
                halt();
                advance(0.5);
                run(at(7));
                break;
            case Rehook::jump: run(at(12)); break;
            case Rehook::fire: r.controller->trigger(T(), std::nullopt); break;
            }
            advance(0.1);
            EXPECT_TRUE(chasing());
            halt();
            r.controller->stopAll();
            advance(0.5);
            r.rig.log.clear();
            r.rig.forget();
        }
    }
}

}  // namespace
}  // namespace zevor
