// The JSON records of the control-room tablet link: strict reading, exact writing.
#include "zided/ZidedMessages.h"

#include "model/Json.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::zided;

namespace {

// Both IDs hold hex letters written in lower case, so the tests can see that the records write
// them in upper case.
const QUuid kCue("{6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6}");
const QUuid kPrize("{0a0b0c0d-1111-4222-8333-444455556666}");

// A board with its required fields filled, while `revealing`, `revealingLabel` and the second
// box's label stay unset so that tests can check how absent values are written.
ZidedBoard sampleBoard() {
    ZidedBoard b;
    b.title = QStringLiteral("Pacchi è");
    b.onAir = true;
    b.reveal = true;
    b.assigned = true;
    b.columns = 3;
    // The second prize gets a fresh ID on each call, so two sample boards are not equal. Compare
    // against a kept copy, not against a second call.
    b.prizes = {{kPrize, "1 €", "#FF0000", false}, {QUuid::createUuid(), "Auto", "#00FF00", true}};
    b.boxes = {{1, true, QString("1 €")}, {2, false, std::nullopt}};
    b.canUndo = false;
    b.offerText = "Offerta";
    b.offerState = "pending";
    b.offerPendingColor = "#FFFF00";
    b.offerAcceptedColor = "#00FFFF";
    return b;
}

Json parsed(const QByteArray& bytes) { return json::parse(bytes.toStdString()); }

}  // namespace

// Each record is encoded, decoded and compared whole, so a field lost or changed on either side
// breaks the equality.
TEST(ZidedMessages, RecordsRoundTrip) {
    ZidedState board{"KIVO Zevor su regia", "Serata", ZidedRole::board(kCue), false, sampleBoard(), std::nullopt};
    // The sample leaves these two optional fields out; they are set here so the round trip covers
    // them as well.
    board.board->revealing = 2;
    board.board->revealingLabel = "Auto";
    EXPECT_EQ(ZidedState::decode(board.encoded()), board);
    ZidedState show{"d", "s", ZidedRole::show(), false, std::nullopt, ZidedShow{QString("1 Apertura"), {"2 Luci"}}};
    EXPECT_EQ(ZidedState::decode(show.encoded()), show);
    const ZidedCommand cmd{ZidedCommand::Action::boardPrize, std::nullopt, kPrize, std::nullopt};
    EXPECT_EQ(ZidedCommand::decode(cmd.encoded()), cmd);
    const ZidedHello hello{"iPad di Anna", "iPad13,1", 7};
    EXPECT_EQ(ZidedHello::decode(hello.encoded()), hello);
}

TEST(ZidedMessages, OptionalKeysAreLeftOutAndUUIDsWrittenUpperCase) {
    const ZidedState waiting{"d", "s", ZidedRole::waiting(), false, std::nullopt, std::nullopt};
    const Json w = parsed(waiting.encoded());
    // The exact count matters as much as the names below: a `board` or `show` written as null
    // would make it five or six.
    EXPECT_EQ(w.size(), 4u);
    for (const char* key : {"dorbel", "showName", "role", "missing"}) EXPECT_TRUE(w.contains(key)) << key;
    // Comparing the whole text also proves that a role without a cue writes no `cueID` key.
    EXPECT_EQ(w["role"].dump(), R"({"kind":"waiting"})");

    const Json b = parsed(ZidedState{"d", "s", ZidedRole::board(kCue), false, sampleBoard(), std::nullopt}.encoded());
    EXPECT_FALSE(b["board"].contains("revealing"));
    EXPECT_FALSE(b["board"].contains("revealingLabel"));
    EXPECT_FALSE(b["board"]["boxes"][1].contains("label"));
    EXPECT_EQ(b["role"]["cueID"], "6F1E0C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6");
    EXPECT_EQ(b["board"]["prizes"][0]["id"], "0A0B0C0D-1111-4222-8333-444455556666");
    // The fields are action, number, prize and text; the two empty ones leave no trace in the
    // text.
    EXPECT_EQ(parsed(ZidedCommand{ZidedCommand::Action::boardBox, 4, std::nullopt, std::nullopt}.encoded()).dump(),
              R"({"action":"boardBox","number":4})");
}

// The tables check only whether a text decodes, not the values read from it.
TEST(ZidedMessages, StrictReadingTable) {
    struct Case {
        const char* json;
        bool decodes;
    };
    // Only `kind` is required, and it is case-sensitive. A null `cueID` counts as absent and
    // unknown keys are ignored, but a `cueID` that is present must be a dashed UUID without
    // braces, so the same digits without dashes fail the whole role.
    const Case roles[] = {
        {R"({"kind":"board"})", true},
        {R"({"kind":"board","cueID":"6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6"})", true},
        {R"({"kind":"show","cueID":null,"extra":[1]})", true},
        {R"({"kind":"Board"})", false},
        {R"({"kind":null})", false},
        {R"({})", false},
        {R"({"kind":"board","cueID":"6f1e0c4a1b2c4d3e8f90a1b2c3d4e5f6"})", false},
        {R"({"kind":"board","cueID":"{6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6}"})", false},
        {R"({"kind":"board","cueID":7})", false},
        {R"([])", false},
        {R"(not json)", false},
    };
    for (const auto& c : roles) EXPECT_EQ(ZidedRole::decode(c.json).has_value(), c.decodes) << c.json;

    // The action alone is enough, even for boardBox without its number: what an action needs is
    // not judged while decoding. Values of the wrong type are refused, not converted, so neither
    // 1.5 nor "3" passes as a number.
    const Case commands[] = {
        {R"({"action":"boardBox"})", true},
        {R"({"action":"boardBox","number":3,"prizeID":null,"text":null})", true},
        {R"({"action":"previous"})", true},
        {R"({"action":"boardbox"})", false},
        {R"({"action":"open"})", false},
        {R"({"action":"boardBox","number":1.5})", false},
        {R"({"action":"boardBox","number":"3"})", false},
        {R"({"action":"boardOfferText","text":5})", false},
        {R"({"number":3})", false},
    };
    for (const auto& c : commands) EXPECT_EQ(ZidedCommand::decode(c.json).has_value(), c.decodes) << c.json;

    // All three keys are required, and a null model fails just like a missing one.
    const Case hellos[] = {
        {R"({"device":"iPad","model":"iPad8,1","version":3})", true},
        {R"({"device":"iPad","model":"iPad8,1","version":3.5})", false},
        {R"({"device":"iPad","model":null,"version":3})", false},
        {R"({"device":"iPad","version":3})", false},
        {R"({"device":true,"model":"m","version":3})", false},
    };
    for (const auto& c : hellos) EXPECT_EQ(ZidedHello::decode(c.json).has_value(), c.decodes) << c.json;

    // `missing` must be present even when nothing is missing, while `board` and `show` may be
    // absent or null. A fault deep inside fails the whole state: the number in `onAir`, where text
    // is expected, is enough.
    const Case states[] = {
        {R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"missing":false})", true},
        {R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"missing":false,"board":null,"show":null})", true},
        {R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"}})", false},
        {R"({"dorbel":"d","showName":"s","role":{"kind":"wait"},"missing":false})", false},
        {R"({"dorbel":"d","showName":"s","role":{"kind":"show"},"missing":false,"show":{"onAir":[1]}})", false},
        {R"({"dorbel":"d","showName":"s","role":{"kind":"show"},"missing":false,"show":{"standby":null,"onAir":[]}})",
         true},
    };
    for (const auto& c : states) EXPECT_EQ(ZidedState::decode(c.json).has_value(), c.decodes) << c.json;
}

TEST(ZidedMessages, BoardFailsWithoutAnyRequiredKey) {
    const Json full = parsed(sampleBoard().encoded());
    ASSERT_TRUE(ZidedBoard::decode(sampleBoard().encoded()));
    for (const auto& [key, value] : full.items()) {
        // Both variants start from a fresh copy of the full record, so one key at a time is
        // damaged and a failure points to that key. Setting a required key to null must fail like
        // erasing it.
        Json missing = full;
        missing.erase(key);
        Json null = full;
        null[key] = nullptr;
        const bool optional = key == "revealing" || key == "revealingLabel";
        EXPECT_EQ(ZidedBoard::decode(QByteArray::fromStdString(missing.dump())).has_value(), optional) << key;
        EXPECT_EQ(ZidedBoard::decode(QByteArray::fromStdString(null.dump())).has_value(), optional) << key;
    }
    // The requirement reaches into the lists: one prize without `eliminated` makes the whole board
    // unreadable.
    Json prize = full;
    prize["prizes"][0].erase("eliminated");
    EXPECT_FALSE(ZidedBoard::decode(QByteArray::fromStdString(prize.dump())));
    Json columns = full;
    columns["columns"] = 0;  // read as given, never clamped
    EXPECT_EQ(ZidedBoard::decode(QByteArray::fromStdString(columns.dump()))->columns, 0);
}

TEST(ZidedMessages, EqualityTakesEveryField) {
    const ZidedState a{"d", "s", ZidedRole::board(kCue), false, sampleBoard(), std::nullopt};
    ZidedState b = a;
    EXPECT_EQ(a, b);
    // The change sits two levels down, in a prize of the board, so the comparison has to go
    // through the nested records. The sample has this prize eliminated, so false is a real change.
    b.board->prizes[1].eliminated = false;
    EXPECT_NE(a, b);
    EXPECT_NE(ZidedRole::board(kCue), (ZidedRole{ZidedRole::Kind::board, std::nullopt}));
    // Equal roles must hash alike for use as hash keys. The inequality below is not a general rule
    // of hashing; it checks that the cue takes part in the hash.
    EXPECT_EQ(qHash(ZidedRole::show()), qHash(ZidedRole{ZidedRole::Kind::show, std::nullopt}));
    EXPECT_NE(qHash(ZidedRole::board(kCue)), qHash(ZidedRole{ZidedRole::Kind::board, std::nullopt}));
}

// The state is written straight to text: the bytes must be those of the tree's compact form.
TEST(ZidedMessages, StateTextIsTheTreesCompactForm) {
    // Covers the ways a character can be written: quote and backslash, a slash, control characters
    // with a short escape, 0x01 and 0x1f that have none, 0x7f which JSON allows unescaped, and
    // letters beyond ASCII. The emoji is a surrogate pair in QString but four bytes in UTF-8.
    const QString tricky = QStringLiteral("a\"b\\c/\b\f\n\r\t\x01\x1f\x7f è € 🎉");
    ZidedState waiting{"d", "s", ZidedRole::waiting(), false, std::nullopt, std::nullopt};
    ZidedState board{tricky, tricky, ZidedRole::board(kCue), true, sampleBoard(), std::nullopt};
    board.board->revealing = -7;
    board.board->revealingLabel = tricky;
    board.board->prizes[0].label = tricky;
    board.board->boxes.push_back({INT64_MAX, true, tricky});
    ZidedBoard empty;
    // The lowest value is the hard one for a number writer: its magnitude, 9223372036854775808, is
    // one above INT64_MAX, so negating it first would overflow.
    empty.columns = INT64_MIN;
    ZidedState emptyBoard{"", "", ZidedRole::board(kCue), false, empty, std::nullopt};
    ZidedState show{"d", "s", ZidedRole::show(), false, std::nullopt, ZidedShow{tricky, {tricky, "", "2"}}};
    ZidedState showNoStandby{"d", "s", ZidedRole::show(), false, std::nullopt, ZidedShow{std::nullopt, {}}};
    // Encoding and toJson() are two separate paths that must change together. A field added to
    // only one of them shows up here if one of these five states writes it.
    for (const ZidedState& s : {waiting, board, emptyBoard, show, showNoStandby})
        EXPECT_EQ(s.encoded().toStdString(), json::dumpCompact(s.toJson()));
}
