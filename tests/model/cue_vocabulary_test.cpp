/*
 * Checks the stored texts, order, derived properties and time formatting of the cue enums. A
 * shared helper walks a table, its case list and the expected texts in step, decoding in one
 * direction and encoding in the other, and the first test feeds it one enum after another. The
 * later tests cover what is derived from the values, such as layers, labels and duration texts.
 * The last one switches process-wide locale state and restores it before comparing its results.
 */
#include "model/CueVocabulary.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <set>

using namespace zevor;

namespace {

// Every case's stored text reads back as that case, the texts are unique, the
// table order is the case order, and a text that is no case is an error.
template <class E, size_t N, size_t M>
void expectTableRoundTrips(const json::EnumEntry<E> (&table)[N], const E (&all)[M],
                           std::initializer_list<const char*> texts) {
    // Equal lengths must hold before the loop, because i follows texts and indexes both arrays. A
    // failed ASSERT leaves this helper only, so the calling test goes on with the next enum.
    ASSERT_EQ(N, M);
    ASSERT_EQ(N, texts.size());
    // A duplicate collapses in the set, so two cases sharing a text would leave fewer than N
    // entries.
    std::set<std::string> seen;
    size_t i = 0;
    for (const char* t : texts) {
        EXPECT_EQ(table[i].value, all[i]);
        EXPECT_STREQ(table[i].text, t);
        EXPECT_EQ(json::decodeEnum(table, Json(t), "k"), all[i]);
        EXPECT_STREQ(json::enumText(table, all[i]), t);
        seen.insert(t);
        ++i;
    }
    EXPECT_EQ(seen.size(), N);
    // The match is case-sensitive: "video" is stored, "Video" is refused. A number is refused too,
    // even where it would be a valid index.
    EXPECT_THROW(json::decodeEnum(table, Json("Video"), "k"), DecodeError);
    EXPECT_THROW(json::decodeEnum(table, Json(1), "k"), DecodeError);
}

}  // namespace

TEST(CueVocabulary, StoredTextsInCaseOrder) {
    expectTableRoundTrips(kCueKindTexts, kAllCueKinds,
                          {"video", "image", "live", "text", "composition", "blackout", "generator", "sequence",
                           "timeline", "board"});
    expectTableRoundTrips(kTransitionKindTexts, kAllTransitionKinds, {"cut", "crossfade", "fadeThroughBlack"});
    expectTableRoundTrips(kContinueModeTexts, kAllContinueModes, {"none", "autoContinue", "autoFollow"});
    expectTableRoundTrips(kEndActionTexts, kAllEndActions, {"holdLastFrame", "clear", "loop", "pingPong"});
    expectTableRoundTrips(kFitModeTexts, kAllFitModes, {"fit", "fill", "stretch"});
    expectTableRoundTrips(kTextAlignTexts, kAllTextAligns, {"left", "center", "right"});
    expectTableRoundTrips(kGeneratorStyleTexts, kAllGeneratorStyles,
                          {"solid", "gradient", "bars", "grid", "checker"});
}

TEST(CueVocabulary, KindsLayersAndEndActions) {
    for (CueKind k : kAllCueKinds) {
        const bool overlay = k == CueKind::text || k == CueKind::board;
        EXPECT_EQ(suggestedLayer(k), overlay ? CueLayer::overlay : CueLayer::main) << rawValue(k).toStdString();
        EXPECT_EQ(usesFile(k), k == CueKind::video || k == CueKind::image);
        EXPECT_FALSE(label(k).isEmpty());
        EXPECT_FALSE(symbol(k).isEmpty());
    }
    EXPECT_EQ(label(CueKind::blackout), QStringLiteral("Nero (fade out)"));
    EXPECT_EQ(symbol(CueKind::composition), QStringLiteral("square.stack.3d.up.fill"));

    EXPECT_LT(CueLayer::background, CueLayer::main);
    EXPECT_LT(CueLayer::main, CueLayer::windows);
    EXPECT_LT(CueLayer::windows, CueLayer::overlay);
    // Raw layers run from 1 to 4, so 0 and 5 just miss the range and yield no layer instead of
    // being clamped.
    for (int v : {0, 5, -1}) EXPECT_FALSE(cueLayerFromRaw(v)) << v;
    EXPECT_EQ(cueLayerFromRaw(4), CueLayer::overlay);
    EXPECT_EQ(rawValue(CueLayer::background), 1);

    EXPECT_FALSE(repeats(EndAction::holdLastFrame));
    EXPECT_FALSE(repeats(EndAction::clear));
    EXPECT_TRUE(repeats(EndAction::loop));
    EXPECT_TRUE(repeats(EndAction::pingPong));
    EXPECT_TRUE(timelineLabel(EndAction::pingPong).isEmpty());
}

// Whole values print without decimals and others with one, so 2 gives "2s" but 2.04 gives "2.0s".
// The exact tie 0.25 goes to the even digit, 0.2, while the double for 0.05 lies slightly above
// it, so -0.05 becomes -0.1. 9.3e18 is just past 2^63, about 9.22e18.
TEST(CueVocabulary, FormatSeconds) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {2, "2s"},       {1.5, "1.5s"},   {0, "0s"},     {-0.0, "0s"},    {-3, "-3s"},  {0.25, "0.2s"},
        {2.04, "2.0s"},  {-1.5, "-1.5s"}, {90, "90s"},   {1e15, "1000000000000000s"},
        // A tenth that rounds to zero carries no sign.
        {-0.04, "0.0s"}, {-0.05, "-0.1s"},
        // Beyond the 64-bit range and non-finite values give a fixed text.
        {1e300, "--"},   {-1e300, "--"},  {9.3e18, "--"}, {inf, "--"},    {-inf, "--"},
        {std::nan(""), "--"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatSeconds(c.v), QString::fromUtf8(c.text)) << c.v;
}

// Negative input counts as zero, and minutes do not roll over into hours: 3600 gives "60:00.0".
// The double for 9.95 lies slightly below it and so rounds down to 09.9. For 1e17 the split is
// 1666666666666666 * 60 + 40.
TEST(CueVocabulary, FormatTime) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {75.5, "01:15.5"},  {-4, "00:00.0"},  {3600, "60:00.0"}, {0, "00:00.0"},   {9.95, "00:09.9"},
        {0.04, "00:00.0"},  {6000.5, "100:00.5"}, {-0.0, "00:00.0"}, {-0.04, "00:00.0"},
        // Rounding to tenths carries into the minutes instead of printing 60.0.
        {59.96, "01:00.0"}, {119.97, "02:00.0"}, {59.94, "00:59.9"},
        // Large finite values stay exact and never fail.
        {5e15, "83333333333333:20.0"}, {1e17, "1666666666666666:40.0"},
        {inf, "--:--"},     {-inf, "--:--"},  {std::nan(""), "--:--"}, {1e300, "--:--"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatTime(c.v), QString::fromUtf8(c.text)) << c.v;
}

TEST(CueVocabulary, DurationTextsIgnoreTheLocale) {
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied into a string before the switch.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const QLocale qtBefore;
    // The Italian locale may be missing from the machine; Qt's default is
    // switched regardless.
    std::setlocale(LC_ALL, "it_IT.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    const QString s = formatSeconds(1.5);
    const QString t = formatTime(75.5);
    std::setlocale(LC_ALL, before.c_str());
    QLocale::setDefault(qtBefore);
    EXPECT_EQ(s, QStringLiteral("1.5s"));
    EXPECT_EQ(t, QStringLiteral("01:15.5"));
}
