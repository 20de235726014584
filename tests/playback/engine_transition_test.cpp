// Opacity over time for each transition and duration, sampled with explicit
// ticks at chosen media times (the tick reads the clock, so a sample is exact
// whatever the timer's jitter).
#include "engine_support.h"

#include <cmath>
#include <limits>

using namespace zevor;
using namespace zevor::test;

namespace {

// Used as a duration to check that a value which is no number ends up as a cut and does not reach
// the opacities.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Gone = -1;  // not on air

// One point on the expected curves. Samples of a case must be in ascending time, because the test
// only moves the clock forward.
struct Sample {
    double at;        // seconds after the GO
    double outgoing;  // opacity of the old clip, or Gone
    double incoming;  // opacity of the new clip, or Gone
};

struct TransitionCase {
    const char* name;
    TransitionKind kind;
    double duration;
    std::vector<Sample> samples;
};

const double s25 = 0.15625;  // smoothstep(0.25)

// A crossfade runs both ramps over the whole duration. Fade through black gives each clip one
// half: with 2 seconds the old clip fades during the first and is gone at 1, where the new one
// enters at 0. At 1.25 the new clip is a quarter into its own second, hence s25. Durations that
// are zero, negative, NaN or infinite put the new clip on air at full opacity at once.
const TransitionCase kTransitions[] = {
    {"cut ignores its duration", TransitionKind::cut, 5, {{0, Gone, 1}, {3, Gone, 1}}},
    {"crossfade 2 s", TransitionKind::crossfade, 2,
     {{0, 1, 0}, {0.5, 1 - s25, s25}, {1, 0.5, 0.5}, {1.5, s25, 1 - s25}, {2, Gone, 1}}},
    {"crossfade 0 s is a cut", TransitionKind::crossfade, 0, {{0, Gone, 1}}},
    {"crossfade -1 s is a cut", TransitionKind::crossfade, -1, {{0, Gone, 1}}},
    {"crossfade NaN is a cut", TransitionKind::crossfade, NaN, {{0, Gone, 1}}},
    {"crossfade infinite is a cut", TransitionKind::crossfade, Inf, {{0, Gone, 1}}},
    {"fade through black 2 s", TransitionKind::fadeThroughBlack, 2,
     {{0, 1, Gone}, {0.5, 0.5, Gone}, {1, Gone, 0}, {1.25, Gone, s25}, {1.5, Gone, 0.5}, {2, Gone, 1}}},
    {"fade through black 0 s is a cut", TransitionKind::fadeThroughBlack, 0, {{0, Gone, 1}}},
    {"fade through black NaN is a cut", TransitionKind::fadeThroughBlack, NaN, {{0, Gone, 1}}},
    {"fade through black -3 s is a cut", TransitionKind::fadeThroughBlack, -3, {{0, Gone, 1}}},
};

}  // namespace

TEST(FadeRamp, SmoothstepValuesAndDegenerateDurations) {
    EXPECT_DOUBLE_EQ(smoothstep(-1), 0);
    EXPECT_DOUBLE_EQ(smoothstep(NaN), 0);
    EXPECT_DOUBLE_EQ(smoothstep(0.25), s25);
    EXPECT_DOUBLE_EQ(smoothstep(0.5), 0.5);
    EXPECT_DOUBLE_EQ(smoothstep(2), 1);

    // The fields are start value, end value, start time and duration. At 11 the ramp is half way,
    // smoothstep(0.5) is 0.5, and 0.8 falls to 0.4. It counts as ended from exactly 12 on.
    const FadeRamp down{0.8, 0, 10, 2};
    EXPECT_DOUBLE_EQ(down.valueAt(9), 0.8);  // before the start: clamped
    EXPECT_DOUBLE_EQ(down.valueAt(11), 0.4);
    EXPECT_DOUBLE_EQ(down.valueAt(13), 0);
    EXPECT_FALSE(down.endedAt(11.999));
    EXPECT_TRUE(down.endedAt(12));

    // Without a usable duration the ramp stands at its end value and has ended at its start time,
    // so no division by the duration may show in the result.
    for (double d : {0.0, -1.0, NaN}) {
        const FadeRamp jump{0.3, 0.9, 10, d};
        EXPECT_DOUBLE_EQ(jump.valueAt(10), 0.9) << d;
        EXPECT_TRUE(jump.endedAt(10)) << d;
    }
}

class TransitionTest : public EngineTest, public ::testing::WithParamInterface<TransitionCase> {};

TEST_P(TransitionTest, OpacitiesFollowTheRamps) {
    const TransitionCase& tc = GetParam();
    Cue oldCue = video("1");
    engine->go(oldCue);
    Cue newCue = video("2");
    newCue.transition = tc.kind;
    newCue.transitionDuration = tc.duration;
    // Taken before the GO, and virtual time does not move during the call, so sample times count
    // from the GO itself.
    const double t0 = time.now();
    engine->go(newCue);
    for (const Sample& s : tc.samples) {
        // Advances by the difference to the absolute sample time, so steps do not add up errors.
        // The timer may tick on the way; the explicit tick after it sets the opacities for this
        // very moment.
        time.advance(t0 + s.at - time.now());
        engine->tick();
        const ClipPtr o = onAir(oldCue), n = onAir(newCue);
        const double got[2] = {o ? o->opacity : Gone, n ? n->opacity : Gone};
        EXPECT_NEAR(got[0], s.outgoing, 1e-9) << tc.name << ": outgoing at " << s.at;
        EXPECT_NEAR(got[1], s.incoming, 1e-9) << tc.name << ": incoming at " << s.at;
    }
    // An odd duration is handled as a cut, not reported as an error.
    EXPECT_EQ(engine->lastError(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Engine, TransitionTest, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // Test names may hold only letters, digits and underscores, so
                             // "crossfade 2 s" becomes crossfade_2_s. The cast matters because
                             // isalnum is undefined for negative char values.
                             for (auto& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST_F(EngineTest, RampsRunOnTheTimerAndRenderOnlyWhileFading) {
    engine->go(video("1"));
    Cue b = video("2");
    b.transition = TransitionKind::crossfade;
    b.transitionDuration = 1;
    engine->go(b);
    // Only the timer drives it now: a fade finishes exactly at its end value.
    advance(1.05);
    ASSERT_EQ(onAirNumbers(), std::vector<QString>{"2"});
    EXPECT_DOUBLE_EQ(onAir(b)->opacity, 1);
    EXPECT_FALSE(onAir(b)->fade);
    // Counted after the fade has ended, so any further render would come from ticks over a steady
    // clip.
    const int renders = view.renders;
    advance(1);
    EXPECT_EQ(view.renders, renders) << "a steady clip is not rendered by the tick";
}

TEST_F(EngineTest, FadeOutToRemovalReleasesTheClipAndRendersAfterRemoval) {
    const Cue one = video("1");
    engine->go(one);
    ASSERT_TRUE(onAir(one));
    // Held here so that it can be read after the engine let go of it.
    const std::shared_ptr<MediaPlayer> held = onAir(one)->elements.front()->player;
    // The fake backend supplies the players here, which is what makes the downcast valid.
    auto* player = static_cast<FakeMediaPlayer*>(held.get());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->rate(), 1);
    // The clip stays on air while its ramp runs: at 0.25 seconds it is still listed, and at 0.55,
    // past the end of the fade, it has been removed.
    engine->fadeOut({}, 0.5);
    advance(0.25);
    EXPECT_EQ(engine->clips().size(), 1u);
    advance(0.3);
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_EQ(player->rate(), 0) << "released: paused";
    EXPECT_EQ(player->endObserverCount(), 0) << "released: end observers gone";
    const int renders = view.renders;
    advance(1);
    EXPECT_EQ(view.renders, renders) << "no clips, no rendering";
}
