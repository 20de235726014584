// The state's own reader against the strict reading through the general JSON tree: on every text
// both accept the same record or both refuse it.
#include "zided/ZidedMessages.h"

#include "model/Json.h"

#include <gtest/gtest.h>

#include <string>

using namespace zevor;
using namespace zevor::zided;

namespace {

// Checks the state's direct reader, ZidedState::decode, against a reference that parses the whole
// text into a tree and converts that. Any failure on the reference side becomes an empty optional,
// so the table test can compare records and refusals with one equality. The small builders put a
// fragment inside an otherwise complete text, so a case differs from a plain state only where it
// means to. The second test needs no reference: it encodes states built in code and expects decode
// to return them unchanged.
std::optional<ZidedState> throughTree(const std::string& text) {
    try {
        // The tree is built completely before any field is looked at, so a fault late in the text
        // refuses it even when the fields before it would make a complete record.
        return ZidedState::fromJson(json::parse(text), "", 0);
    } catch (const DecodeError&) {
        // Both handlers give the same empty result because the comparison is about whether a text
        // is refused, not why. An exception of another type is not caught here and fails the test.
        return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// The outer object is left open on purpose: a case must add "}" itself, go through withExtra, or
// stay unclosed to be a broken text.
const char* const kHead = R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"missing":false)";

// A state with a board whose one box is `box` (its keys and values as text).
std::string withBox(const std::string& box) {
    // The fragment lands between "[{" and "}]", so it may also close the box and go on. The last
    // case of the table does this: it ends box 1, gives "prizes" and "boxes" a second time inside
    // the board, and leaves box 2 open for the closing text here.
    return std::string(R"({"dorbel":"d","showName":"s","role":{"kind":"board"},"missing":false,"board":{)"
                       R"("title":"t","onAir":false,"reveal":true,"assigned":true,"columns":4,)"
                       R"("prizes":[{"id":"0A0B0C0D-1111-4222-8333-444455556666","label":"1 €","color":"#F00","eliminated":false}],)"
                       R"("boxes":[{)") +
           box +
           R"(}],"canUndo":false,"offerText":"o","offerState":"pending","offerPendingColor":"#FF0","offerAcceptedColor":"#0F0"}})";
}

// The extra keys come after the four of kHead, so repeating one of those here makes the later
// value the second occurrence. With "x":1 the text ends in "missing":false,"x":1}.
std::string withExtra(const std::string& extra) { return std::string(kHead) + "," + extra + "}"; }

}  // namespace

// No case carries an expected outcome: the tree's answer is the expectation. A new case therefore
// needs only its text, but it proves agreement between the two readers, not that their shared
// answer is the wanted one.
TEST(ZidedStateRead, AgreesWithTheTreeOnEveryText) {
    // 20000 nested arrays, 40000 characters in all. The table also uses the first 30000, which
    // hold every opening bracket but only 10000 closing ones, so that text ends 10000 levels deep.
    // A reader that calls itself once per level would use stack in proportion to this.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    const std::string cases[] = {
        // Whole texts.
        std::string(kHead) + "}",
        "\xEF\xBB\xBF" + std::string(kHead) + "}",
        "\xEF\xBB" + std::string(kHead) + "}",
        " \t\r\n" + std::string(kHead) + "} \n",
        std::string(kHead) + "}x",
        std::string(kHead) + "} " + std::string(1, '\0') + "x",
        std::string(kHead) + std::string(1, '\0') + "}",
        withExtra("\"x\":\"a" + std::string(1, '\0') + "\""),
        std::string(kHead) + "}{}",
        std::string(kHead) + "",
        std::string(kHead) + ",}",
        "",
        "   ",
        "null",
        "[]",
        "5",
        "/* */" + std::string(kHead) + "}",
        // Keys given twice: the last one counts, whole.
        R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"missing":"no","missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"missing":false,"missing":1})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"wait"},"role":{"kind":"show"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"show"},"role":{"cueID":null},"missing":false})",
        withExtra(R"("show":{"onAir":[1]},"show":{"onAir":["a"]})"),
        withExtra(R"("show":{"onAir":["a"],"standby":"b"},"show":null)"),
        withExtra(R"("show":{"onAir":["a"],"standby":"b","standby":null})"),
        withBox(R"("number":1,"opened":true,"label":"x","label":null)"),
        withBox(R"("number":1,"opened":true,"label":null,"label":"x")"),
        withBox(R"("number":1,"opened":true,"number":"1")"),
        // Escapes, in keys and in values.
        R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"\u006dissing":false})",
        withExtra(R"("show":{"onAir":["\u00e8\ud83d\ude00\n\"\\\/\b\f\r\t\u0000"]})"),
        withExtra(R"("show":{"onAir":["\ud83d"]})"),
        withExtra(R"("show":{"onAir":["\ud83d\u0041"]})"),
        withExtra(R"("show":{"onAir":["\ude00"]})"),
        withExtra(R"("show":{"onAir":["\x"]})"),
        withExtra(R"("show":{"onAir":["\u12"]})"),
        withExtra(R"("show":{"onAir":["\u12G4"]})"),
        withExtra("\"show\":{\"onAir\":[\"a\tb\"]}"),
        R"({"dorbel":"d","showName":"s","role":{"kind":"waiting\u0000"},"missing":false})",
        // UTF-8: well formed only.
        withExtra("\"show\":{\"onAir\":[\"\xC3\xA8\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"]}"),
        withExtra("\"show\":{\"onAir\":[\"\xC0\x80\"]}"),
        withExtra("\"show\":{\"onAir\":[\"\xE0\x80\xAF\"]}"),
        withExtra("\"show\":{\"onAir\":[\"\xED\xA0\x80\"]}"),
        withExtra("\"show\":{\"onAir\":[\"\xF4\x90\x80\x80\"]}"),
        withExtra("\"show\":{\"onAir\":[\"\xF5\x80\x80\x80\"]}"),
        withExtra("\"show\":{\"onAir\":[\"\xE2\x82\"]}"),
        withExtra("\"\xFF\":1"),
        // Numbers.
        withBox(R"("number":1.0,"opened":true)"),
        withBox(R"("number":1e2,"opened":true)"),
        withBox(R"("number":1E+2,"opened":true)"),
        withBox(R"("number":1.5,"opened":true)"),
        withBox(R"("number":-0,"opened":true)"),
        withBox(R"("number":-0.0,"opened":true)"),
        withBox(R"("number":9007199254740993,"opened":true)"),
        withBox(R"("number":9.1e15,"opened":true)"),
        withBox(R"("number":1e-400,"opened":true)"),
        withBox(R"("number":5e-324,"opened":true)"),
        withBox(R"("number":9223372036854775807,"opened":true)"),
        withBox(R"("number":9223372036854775808,"opened":true)"),
        withBox(R"("number":18446744073709551616,"opened":true)"),
        withBox(R"("number":-9223372036854775808,"opened":true)"),
        withBox(R"("number":-9223372036854775809,"opened":true)"),
        withBox(R"("number":01,"opened":true)"),
        withBox(R"("number":-,"opened":true)"),
        withBox(R"("number":1.,"opened":true)"),
        withBox(R"("number":.5,"opened":true)"),
        withBox(R"("number":+1,"opened":true)"),
        withBox(R"("number":1e,"opened":true)"),
        withBox(R"("number":true,"opened":1)"),
        withExtra(R"("x":1e999)"),
        withExtra(R"("x":-1e999)"),
        withExtra(R"("x":)" + std::string(400, '7')),
        withExtra(R"("x":)" + std::string(300, '7')),
        // Unknown keys of any depth are passed over; broken ones are not JSON.
        withExtra(R"("x":)" + deep),
        withExtra(R"("x":)" + deep.substr(0, 30000)),
        withExtra(R"("x":{"a":[1,{"b":null}],"c":"\u00e8"},"y":[])"),
        withExtra(R"("x":{"a" 1})"),
        withExtra(R"("x":[1,])"),
        withExtra(R"("x":tru)"),
        withExtra(R"("x":nul)"),
        // Types, nulls, records.
        R"({"dorbel":"d","showName":"s","role":{"kind":"waiting"},"missing":null})",
        R"({"dorbel":"d","showName":null,"role":{"kind":"waiting"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":"waiting","missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"Board"},"missing":false})",
        withExtra(R"("board":null,"show":null)"),
        withExtra(R"("board":[],"show":null)"),
        withExtra(R"("show":{"onAir":null})"),
        withExtra(R"("show":{"onAir":["a",null]})"),
        withExtra(R"("show":{"onAir":[],"standby":7})"),
        withBox(R"("number":1,"opened":true,"label":5)"),
        withBox(R"("number":1)"),
        withBox(R"("number":1,"opened":true,"extra":{"deep":[[[]]]})"),
        // Identifiers: the canonical form in either case.
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"6F1E0C4A-1B2C-4D3E-8F90-A1B2C3D4E5F6"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"{6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f6}"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"6f1e0c4a1b2c4d3e8f90a1b2c3d4e5f6"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5fg"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"00000000-0000-0000-0000-000000000000"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":"6f1e0c4a-1b2c-4d3e-8f90-a1b2c3d4e5f\u0036"},"missing":false})",
        R"({"dorbel":"d","showName":"s","role":{"kind":"board","cueID":7},"missing":false})",
        withBox(R"("number":1,"opened":true}],"prizes":[{"id":"0a0b0c0d-1111-4222-8333-444455556666","label":"x","color":"c","eliminated":true},null],"boxes":[{"number":2,"opened":false)"),
    };
    // Counts the texts the tree accepts. Without it the loop would also pass if both readers
    // refused everything, since two empty results are equal.
    int accepted = 0;
    for (const std::string& text : cases) {
        const auto tree = throughTree(text);
        // The conversion goes by the string's length, so bytes after an embedded NUL still reach
        // decode. Two empty optionals compare equal, and one empty against one filled does not.
        // The message is cut to 300 bytes because the nested cases run to tens of thousands.
        EXPECT_EQ(ZidedState::decode(QByteArray::fromStdString(text)), tree) << text.substr(0, 300);
        // has_value() adds 0 or 1.
        accepted += tree.has_value();
    }
    // Both outcomes are in the table.
    EXPECT_GT(accepted, 10);
}

// Equality covers the whole record, so a field that is written but not read back, or the reverse,
// shows up here once it holds something other than its default.
TEST(ZidedStateRead, ReadsBackWhatIsWritten) {
    ZidedBoard b;
    // Quotes, a backslash, a newline and the control character U+0001 cannot stand unescaped in a
    // JSON string, so the writer has to escape each and the reader has to undo it.
    b.title = QStringLiteral("Pacchi \"è\" \\ \n\x01");
    // A negative count must come back as it is: reading does not clamp or refuse it.
    b.columns = -3;
    // The boxes below are numbered 1 to 5, so 7 names none of them, and the state must still be
    // read.
    b.revealing = 7;
    // The emoji lies outside the basic plane: two UTF-16 units in the QString, four bytes in
    // UTF-8.
    b.revealingLabel = QStringLiteral("Auto 🚗");
    for (int i = 0; i < 5; ++i) {
        b.prizes.push_back({QUuid::createUuid(), QStringLiteral("Premio %1 €").arg(i), QStringLiteral("#FFAA00"), i % 2 == 0});
        // Boxes 1, 3 and 5 are opened with a label, 2 and 4 are closed without one, so both a
        // present and an absent label make the trip.
        b.boxes.push_back({i + 1, i % 2 == 0, i % 2 == 0 ? std::optional(QStringLiteral("x")) : std::nullopt});
    }
    const ZidedState board{"KIVO Zevor su regia", "Serata", ZidedRole::board(QUuid::createUuid()), true, b, std::nullopt};
    // An empty result from decode is not equal to a state, so a refusal fails here too.
    EXPECT_EQ(ZidedState::decode(board.encoded()), board);
    // The counterpart of the state above: the show is present, the board is absent and the flag is
    // false. The empty string in the list must survive as an entry of its own.
    const ZidedState show{"d", "s", ZidedRole::show(), false, std::nullopt, ZidedShow{QString("1 Apertura"), {"2 Luci", ""}}};
    EXPECT_EQ(ZidedState::decode(show.encoded()), show);
}
