// The manual (T-bar) transition: begin, move, and release at 0, 0.3, 0.5 and 1.
#include "engine_support.h"

using namespace zevor;
using namespace zevor::test;

namespace {

// Lies outside the opacity range of 0 to 1, so a clip still on air cannot pass for a removed one.
constexpr double Gone = -1;

struct Release {
    double position;
    bool takesAir;
    double settle;          // seconds of the settling ramps
    double outAtHalf;       // outgoing opacity half way through them (Gone: removed)
    double inAtHalf;        // incoming opacity half way
    QString finalOnAir;     // what is left once they ended
};

// The settle time is 0.25 seconds times the distance left to travel. Released at 0.3 the move goes
// back: 0.3 * 0.25 = 0.075 seconds, with the outgoing clip half way from 0.7 to 1 at 0.85.
// Released at 0.5 it goes forward: 0.125 seconds, with the incoming clip half way from 0.5 to 1 at
// 0.75. At 0 and 1 nothing is left to travel and the losing clip is removed at once.
const Release kReleases[] = {
    {0.0, false, 0.0, 1.0, Gone, "1"},
    {0.3, false, 0.075, 0.85, 0.15, "1"},
    {0.5, true, 0.125, 0.25, 0.75, "2"},
    {1.0, true, 0.0, Gone, 1.0, "2"},
};

}  // namespace

class TBarTest : public EngineTest, public ::testing::WithParamInterface<Release> {};

TEST_P(TBarTest, ReleaseSettlesByPosition) {
    const Release& r = GetParam();
    Cue out = video("1");
    engine->go(out);
    Cue in = video("2");
    ASSERT_TRUE(engine->beginManual(in));
    EXPECT_DOUBLE_EQ(onAir(in)->opacity, 0);
    EXPECT_DOUBLE_EQ(onAir(out)->opacity, 1);

    engine->moveManual(r.position);
    EXPECT_DOUBLE_EQ(onAir(in)->opacity, r.position);
    EXPECT_DOUBLE_EQ(onAir(out)->opacity, 1 - r.position);

    const double t0 = time.now();
    EXPECT_EQ(engine->endManual(), r.takesAir);
    EXPECT_FALSE(engine->manualClip());
    EXPECT_DOUBLE_EQ(engine->manualPosition(), 0);

    // Stops half way through the settling ramps; the explicit tick then samples the opacities at
    // exactly this time.
    time.advance(t0 + r.settle / 2 - time.now());
    engine->tick();
    const ClipPtr o = onAir(out), n = onAir(in);
    EXPECT_NEAR(o ? o->opacity : Gone, r.outAtHalf, 1e-9);
    EXPECT_NEAR(n ? n->opacity : Gone, r.inAtHalf, 1e-9);

    advance(r.settle + 0.05);
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{r.finalOnAir});
    EXPECT_DOUBLE_EQ(engine->clips().front()->opacity, 1);
}

// The position times ten gives a name without a decimal point, which test names may not contain:
// 0.3 becomes at_3 and 1.0 becomes at_10.
INSTANTIATE_TEST_SUITE_P(Engine, TBarTest, ::testing::ValuesIn(kReleases),
                         [](const auto& info) { return "at_" + std::to_string(int(info.param.position * 10)); });

TEST_F(EngineTest, TBarRefusesWhatItCannotMix) {
    Cue blackout;
    blackout.kind = CueKind::blackout;
    EXPECT_FALSE(engine->beginManual(blackout));
    Cue timeline;
    timeline.kind = CueKind::timeline;
    EXPECT_FALSE(engine->beginManual(timeline));
    Cue broken = video("9");
    broken.filePath.reset();
    EXPECT_FALSE(engine->beginManual(broken));
    EXPECT_TRUE(engine->lastError().has_value());
    EXPECT_TRUE(engine->clips().empty());

    ASSERT_TRUE(engine->beginManual(video("1")));
    EXPECT_FALSE(engine->beginManual(video("2"))) << "one move at a time";
    EXPECT_FALSE(engine->endManual() && engine->endManual());
}

TEST_F(EngineTest, TBarTakesOnlyWhatTheRuleReplacesFromWhereItStood) {
    Cue logo = text("logo");
    logo.layerOnTop = true;
    engine->go(logo);
    Cue leaving = video("leaving");
    engine->go(leaving);
    // Five seconds is long enough for this clip to be still on air, but already leaving, when the
    // move begins one second later.
    engine->fadeOutCue(leaving.id, 5);
    Cue fadingIn = video("fading-in", CueLayer::background);
    fadingIn.transition = TransitionKind::crossfade;
    fadingIn.transitionDuration = 2;
    fadingIn.layerOnTop = true;  // so that it keeps the others
    engine->go(fadingIn);
    advance(1);
    const double reached = onAir(fadingIn)->opacity;
    ASSERT_GT(reached, 0.1);
    ASSERT_LT(reached, 0.9);
    // Changes the clip's own copy of the cue, so the rule sees it as replaceable without another
    // GO.
    onAir(fadingIn)->cue.layerOnTop = false;  // now the move may replace it

    ASSERT_TRUE(engine->beginManual(video("in")));
    ASSERT_EQ(engine->manualOutgoing().size(), 1u) << "logo on top and the leaving clip stay out";
    EXPECT_EQ(engine->manualOutgoing().front().first->cue.number, "fading-in");
    // Each entry pairs a clip with the opacity it had when the move began. The move scales that
    // value instead of starting from 1, so a clip caught at 0.5 would stand at 0.25 half way,
    // without a jump.
    EXPECT_DOUBLE_EQ(engine->manualOutgoing().front().second, reached);
    EXPECT_FALSE(onAir(fadingIn)->fade) << "its own ramp is dropped";
    engine->moveManual(0.5);
    EXPECT_DOUBLE_EQ(onAir(fadingIn)->opacity, reached * 0.5);
    EXPECT_DOUBLE_EQ(onAir(logo)->opacity, 1);

    // A cue on top is mixed in over everything and replaces nothing.
    engine->endManual();
    advance(1);
    Cue over = text("over");
    over.layerOnTop = true;
    ASSERT_TRUE(engine->beginManual(over));
    EXPECT_TRUE(engine->manualOutgoing().empty());
    EXPECT_TRUE(engine->manualPartial().empty());
}

TEST_F(EngineTest, TBarReleaseTakesTargetsFromPartlyReplacedClipsAfterTheSettle) {
    Cue wide = video("wide");
    wide.screenIDs = {A, B};
    engine->go(wide);
    Cue in = video("in");
    in.screenIDs = {A};
    ASSERT_TRUE(engine->beginManual(in));
    EXPECT_EQ(engine->manualPartial().size(), 1u);
    // Past 0.5, so the release takes the air, and the 0.4 left to travel settles in 0.1 seconds.
    // Until then the wide clip keeps A as well, so that screen is not left without it during the
    // ramp; the advance of 0.2 covers the settle.
    engine->moveManual(0.6);
    EXPECT_DOUBLE_EQ(onAir(wide)->opacity, 1) << "partly replaced clips keep their opacity";
    EXPECT_TRUE(engine->endManual());
    EXPECT_EQ(onAir(wide)->screens, (std::vector<QUuid>{A, B}));
    advance(0.2);
    EXPECT_EQ(onAir(wide)->screens, std::vector<QUuid>{B});
}
