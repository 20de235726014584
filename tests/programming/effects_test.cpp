// The effects section's rules: the add menu's groups, the value texts, and
// the edits of the effect list.
#include "programming/EffectsLogic.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zevor;

TEST(EffectsFormat, EachFormatShowsItsText) {
    EffectParam percent, angle, number;
    percent.format = EffectParam::Format::percent;
    angle.format = EffectParam::Format::angle;
    number.format = EffectParam::Format::number;
    struct Case {
        double value;
        const EffectParam* p;
        QString want;
    };
    // Halves round away from zero, so 10.5 gives 11 and -10.5 gives -11 where rounding to even
    // would give 10. Percent scales by 100 first: 0.005 is 0.5, shown as 1%. Angles are held in
    // radians: 1.2 is about 68.75 degrees, shown as 69°. Small numbers keep one decimal unless
    // they are whole, as 2.5 and 3 show.
    const std::vector<Case> cases{
        {0.1, &percent, "10%"}, {1.3, &percent, "130%"}, {0.005, &percent, "1%"}, {1.2, &angle, "69°"},
        {12.4, &number, "12"},  {3, &number, "3"},       {0.7, &number, "0.7"},   {2.5, &number, "2.5"},
        {10.5, &number, "11"},  {-10.5, &number, "-11"},
    };
    for (const auto& c : cases) EXPECT_EQ(Effects::format(c.value, *c.p), c.want) << c.value;
}

TEST(EffectsGroups, FourGroupsInOrderWithTheirKinds) {
    const auto g = Effects::groups();
    ASSERT_EQ(g.size(), 4u);
    QStringList titles;
    size_t kinds = 0;
    for (const auto& x : g) {
        titles << x.title;
        kinds += x.kinds.size();
    }
    EXPECT_EQ(titles, (QStringList{"Colore", "Sfocature", "Stile", "Distorsioni"}));
    // A kind added to kAllVideoEffectKinds but to no group makes the totals differ.
    EXPECT_EQ(kinds, std::size(kAllVideoEffectKinds));
    EXPECT_EQ(g[0].kinds.front(), VideoEffectKind::color);
    EXPECT_EQ(g[3].kinds, (std::vector<VideoEffectKind>{VideoEffectKind::kaleidoscope, VideoEffectKind::twirl}));
}

TEST(EffectsEdits, ParamsFillDefaultsResetKeepsSwitchAndColourAndOrderMoves) {
    VideoEffect e(VideoEffectKind::color);
    // With nothing stored, reading a parameter has to fall back to the table's default.
    e.params.clear();
    const auto& table = params(VideoEffectKind::color);
    ASSERT_GE(table.size(), 2u);
    EXPECT_DOUBLE_EQ(Effects::param(e, 1), table[1].defaultValue);
    // Writing index 1 into an empty list must also fill index 0 with its default, and the list
    // grows only as far as the index written.
    Effects::setParam(e, 1, table[1].maximum);
    ASSERT_EQ(e.params.size(), 2u);
    EXPECT_DOUBLE_EQ(e.params[0], table[0].defaultValue);
    EXPECT_DOUBLE_EQ(e.params[1], table[1].maximum);
    // Both are set before the reset so that keeping them can be told from restoring defaults.
    e.enabled = false;
    e.color = QStringLiteral("#FF0000");
    Effects::reset(e);
    EXPECT_EQ(e.params.size(), table.size());
    EXPECT_DOUBLE_EQ(e.params[1], table[1].defaultValue);
    EXPECT_FALSE(e.enabled);
    EXPECT_EQ(e.color, QStringLiteral("#FF0000"));

    std::vector<VideoEffect> list;
    for (auto k : {VideoEffectKind::blur, VideoEffectKind::hue, VideoEffectKind::invert}) Effects::add(list, k);
    // Ids are copied because the moves below change which effect each index holds.
    const QUuid first = list[0].id, middle = list[1].id, last = list[2].id;
    EXPECT_FALSE(Effects::canMoveUp(list, first));
    EXPECT_TRUE(Effects::canMoveDown(list, first));
    EXPECT_TRUE(Effects::canMoveUp(list, middle) && Effects::canMoveDown(list, middle));
    EXPECT_FALSE(Effects::canMoveDown(list, last));
    Effects::move(list, middle, -1);
    EXPECT_EQ(list[0].id, middle);
    Effects::move(list, middle, -1);  // already first
    EXPECT_EQ(list[0].id, middle);
    // The order was middle, first, last, so removing first brings last to index 1.
    Effects::remove(list, first);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].id, last);
    EXPECT_TRUE(params(VideoEffectKind::invert).empty());
}
