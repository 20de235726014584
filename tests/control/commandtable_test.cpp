// The command table: one row for every action, in action order, with the
// texts of the JSON form; decoding a row refuses a command without one of its
// required fields or with a number outside its range, and takes any other.
#include "control/CommandTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>

using namespace zevor;
using Action = ShowCommand::Action;

namespace {

// The optional fields of a command, one mask bit each, as the decoding test walks them. A new
// field needs a place here, in clearField and in complete, or its absence is not tested.
constexpr unsigned kEachField[] = {kFieldCueID, kFieldTransition, kFieldValue, kFieldNumber,
                                   kFieldText,  kFieldPrizeID,    kFieldFlag};

void clearField(ShowCommand& c, unsigned field) {
    switch (field) {
    case kFieldCueID: c.cueID.reset(); break;
    case kFieldTransition: c.transition.reset(); break;
    case kFieldValue: c.value.reset(); break;
    case kFieldNumber: c.number.reset(); break;
    case kFieldText: c.text.reset(); break;
    case kFieldPrizeID: c.prizeID.reset(); break;
    case kFieldFlag: c.flag.reset(); break;
    }
}

// Every field present, the number inside the row's range.
ShowCommand complete(const CommandRow& row) {
    ShowCommand c(row.action);
    c.cueID = QUuid("{0f8e5a7c-1111-4222-8333-444455556666}");
    c.transition = TransitionKind::crossfade;
    c.value = 0.5;
    // Two is pulled into the row's range: 0 to 1 gives 1, 5 to 9 gives 5, and an unbounded row
    // keeps 2. clamp needs a min that is not above max.
    c.number = std::clamp<int64_t>(2, row.number.min, row.number.max);
    c.text = QStringLiteral("2");
    c.prizeID = QUuid("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}");
    c.flag = true;
    return c;
}

}  // namespace

TEST(CommandTable, EveryActionHasExactlyOneRowWithItsText) {
    const auto table = commandTable();
    ASSERT_EQ(table.size(), kShowCommandActionCount);
    std::set<std::string> texts;
    for (size_t i = 0; i < kShowCommandActionCount; ++i) {
        const auto action = Action(i);
        int rows = 0;
        // The comparison adds 1 for a match, so a duplicate row shows as 2, which the lookup by
        // commandRow below could not reveal.
        for (const auto& row : table) rows += row.action == action;
        EXPECT_EQ(rows, 1) << i;
        const CommandRow* row = commandRow(action);
        ASSERT_NE(row, nullptr) << i;
        EXPECT_EQ(row->action, action);
        EXPECT_NE(row->call, nullptr) << row->text;
        EXPECT_EQ((row->required & ~kAllCommandFields), 0u) << row->text;
        EXPECT_STREQ(rawValue(action), row->text);
        EXPECT_EQ(showCommandAction(row->text), action);
        // The set drops repeats, so its size falls short of the action count if two actions share
        // a text.
        texts.insert(row->text);
    }
    EXPECT_EQ(texts.size(), kShowCommandActionCount);
    // One past the last action and -1 are both answered with null.
    EXPECT_EQ(commandRow(Action(kShowCommandActionCount)), nullptr);
    EXPECT_EQ(commandRow(Action(-1)), nullptr);
}

TEST(CommandTable, DecodingRefusesAMissingRequiredFieldOrANumberOutOfRange) {
    for (const auto& row : commandTable()) {
        SCOPED_TRACE(row.text);
        const ShowCommand full = complete(row);
        EXPECT_TRUE(decodes(row, full));
        EXPECT_EQ(presentFields(full), kAllCommandFields);
        for (unsigned field : kEachField) {
            ShowCommand c = full;
            clearField(c, field);
            EXPECT_EQ(presentFields(c), kAllCommandFields & ~field);
            EXPECT_EQ(decodes(row, c), (row.required & field) == 0) << "field " << field;
        }
        // The bare command has no number either, so a row without required fields must not hold
        // the absent number against its range.
        EXPECT_EQ(decodes(row, ShowCommand(row.action)), row.required == 0);
        // A range open at the bottom is skipped, since min - 1 would overflow int64_t, which is
        // undefined. Where there is a bound it belongs to the range: with 1 to 8, 0 is refused and
        // 1 is taken.
        if (row.number.min > std::numeric_limits<int64_t>::min()) {
            ShowCommand c = full;
            c.number = row.number.min - 1;
            EXPECT_FALSE(decodes(row, c));
            c.number = row.number.min;
            EXPECT_TRUE(decodes(row, c));
        }
        if (row.number.max < std::numeric_limits<int64_t>::max()) {
            ShowCommand c = full;
            c.number = row.number.max + 1;
            EXPECT_FALSE(decodes(row, c));
            c.number = row.number.max;
            EXPECT_TRUE(decodes(row, c));
        }
    }
}
