// The cue list on its own: the change rule's storage, look-ups by number and
// grid cell, numbering and redirecting references.
#include "control/CueList.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zevor;

namespace {
Cue numbered(const QString& number, CueLayer layer = CueLayer::main, std::optional<int> column = std::nullopt) {
    Cue c;
    c.number = number;
    c.kind = CueKind::text;
    c.layer = layer;
    c.gridColumn = column;
    return c;
}
}  // namespace

TEST(CueList, StoresOnlyADifferentListAndFillsColumnsOnRequest) {
    CueList list;
    std::vector<Cue> cues = {numbered("1", CueLayer::main, 4), numbered("2"), numbered("3", CueLayer::overlay)};
    EXPECT_TRUE(list.replace(cues, false));
    EXPECT_FALSE(list.replace(cues, false));
    EXPECT_FALSE(list.cues()[1].gridColumn);
    cues.push_back(numbered("4"));
    EXPECT_TRUE(list.replace(cues, true));
    // After the highest column of their own layer, in list order.
    EXPECT_EQ(list.cues()[0].gridColumn, 4);
    EXPECT_EQ(list.cues()[1].gridColumn, 5);
    EXPECT_EQ(list.cues()[2].gridColumn, 0);
    EXPECT_EQ(list.cues()[3].gridColumn, 6);
    EXPECT_EQ(list.at(CueLayer::main, 5)->number, QStringLiteral("2"));
    EXPECT_FALSE(list.at(CueLayer::overlay, 4));

    std::vector<Cue> edge = {numbered("1", CueLayer::main, INT_MAX), numbered("2")};
    EXPECT_TRUE(CueList::fillGridColumns(edge));
    EXPECT_EQ(edge[1].gridColumn, INT_MAX);  // held at the largest column, never wrapped
    EXPECT_FALSE(CueList::fillGridColumns(edge));
}

TEST(CueList, NumbersAreFoundByTextThenByValue) {
    CueList list;
    list.replace({numbered("1"), numbered("2.50"), numbered("2.5"), numbered("x"), numbered("1e308")}, false);
    const struct {
        const char* typed;
        std::optional<size_t> found;
    } rows[] = {
        {"2.5", 2},       // the exact text before an equal value
        {"2.500", 1},     // else the first of equal value
        {"\t 1\u00a0", 0},  // blanks around, a no-break space among them
        {"x", 3},         {"y", std::nullopt}, {"nan", std::nullopt}, {"", std::nullopt}, {"1\n", std::nullopt},
    };
    for (const auto& r : rows) EXPECT_EQ(list.indexOfNumber(QString::fromUtf8(r.typed)), r.found) << r.typed;
    // Above the highest usable whole number; "1e308" is passed over.
    EXPECT_EQ(list.nextNumber(), QStringLiteral("3"));
    list.replace({numbered("3"), numbered("4.0"), numbered("4")}, false);
    EXPECT_EQ(list.nextNumber(), QStringLiteral("5"));
}

TEST(CueList, RenumberingAndRedirectingGiveNewListsLeavingTheStoredOne) {
    CueList list;
    Cue a = numbered("10"), b = numbered("20"), c = numbered("30");
    c.followCueID = a.id;
    TimelineEvent e;
    e.cueID = a.id;
    Cue group;
    group.kind = CueKind::composition;
    group.number = QStringLiteral("40");
    Cue inner = numbered("40.1");
    inner.timeline = {e};
    group.elements = {inner};
    list.replace({a, b, c, group}, false);

    const auto renumbered = list.renumbered();
    ASSERT_EQ(renumbered.size(), 4u);
    for (size_t i = 0; i < renumbered.size(); ++i) EXPECT_EQ(renumbered[i].number, QString::number(i + 1));
    EXPECT_EQ(list.cues()[0].number, QStringLiteral("10"));

    const auto moved = list.redirected(a.id, b.id);
    EXPECT_EQ(moved[2].followCueID, b.id);
    EXPECT_EQ(moved[3].elements[0].timeline[0].cueID, b.id);
    EXPECT_EQ(list.cues()[2].followCueID, a.id);

    EXPECT_EQ(list.followIndex(list.cues()[2], 2), 0u);  // its own target
    EXPECT_EQ(list.followIndex(list.cues()[0], 0), 1u);  // else the next
    EXPECT_EQ(list.followIndex(list.cues()[3], 3), std::nullopt);
    EXPECT_EQ(list.find(inner.id)->number, QStringLiteral("40.1"));
}
