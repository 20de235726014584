// The observer rules both players fire by: which boundaries a stretch of
// playback crosses, in which order, and what a callback may do meanwhile.
#include "playback/PlayerObservers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zevor {
namespace {

// Drives PlayerObservers and the playhead functions with plain numbers, so no player, clock or
// movie takes part. The firing calls take a life token last: they return true while its object
// still exists after the callbacks and false once a callback has let it go. The other tests send
// tables of ordinary, out-of-range and non-finite values through the functions that turn a request
// into a rate, end time, loop, seek target or volume.
TEST(PlayerObservers, BoundariesCrossedInPlayingOrderEitherWay) {
    const struct {
        double from, to;
        std::vector<double> fired;
    } cases[] = {
        {0.0, 2.0, {0.5, 1.0, 2.0}},  // forwards: (from, to]
        {0.5, 1.0, {1.0}},
        {3.0, 0.5, {2.0, 1.0, 0.5}},  // backwards: [to, from), latest first
        {2.0, 1.0, {1.0}},            // 2.0 itself is where it started
        {1.0, 1.0, {}},
    };
    for (const auto& c : cases) {
        PlayerObservers o;
        std::vector<double> fired;
        // Added out of order, so the expected order can only come from time and direction, not
        // from registration. Each callback copies b, which is gone by the time it fires.
        for (double b : {2.0, 0.5, 1.0, 3.0}) o.addBoundary(b, [&fired, b] { fired.push_back(b); });
        auto life = std::make_shared<int>(0);
        EXPECT_TRUE(o.fireCrossed(c.from, c.to, life));
        EXPECT_EQ(fired, c.fired) << c.from << " → " << c.to;
    }
}

TEST(PlayerObservers, ACallbackMayRemoveOthersOrDropThePlayer) {
    PlayerObservers o;
    std::vector<int> fired;
    // Declared ahead of the callbacks because the first one captures it by reference, and its
    // value is known only once the second has been added.
    PlayerObservers::Id second = 0;
    o.addEnd([&] {
        fired.push_back(1);
        o.remove(second);  // removed: never fires
    });
    second = o.addEnd([&] { fired.push_back(2); });
    o.addEnd([&] { fired.push_back(3); });
    auto life = std::make_shared<int>(0);
    EXPECT_TRUE(o.fireEnd(life));
    EXPECT_EQ(fired, (std::vector<int>{1, 3}));
    // An id is good for one removal; a repeated one reports false and leaves the other two in
    // place.
    EXPECT_FALSE(o.remove(second));
    EXPECT_EQ(o.count(PlayerObservers::Kind::end), 2);

    // The first boundary drops the player: nothing after it runs.
    PlayerObservers p;
    int after = 0;
    p.addBoundary(1.0, [&] { life.reset(); });
    p.addBoundary(1.5, [&] { ++after; });
    std::weak_ptr<int> watch = life;
    EXPECT_FALSE(p.fireCrossed(0, 2, watch));
    EXPECT_EQ(after, 0);
}

TEST(PlayerObservers, RatesAPlayerTakes) {
    const struct {
        double requested;
        bool reverse;
        // The size of the rate is held between 0.1 and 4 and the sign is kept, so -9 becomes -4. A
        // negative rate on a player that cannot reverse gives 0, as does NaN.
        double rate;
    } cases[] = {{1, false, 1}, {8, false, 4}, {0.01, false, 0.1}, {-2, true, -2}, {-9, true, -4},
                 {-1, false, 0}, {0, true, 0},  {std::nan(""), true, 0}};
    for (const auto& c : cases) EXPECT_EQ(playerRate(c.requested, c.reverse), c.rate) << c.requested;
    PlayerObservers o;
    const auto id = o.addPeriodic(0, [](double) {});
    EXPECT_EQ(o.find(id)->value, 0.001);
}

TEST(PlayheadRules, EndTimesLoopsSeeksVolumesAndTheStop) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    EXPECT_EQ(playerEndTime(2.5), 2.5);
    for (double bad : {0.0, -1.0, nan, inf}) EXPECT_EQ(playerEndTime(bad), std::nullopt) << bad;
    EXPECT_EQ(playerEndTime(std::nullopt), std::nullopt);

    EXPECT_EQ(playerLoopRange(MediaTimeRange{1, 3}), (MediaTimeRange{1, 3}));
    for (MediaTimeRange bad : {MediaTimeRange{3, 3}, MediaTimeRange{3, 1}, MediaTimeRange{nan, 2}, MediaTimeRange{0, inf}})
        EXPECT_EQ(playerLoopRange(bad), std::nullopt) << bad.start << "…" << bad.end;

    const struct {
        double seek;
        std::optional<double> duration;
        // A finite target is held between 0 and the duration, so -3 lands on 0 and 12 on 10. With
        // no duration known there is no upper limit and 12 stays. NaN and infinity give no target
        // at all, rather than an end of the movie.
        std::optional<double> lands;
    } seeks[] = {{2, 10.0, 2}, {-3, 10.0, 0}, {12, 10.0, 10}, {12, std::nullopt, 12}, {nan, 10.0, std::nullopt},
                 {inf, 10.0, std::nullopt}};
    for (const auto& k : seeks) EXPECT_EQ(playerSeekTarget(k.seek, k.duration), k.lands) << k.seek;

    EXPECT_EQ(playerVolume(0.4), 0.4);
    EXPECT_EQ(playerVolume(1.5), 1.0);
    EXPECT_EQ(playerVolume(-0.2), 0.0);
    EXPECT_EQ(playerVolume(nan), 0.0);

    EXPECT_TRUE(stopsForwardAt(5.0, 5.0, false));
    EXPECT_TRUE(stopsForwardAt(4.99995, 5.0, false)) << "as reported, within 0.1 ms";
    EXPECT_FALSE(stopsForwardAt(4.99, 5.0, false));
    EXPECT_FALSE(stopsForwardAt(5.0, 5.0, true)) << "a loop does not stop";
    EXPECT_FALSE(stopsForwardAt(5.0, std::nullopt, false));
}

}  // namespace
}  // namespace zevor
