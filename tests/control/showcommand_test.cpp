/*
 * Checks the JSON form of a show command in both directions. Commands are built, written with
 * toJson and read back with fromJson, where equality of the two commands is the proof that nothing
 * was lost. A table of accepted and refused texts then fixes how strict the reader is, with
 * DecodeError as its way to refuse. The last test covers values that are not finite, which a
 * command can hold in memory although the reader refuses them.
 */
#include "control/ShowCommand.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using Action = ShowCommand::Action;

TEST(ShowCommand, EveryActionTextReadsBackAsItself) {
    int count = 0;
    for (const auto& e : kShowCommandActionTexts) {
        ++count;
        // Nothing but the action is set, so the JSON must hold that one key: unset fields are left
        // out, not written as null.
        ShowCommand c(e.value);
        EXPECT_EQ(c.toJson(), Json({{"action", e.text}}));
        EXPECT_EQ(ShowCommand::fromJson(c.toJson()).action, e.value) << e.text;
        EXPECT_EQ(showCommandAction(e.text), e.value);
    }
    // An action added to the table or taken out of it has to be counted here too.
    EXPECT_EQ(count, 39);
    EXPECT_EQ(showCommandAction("Go"), std::nullopt);
    EXPECT_EQ(showCommandAction("boardConfirmReveal"), std::nullopt);
}

TEST(ShowCommand, AllFieldsRoundTripWithUpperCaseIds) {
    ShowCommand c(Action::boardEliminate);
    c.cueID = QUuid("{0f8e5a7c-1111-4222-8333-444455556666}");
    c.transition = TransitionKind::fadeThroughBlack;
    c.value = 0.25;
    c.number = -3;
    c.text = QStringLiteral("Offerta è «buona»");
    c.prizeID = QUuid("{aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee}");
    // A false that is set must be written and must not pass for an unset flag.
    c.flag = false;
    const Json j = c.toJson();
    EXPECT_EQ(j["cueID"], "0F8E5A7C-1111-4222-8333-444455556666");
    EXPECT_EQ(j["prizeID"], "AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE");
    EXPECT_EQ(j["transition"], "fadeThroughBlack");
    EXPECT_TRUE(j["number"].is_number_integer());
    EXPECT_EQ(j["flag"], false);
    EXPECT_EQ(ShowCommand::fromJson(json::parse(json::dumpCompact(j))), c);
}

TEST(ShowCommand, ReadingRules) {
    struct Case {
        const char* text;
        bool readable;
    };
    // Unknown keys are ignored and a null id counts as absent, but the action must be a known text
    // in its exact case. A number may be written as 2.0 because it is whole, while 1.5 is refused.
    // 1e400 is beyond the range of a double.
    const Case cases[] = {
        {R"({"action":"go","extra":[1,2]})", true},
        {R"({"action":"stopCue","cueID":null})", true},
        {R"({"action":"play","cueID":"0f8e5a7c-1111-4222-8333-444455556666"})", true},
        {R"({"action":"stopCue","value":1})", true},
        {R"({"action":"moveStandby","number":2.0})", true},
        {R"({"action":"Go"})", false},
        {R"({"cueID":null})", false},
        {R"({"action":null})", false},
        {R"({"action":7})", false},
        {R"({"action":"moveStandby","number":1.5})", false},
        {R"({"action":"freeze","flag":"true"})", false},
        {R"({"action":"take","transition":"dissolve"})", false},
        {R"({"action":"play","cueID":"not-a-uuid"})", false},
        {R"({"action":"masterVolume","value":"1"})", false},
        {R"({"action":"masterVolume","value":1e400})", false},
        {R"(["go"])", false},
    };
    for (const auto& c : cases) {
        bool read = true;
        try {
            // Parsing and decoding share the try, so either may refuse the text. An exception of
            // another type is not caught and fails the test.
            ShowCommand::fromJson(json::parse(c.text));
        } catch (const DecodeError&) {
            read = false;
        }
        EXPECT_EQ(read, c.readable) << c.text;
    }
    // A number that is not finite cannot be built from JSON text, but can
    // reach the reader from code that builds JSON values.
    EXPECT_THROW(ShowCommand::fromJson(Json{{"action", "masterVolume"}, {"value", INFINITY}}), DecodeError);
    EXPECT_THROW(ShowCommand::fromJson(Json{{"action", "tbarMove"}, {"value", NAN}}), DecodeError);
    const auto stop = ShowCommand::fromJson(json::parse(R"({"action":"stopCue","cueID":null})"));
    EXPECT_EQ(stop.action, Action::stopCue);
    EXPECT_FALSE(stop.cueID);
}

TEST(ShowCommand, NaNValueIsNeverEqualAndNotFinite) {
    ShowCommand a(Action::masterVolume);
    a.value = std::nan("");
    // NaN differs from itself, so even the same object compares unequal.
    EXPECT_FALSE(a == a);
    EXPECT_FALSE(a.hasFiniteValues());
    a.value = INFINITY;
    EXPECT_FALSE(a.hasFiniteValues());
    a.value = 1.5;
    EXPECT_TRUE(a.hasFiniteValues());
    ShowCommand b(Action::masterVolume);
    EXPECT_NE(a, b);
    b.value = 1.5;
    EXPECT_EQ(a, b);
}
