// The T-bar's mix on hand-made clips: opacities along the bar and how the
// mix settles on either side of the middle.
#include "playback/ManualTransition.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;

namespace {

// A clip of no elements standing at the given opacity. A leaving one also gets a ramp down to 0
// and the removal flag, as if it had been replaced earlier.
ClipPtr clipAt(double opacity, bool leaving = false) {
    Cue c;
    c.kind = CueKind::text;
    auto clip = std::make_shared<PlaybackClip>(c, std::vector<PlaybackClip::ElementPtr>{});
    clip->opacity = opacity;
    clip->removeWhenFadedOut = leaving;
    if (leaving) clip->fade = FadeRamp{opacity, 0, 0, 1};
    return clip;
}

}  // namespace

TEST(ManualTransition, TheMixFollowsTheBarFromWhereTheReplacedClipsStood) {
    ManualTransition t;
    ClipPtr in = clipAt(1), half = clipAt(0.5), leaving = clipAt(0.7, true);
    half->fade = FadeRamp{0, 1, 0, 2};  // fading in when the move begins: held
    // begin() takes over the opacities: the incoming clip drops from 1 to 0, and the running fade
    // of the held clip is cleared so that it can't work against the bar.
    t.begin(in, {half, leaving}, {}, {});
    ASSERT_EQ(t.outgoing().size(), 1u) << "a clip already leaving is not mixed";
    EXPECT_FALSE(half->fade);
    EXPECT_DOUBLE_EQ(in->opacity, 0);

    struct Case {
        double bar, position, incoming, replaced;
    };
    // The replaced clip shows 0.5 * (1 - position), so 0.25 gives 0.375. Positions are clamped to
    // 0..1 and NaN counts as 0. The cases run on one mix: after 1.0 took the clip to 0, going back
    // must give 0.5 again, so the mix scales the opacity stored at the start, not the current one.
    const Case cases[] = {
        {0.25, 0.25, 0.25, 0.375}, {1.0, 1.0, 1.0, 0.0}, {1.7, 1.0, 1.0, 0.0}, {-2, 0, 0, 0.5}, {NAN, 0, 0, 0.5},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bar);
        t.move(k.bar);
        EXPECT_DOUBLE_EQ(t.position(), k.position);
        EXPECT_DOUBLE_EQ(in->opacity, k.incoming);
        EXPECT_DOUBLE_EQ(half->opacity, k.replaced);
    }
}

TEST(ManualTransition, LettingGoSettlesTowardsTheNearerEnd) {
    struct Case {
        double bar;
        bool taken;
        double seconds;
    };
    // From the middle on, the incoming clip is taken. The time is a quarter second times the way
    // left to the chosen end: 0.8 leaves 0.2, so 0.05 s. At either end it is 0, yet both clips
    // still get a fade.
    const Case cases[] = {{0.8, true, 0.05}, {0.5, true, 0.125}, {1.0, true, 0}, {0.2, false, 0.05}, {0, false, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.bar);
        ManualTransition t;
        ClipPtr in = clipAt(1), out = clipAt(0.6);
        t.begin(in, {out}, {clipAt(1)}, {QUuid::createUuid()});
        t.move(k.bar);
        const auto s = t.settle(10);
        EXPECT_FALSE(t.active());
        EXPECT_EQ(s.taken, k.taken);
        EXPECT_NEAR(s.seconds, k.seconds, 1e-12);
        ASSERT_EQ(s.leaving.size(), 1u);
        EXPECT_EQ(s.leaving.front(), k.taken ? out : in);
        ASSERT_TRUE(in->fade);
        ASSERT_TRUE(out->fade);
        EXPECT_DOUBLE_EQ(in->fade->to, k.taken ? 1 : 0);
        EXPECT_DOUBLE_EQ(out->fade->to, k.taken ? 0 : 0.6) << "back to where it stood";
        EXPECT_DOUBLE_EQ(in->fade->start, 10);
        EXPECT_EQ(s.partial.size(), 1u);
    }
}
