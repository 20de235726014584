// The sync wire: kinds and the gate, frames and the reader's limits, strict codecs, the show's
// change-detection encoding.
#include "sync/SyncProtocol.h"

#include "model/ShowFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace zevor;
using namespace zevor::sync;

namespace {
// Fixes the sync wire format byte by byte and the encodings built on it. Literal frames test the
// length limits, a table of payloads tests what each decoder takes, and round trips show that
// encoding loses nothing. The last two tests cover the show text used to detect changes: showData
// is the reference, and ShowEncoder, which lives through a series of edits, must match it after
// every one.
QByteArray j(const char* text) { return QByteArray(text); }
}  // namespace

TEST(SyncProtocol, KindsAndTheGateBeforeAuthentication) {
    std::vector<int> named;
    std::vector<int> gated;
    // All 256 byte values are tried, so a kind added by mistake or let through the gate shows up
    // in the lists; 7 to 9, for example, must stay unnamed.
    for (int raw = 0; raw < 256; ++raw) {
        if (SyncProtocol::kind(uint8_t(raw))) named.push_back(raw);
        if (SyncProtocol::beforeAuthRaw(uint8_t(raw))) gated.push_back(raw);
    }
    EXPECT_EQ(named, (std::vector<int>{1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(gated, (std::vector<int>{1, 2, 3}));
}

TEST(SyncProtocol, FrameAndReaderLimits) {
    const QByteArray payload(13, 'x');
    const QByteArray f = SyncProtocol::frame(SyncKind::ping, payload);
    // The length is four bytes, big-endian, and counts the kind byte: 13 bytes of payload give 14
    // (0x0e), then kind 04. The whole frame is 4 + 14 = 18 bytes.
    EXPECT_EQ(f.left(5), QByteArray::fromHex("0000000e04"));
    EXPECT_EQ(f.size(), 18);

    // A pending connection's reader: 16,384 accepted, 16,385 refused; a 3-byte buffer yields nothing.
    devicelink::FrameReader pending(SyncProtocol::kPendingLimit);
    // The two pieces join to 00 00 40 00 01: length 0x4000 = 16,384, then kind 1. The length is
    // within the limit but the payload has not come, so next() gives nothing and all 5 bytes stay
    // buffered.
    pending.append(QByteArray::fromHex("000040"));
    EXPECT_FALSE(pending.next());
    pending.append(QByteArray::fromHex("0001"));
    EXPECT_FALSE(pending.next());
    EXPECT_EQ(pending.available(), 5);
    devicelink::FrameReader over(SyncProtocol::kPendingLimit);
    // 0x4001 = 16,385 is refused from the header alone, before any payload is waited for.
    over.append(QByteArray::fromHex("0000400101"));
    EXPECT_THROW(over.next(), devicelink::BadFrame);
    devicelink::FrameReader linked(SyncProtocol::kLinkedLimit);
    // A linked peer may send up to 0x04000000 = 67,108,864 bytes; one more throws.
    linked.append(QByteArray::fromHex("0400000001"));
    EXPECT_NO_THROW(linked.next());
    devicelink::FrameReader tooBig(SyncProtocol::kLinkedLimit);
    tooBig.append(QByteArray::fromHex("0400000101"));
    EXPECT_THROW(tooBig.next(), devicelink::BadFrame);
    // Two frames in one read, both in order; a length of 1 is an empty payload.
    devicelink::FrameReader two(SyncProtocol::kPendingLimit);
    two.append(SyncProtocol::frame(SyncKind::hello, "{}") + SyncProtocol::frame(SyncKind::pair, ""));
    auto a = two.next();
    auto b = two.next();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind, 1);
    EXPECT_EQ(b->kind, 3);
    EXPECT_TRUE(b->payload.isEmpty());
}

TEST(SyncProtocol, MessagesDecodeStrictly) {
    const QUuid cue = QUuid::fromString(QStringLiteral("0f8c5e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6"));
    // Each row: a payload and whether it decodes as its kind's message.
    struct Row {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        bool (*decodes)(QByteArrayView);
        const char* json;
        bool ok;
    };
    auto hello = [](QByteArrayView b) { return SyncHello::decode(b).has_value(); };
    auto ping = [](QByteArrayView b) { return SyncPing::decode(b).has_value(); };
    auto pong = [](QByteArrayView b) { return SyncPong::decode(b).has_value(); };
    auto report = [](QByteArrayView b) { return SyncReport::decode(b).has_value(); };
    auto command = [](QByteArrayView b) { return SyncCommandFrame::decode(b).has_value(); };
    auto show = [](QByteArrayView b) { return SyncShow::decode(b).has_value(); };
    auto denied = [](QByteArrayView b) { return SyncDenied::decode(b).has_value(); };
    // The rules behind the rows: unknown keys are ignored and optional keys may be absent, but a
    // required key that is missing, or a known key of the wrong type, fails the whole message. The
    // hello with version 7 still decodes, so comparing versions is not the decoder's work. Cue ids
    // are taken in either letter case, but not in the braces that QUuid itself would accept.
    const Row rows[] = {
        {"hello without role", hello, R"({"name":"Regia","version":1})", true},
        {"hello without version", hello, R"({"name":"Regia","role":"backup"})", false},
        {"hello, extra keys", hello, R"({"name":"R","version":7,"x":[1]})", true},
        {"hello, version as text", hello, R"({"name":"R","version":"1"})", false},
        {"ping", ping, R"({"sent":12.5})", true},
        {"ping without sent", ping, R"({})", false},
        {"pong missing principal", pong, R"({"sent":1})", false},
        {"report", report, R"({"cues":3,"missing":["a.mov"],"lagMs":1.5,"outputsOn":true})", true},
        {"report, missing not a list", report, R"({"cues":3,"missing":"a","lagMs":1,"outputsOn":true})", false},
        {"report without outputsOn", report, R"({"cues":3,"missing":[],"lagMs":1})", false},
        {"command", command, R"({"command":{"action":"go"},"time":3})", true},
        {"command, unknown action", command, R"({"command":{"action":"explode"},"time":3})", false},
        {"command without time", command, R"({"command":{"action":"go"}})", false},
        {"command, cue id lower case", command,
         R"({"command":{"action":"play","cueID":"0f8c5e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6"},"time":3})", true},
        {"command, cue id in braces", command,
         R"({"command":{"action":"play","cueID":"{0f8c5e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6}"},"time":3})", false},
        {"show, file only", show, R"({"file":{}})", true},
        {"show without file", show, R"({"standby":"0F8C5E4A-1B2C-4D5E-8F90-A1B2C3D4E5F6"})", false},
        {"show, file not an object", show, R"({"file":[]})", false},
        {"show, standby not a UUID", show, R"({"file":{},"standby":"nope"})", false},
        {"show, rights missing a key", show, R"({"file":{},"rights":{"show":true,"board":false,"master":false}})",
         false},
        {"denied", denied, R"({"message":"No"})", true},
        {"not JSON", denied, "{", false},
        {"empty payload", ping, "", false},
    };
    // The view's length comes from strlen, so the closing zero byte is not part of the payload and
    // the empty row really has length 0.
    for (const Row& r : rows) EXPECT_EQ(r.decodes(QByteArrayView(r.json, qsizetype(std::strlen(r.json)))), r.ok) << r.what;

    auto c = SyncCommandFrame::decode(
        j(R"({"command":{"action":"play","cueID":"0f8c5e4a-1b2c-4d5e-8f90-a1b2c3d4e5f6"},"time":3})"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->command.cueID, cue);
    // Written upper case, read back equal.
    const QByteArray written = c->encoded();
    EXPECT_TRUE(written.contains("0F8C5E4A-1B2C-4D5E-8F90-A1B2C3D4E5F6")) << written.toStdString();
    EXPECT_EQ(SyncCommandFrame::decode(written), c);

    SyncShow s;
    s.file = Json::object({{"name", "Prova"}});
    s.standby = cue;
    s.outputs = std::vector<QUuid>{cue};
    s.outputsOn = true;
    s.rights = OperatorRights{true, false, true, {3, 1}};
    EXPECT_EQ(SyncShow::decode(s.encoded()), s);
    const auto bare = SyncShow::decode(j(R"({"file":{"a":1}})"));
    ASSERT_TRUE(bare);
    // Absent keys stay unset rather than becoming false or an empty list, so a reader can tell
    // "not sent" from "off".
    EXPECT_FALSE(bare->standby || bare->outputs || bare->outputsOn || bare->rights);
}

TEST(SyncProtocol, NumbersThatAreNotFiniteLeaveThePayloadEmpty) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON has no way to write NaN or infinity, so the encoder gives an empty payload instead of a
    // message with a changed number. Callers have to treat an empty result as failure.
    EXPECT_TRUE(SyncPing{nan}.encoded().isEmpty());
    EXPECT_TRUE((SyncPong{1, std::numeric_limits<double>::infinity()}.encoded().isEmpty()));
    ShowCommand master(ShowCommand::Action::masterVolume);
    master.value = nan;
    EXPECT_TRUE((SyncCommandFrame{master, 1}.encoded().isEmpty()));
    SyncShow s;
    // The bad number sits inside the free-form file object, not in a field of the message, and
    // still empties the whole payload.
    s.file = Json::object({{"x", nan}});
    EXPECT_TRUE(s.encoded().isEmpty());
    EXPECT_FALSE(compactSorted(s.file));
    // A finite number does encode, so the empty results above come from the values and not from
    // the encoder as such.
    EXPECT_FALSE(SyncPing{1}.encoded().isEmpty());
}

TEST(SyncProtocol, ShowDataIsStableAndFollowsEveryChange) {
    ShowFile show;
    show.name = QStringLiteral("Prova");
    for (int i = 0; i < 3; ++i) {
        Cue c;
        c.number = QString::number(i + 1);
        show.cues.push_back(c);
    }
    std::map<QString, MIDITrigger> midi;
    // The keys are given out of order, to be sorted in the text.
    for (const char* key : {"cue.z.go", "board.1", "cue.a.stop"}) midi[QString::fromLatin1(key)] = MIDITrigger{};
    show.midiMappings = midi;
    const auto a = showData(show);
    // A show that went through JSON and back must give the same bytes; otherwise it would look
    // changed when nothing in it was.
    const auto b = showData(ShowFile::fromJson(show.toJson()));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    // No text in this show holds a line break or a colon and space, so either one could only come
    // from indented formatting.
    EXPECT_FALSE(a->contains('\n'));
    EXPECT_FALSE(a->contains(": "));
    // Keys sorted at every level: read back and written sorted, the same bytes.
    EXPECT_EQ(QByteArray::fromStdString(Json::parse(a->toStdString()).dump()), *a);
    EXPECT_TRUE(a->startsWith("{\"cues\":[{")) << a->left(40).toStdString();
    ShowFile changed = show;
    changed.cues[2].number = QStringLiteral("3b");
    // Editing one field of the last cue is enough to change the text.
    EXPECT_NE(showData(changed), a);
}

TEST(SyncProtocol, TheEncoderKeepingCueTextsGivesTheSameBytes) {
    ShowFile show;
    // Texts that look like the encoder's own mark.
    show.name = QStringLiteral("\"cues\":[] \\ \x01" "cues" "\x01");
    // The literal is split because a hex escape runs on through every hex digit after it: written
    // in one piece, the c of cues would be read as part of the escape.
    show.audioDeviceUID = QStringLiteral("\x01" "cues" "\x01");
    for (int i = 0; i < 5; ++i) {
        Cue c;
        c.number = QString::number(i + 1);
        c.name = QStringLiteral("\"cues\":\"\x01\"");
        show.cues.push_back(c);
    }
    // The two cues still differ in number ("4" and "5"), so a text kept by id alone would be
    // written for the wrong one.
    show.cues[4].id = show.cues[3].id;  // a damaged show: two cues with one id
    ShowEncoder encoder;
    auto same = [&](const char* step) {
        // Both sides fall back to "-", so a failure on one side only shows up as a difference.
        EXPECT_EQ(encoder.encode(show).value_or("-").toStdString(), showData(show).value_or("-").toStdString()) << step;
    };
    same("first");
    same("unchanged");
    // The cue keeps its id and place while its content changes, so a text kept from the step
    // before no longer fits.
    show.cues[2].preWait = 2.5;
    same("one cue changed");
    // Removing the first cue moves all the others up by one; texts kept by position would now
    // belong to their neighbours.
    show.cues.erase(show.cues.begin());
    same("one cue removed");
    Cue added;
    added.elements.push_back(Cue{});
    show.cues.insert(show.cues.begin() + 1, added);
    same("one cue added, with an element");
    show.cues.clear();
    same("no cues");
    // The cue returns with the id it had two steps earlier, but its nested element is then
    // altered, so the change must be noticed below the cue's own fields.
    show.cues.push_back(added);
    show.cues[0].elements[0].volume = std::numeric_limits<double>::quiet_NaN();
    // The show writer turns a NaN into 0, so both encode; the kept text follows the cue.
    same("an element's NaN");
}
