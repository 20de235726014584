// End to end: zevor-probe runs a show on the real engine (fake players on a
// virtual clock) and its dumps show the fades of three GOs.
#include "support/Probe.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(EngineProbe, ScriptedGosShowCrossfadeFadeThroughBlackAndCut) {
    const QString data = QStringLiteral(ZEVOR_TEST_DATA);
    auto r = zevor::test::runProbe({QStringLiteral("run"), data + QStringLiteral("/engine_show.json"),
                                    data + QStringLiteral("/engine_transitions.zvs")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto all = zevor::test::probeDumps(r.out);
    ASSERT_EQ(all.size(), 4u) << r.out.toStdString();
    auto clips = [&](size_t i) { return all[i].at("engine").at("clips"); };

    // 1 s into the 2 s crossfade from 1 to 2: both at half.
    ASSERT_EQ(clips(0).size(), 2u);
    EXPECT_EQ(clips(0)[0]["number"], "1");
    EXPECT_EQ(clips(0)[0]["leaving"], true);
    EXPECT_NEAR(clips(0)[0]["opacity"].get<double>(), 0.5, 0.02);
    EXPECT_EQ(clips(0)[1]["number"], "2");
    EXPECT_NEAR(clips(0)[1]["opacity"].get<double>(), 0.5, 0.02);
    EXPECT_EQ(clips(0)[1]["ramp"]["duration"], 2.0);

    // Half way through the first second of the fade through black: 2 fades
    // out, 3 waits in a deferred step.
    ASSERT_EQ(clips(1).size(), 1u);
    EXPECT_EQ(clips(1)[0]["number"], "2");
    EXPECT_NEAR(clips(1)[0]["opacity"].get<double>(), 0.5, 0.02);
    EXPECT_EQ(all[1]["engine"]["pending"], 1);
    EXPECT_TRUE(all[1]["onAir"].empty());

    // Half way through the second: 3 fades in alone.
    ASSERT_EQ(clips(2).size(), 1u);
    EXPECT_EQ(clips(2)[0]["number"], "3");
    EXPECT_NEAR(clips(2)[0]["opacity"].get<double>(), 0.5, 0.02);
    EXPECT_EQ(clips(2)[0]["ramp"]["duration"], 1.0);

    // The cut (with a duration of 5 that it ignores): 4 at full, nothing fading.
    ASSERT_EQ(clips(3).size(), 1u);
    EXPECT_EQ(clips(3)[0]["number"], "4");
    EXPECT_EQ(clips(3)[0]["opacity"], 1.0);
    EXPECT_TRUE(clips(3)[0]["ramp"].is_null());
    EXPECT_TRUE(all[3]["engine"]["lastError"].is_null());
}
