// End of media: end actions of stills, videos and compositions, and the
// report that drives auto-follow.
#include "engine_support.h"

using namespace zevor;
using namespace zevor::test;

// Records every finished report as the cue's number and the seconds since the last fire. Cues
// started with engine->go directly leave t0 alone, so their times would count from the earlier
// fire.
class EndTest : public EngineTest {
protected:
    EndTest() {
        engine->onCueFinished = [this](const Cue& c) { finished.push_back({c.number, time.now() - t0}); };
    }
    void fire(const Cue& c) {
        // Set before go, so even a report made during go is measured from the right moment.
        t0 = time.now();
        engine->go(c);
    }
    std::vector<std::pair<QString, double>> finished;
    double t0 = 0;
};

TEST_F(EndTest, StillWithDisplayTimeClearsWithItsEndFade) {
    Cue c = still("1");
    // For a still, the out point is its display time in seconds.
    c.outPoint = 5;
    c.endAction = EndAction::clear;
    c.endFadeDuration = 1;
    fire(c);
    advance(4.9);
    EXPECT_TRUE(finished.empty());
    advance(0.2);
    ASSERT_EQ(finished.size(), 1u);
    // The report comes when the display time is over and the fade begins, not when the picture is
    // gone.
    EXPECT_NEAR(finished[0].second, 5, 1e-9);
    ASSERT_TRUE(onAir(c));
    EXPECT_TRUE(onAir(c)->removeWhenFadedOut);
    advance(0.5);  // 0.6 s into the 1 s fade
    EXPECT_NEAR(onAir(c)->opacity, 1 - smoothstep(0.6), 0.03);
    // Now 6.1 s after firing, past the 5 s of display and the 1 s fade. The clip is gone, and its
    // removal must not report a second time.
    advance(0.5);
    EXPECT_FALSE(onAir(c));
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(EndTest, RepeatingStillNeverEnds) {
    Cue c = still("1");
    c.outPoint = 2;
    c.endAction = EndAction::loop;
    fire(c);
    // Five display times of 2 s, with no report at any of them.
    advance(10);
    EXPECT_TRUE(finished.empty());
    EXPECT_TRUE(onAir(c));
}

TEST_F(EndTest, VideoEndActions) {
    struct Case {
        const char* what;
        EndAction action;
        double outPoint;
        double endFade;
        std::optional<double> reportedAt;  // none: never
        bool stays;                        // still on air afterwards
    };
    // An out point of 0 means the end of the file, which here comes at 10 s. The report time is
    // the same whatever the end fade, and loop and ping-pong never report.
    const Case cases[] = {
        {"hold at the out point", EndAction::holdLastFrame, 4, 1, 4.0, true},
        {"hold at the end of the file", EndAction::holdLastFrame, 0, 1, 10.0, true},
        {"clear at once", EndAction::clear, 4, 0, 4.0, false},
        {"clear with a fade", EndAction::clear, 4, 0.5, 4.0, false},
        {"loop", EndAction::loop, 4, 1, std::nullopt, true},
        {"ping-pong", EndAction::pingPong, 4, 1, std::nullopt, true},
    };
    for (const Case& k : cases) {
        engine->stopAll();
        finished.clear();
        Cue c = video(k.what);
        c.endAction = k.action;
        c.outPoint = k.outPoint;
        c.endFadeDuration = k.endFade;
        fire(c);
        FakeMediaPlayer* player = backend.last();
        // Long enough to pass the end of the 10 s file and several 4 s rounds, so a late or
        // repeated report would show.
        advance(25);
        if (k.reportedAt) {
            ASSERT_EQ(finished.size(), 1u) << k.what;
            EXPECT_NEAR(finished[0].second, *k.reportedAt, 1e-6) << k.what;
        } else {
            EXPECT_TRUE(finished.empty()) << k.what;
        }
        EXPECT_EQ(bool(onAir(c)), k.stays) << k.what;
        // Holding the last frame means the player stays on air but stopped.
        if (k.stays && k.action == EndAction::holdLastFrame) EXPECT_EQ(player->rate(), 0) << k.what;
    }
}

TEST_F(EndTest, PingPongTurnsAtBothEndsOrRestartsWhenItCannotReverse) {
    Cue c = video("pp");
    c.endAction = EndAction::pingPong;
    c.inPoint = 1;
    c.outPoint = 3;
    // The 2 s between in and out point take 1 s at this speed, so each 1.1 s step below goes just
    // past a turn.
    c.speed = 2;
    fire(c);
    FakeMediaPlayer* player = backend.last();
    time.runPending();
    advance(1.1);  // from 1 s to 3 s at double speed
    EXPECT_DOUBLE_EQ(player->rate(), -2);
    advance(1.0);  // back to 1.05 s
    EXPECT_DOUBLE_EQ(player->rate(), 2);

    engine->stopAll();
    // Set before firing, because the new player takes its abilities from these defaults.
    backend.defaults.canPlayReverse = false;
    fire(c);
    player = backend.last();
    time.runPending();
    advance(1.1);
    EXPECT_GT(player->rate(), 0);
    // The out point is reached after 1 s; the remaining 0.1 s at double speed leads from 1 s to
    // 1.2 s.
    EXPECT_NEAR(player->currentTime(), 1.2, 1e-6) << "restarted from the in point 0.1 s ago";
    EXPECT_TRUE(finished.empty());
}

// The composition reports once, when its longest video ends at 6 s. The short one is only hidden
// at 3 s, and the title, which has no media end, does not delay the report.
TEST_F(EndTest, CompositionReportsWhenAllItsVideosEnded) {
    Cue shortClip = video("short");
    shortClip.outPoint = 3;
    shortClip.endAction = EndAction::clear;
    Cue longClip = video("long");
    longClip.outPoint = 6;
    Cue title = text("title");
    Cue comp = text("comp");
    comp.kind = CueKind::composition;
    comp.elements = {shortClip, longClip, title};
    fire(comp);
    advance(3.1);
    ClipPtr clip = onAir(comp);
    ASSERT_TRUE(clip);
    EXPECT_TRUE(clip->element(shortClip.id)->hidden) << "cleared at its own end";
    EXPECT_FALSE(clip->element(longClip.id)->hidden);
    EXPECT_TRUE(finished.empty());
    advance(3);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_NEAR(finished[0].second, 6, 1e-6);
    EXPECT_TRUE(onAir(comp)) << "a composition stays on air";
}

TEST_F(EndTest, LateEndOfAReplacedClipIsIgnored) {
    Cue first = video("1");
    first.outPoint = 2;
    fire(first);
    Cue second = video("2");
    second.transition = TransitionKind::crossfade;
    second.transitionDuration = 5;
    engine->go(second);  // first fades out while its media end
    // The first clip's end at 2 s falls inside the 5 s crossfade. The second clip is still far
    // from its own end, so a report here could only come from the replaced one.
    advance(3);
    EXPECT_TRUE(finished.empty());
}
