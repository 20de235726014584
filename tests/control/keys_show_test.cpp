// A show run by keys through `zevor-probe run` on the real engine: Space
// GOes, Page Down turns the document's page on air, Escape stops.
#include "support/Probe.h"

#include "model/Json.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

TEST(KeysShow, SpaceGoesPageDownTurnsThePageEscapeStops) {
    const auto r = runProbe({QStringLiteral("run"), QStringLiteral("new"),
                             QStringLiteral(ZEVOR_TEST_DATA "/keys_show.txt")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto d = probeDumps(r.out);
    ASSERT_EQ(d.size(), 3u) << r.out.toStdString();
    // After the first Space: the bars on air, the document in standby.
    EXPECT_EQ(d[0]["onAir"], json::parse(R"(["1"])"));
    EXPECT_EQ(d[0]["standby"]["number"], "2");
    EXPECT_EQ(d[0]["pages"], Json::array());
    // The document replaced the bars and is two pages on; the text cue stands by.
    EXPECT_EQ(d[1]["onAir"], json::parse(R"(["2"])"));
    EXPECT_EQ(d[1]["pages"], json::parse(R"([{"number":"2","page":3}])"));
    EXPECT_EQ(d[1]["standby"]["number"], "3");
    // Space in a text field and Shift+Escape did nothing; Escape stopped everything.
    EXPECT_EQ(d[2]["onAir"], Json::array());
    EXPECT_EQ(d[2]["standby"]["number"], "3");
    EXPECT_TRUE(r.out.contains(QStringLiteral("key Space editing: lasciato passare")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("key Shift+Escape: lasciato passare")));
    const Json commands = d[2]["onCommand"];
    std::vector<std::string> actions;
    for (const auto& c : commands) actions.push_back(c["action"].get<std::string>());
    // Each added cue became the standby, which other machines hear of too.
    EXPECT_EQ(actions, (std::vector<std::string>{"standby", "standby", "standby", "standbyEdge", "go", "go", "nextPage",
                                                 "nextPage", "stopAll"}));
}
