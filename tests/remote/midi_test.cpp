/*
 * Checks the MIDI path from raw bytes to events and from triggers back to bytes. A parser turns
 * bytes into events and keeps its state between calls; further tests cover the text of an event,
 * show-control commands inside SysEx, and the hand-off of timecode to a sink. The input and output
 * classes mostly run on fake ports and a virtual clock, so a test sets port names, plays bytes or
 * advances time, then lets the Qt event loop run before it looks at what arrived. Port names and
 * status texts are compared with their Italian wording.
 */
#include "remote/MidiInput.h"
#include "remote/MidiParser.h"

#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace zevor {
namespace {

using E = MIDIEvent;
using Bytes = std::vector<uint8_t>;

// A status byte holds the kind in its high half and a zero-based channel in its low half: 0x83
// 0x40 0x7f is a note off on channel 3 for note 64. Data bytes without a status reuse the last
// channel status, so 0x3e 0x64 after a complete note on gives a second note. A clock byte may fall
// inside a message without breaking it, a new status discards an unfinished SysEx, and 0xf1 or
// 0xf2 leave no status for later data to reuse.
TEST(MidiBytes, ParseAsTheyShould) {
    struct Case {
        const char* what;
        Bytes in;
        std::vector<MIDIEvent> out;
    } cases[] = {
        {"running status", {0x90, 0x3c, 0x64, 0x3e, 0x64}, {{E::NoteOn{0, 60, 100}}, {E::NoteOn{0, 62, 100}}}},
        {"velocity 0 is note off", {0x90, 0x3c, 0x00}, {{E::NoteOff{0, 60}}}},
        {"clock inside a message", {0x90, 0x3c, 0xf8, 0x64}, {{E::NoteOn{0, 60, 100}}}},
        {"note off drops release velocity", {0x83, 0x40, 0x7f}, {{E::NoteOff{3, 64}}}},
        {"program change, running", {0xc5, 0x07, 0x08}, {{E::ProgramChange{5, 7}}, {E::ProgramChange{5, 8}}}},
        {"control change", {0xb1, 0x07, 0x7f}, {{E::ControlChange{1, 7, 127}}}},
        {"pitch bend and pressure give nothing", {0xe0, 0x00, 0x40, 0x00, 0x40, 0xd0, 0x10, 0xa0, 1, 2}, {}},
        {"quarter frame once", {0xf1, 0x25, 0x26}, {{E::QuarterFrame{0x25}}}},
        {"song position data ignored", {0xf2, 0x01, 0x02, 0x03}, {}},
        {"data without status", {0x10, 0x20}, {}},
        {"msc go", {0xf0, 0x7f, 0x7f, 0x02, 0x01, 0x01, 0x31, 0xf7}, {{E::SysEx{{0xf0, 0x7f, 0x7f, 0x02, 0x01, 0x01, 0x31, 0xf7}}}}},
        {"unfinished sysex then note", {0xf0, 0x01, 0x02, 0x90, 0x3c, 0x64}, {{E::NoteOn{0, 60, 100}}}},
        {"sysex keeps running status", {0x90, 0x3c, 0x64, 0xf0, 0x01, 0xf7, 0x3e, 0x64},
         {{E::NoteOn{0, 60, 100}}, {E::SysEx{{0xf0, 0x01, 0xf7}}}, {E::NoteOn{0, 62, 100}}}},
        {"stray F7", {0xf7}, {}},
    };
    for (const auto& c : cases) {
        // A new parser for each row, because a status left over from one row could turn stray data
        // bytes in the next into events.
        MIDIByteParser p;
        EXPECT_EQ(p.feed(c.in), c.out) << c.what;
    }
}

// The parser has to hold a partial message between calls: 0x90, 0x3c and 0x64 fed one at a time
// give a single note, and only on the third call. A SysEx split in two comes back as one, with its
// F0 and F7 included.
TEST(MidiBytes, MessagesSplitAcrossPacketsJoin) {
    MIDIByteParser p;
    EXPECT_TRUE(p.feed(Bytes{0x90}).empty());
    EXPECT_TRUE(p.feed(Bytes{0x3c}).empty());
    EXPECT_EQ(p.feed(Bytes{0x64}), (std::vector<MIDIEvent>{{E::NoteOn{0, 60, 100}}}));
    EXPECT_TRUE(p.feed(Bytes{0xf0, 0x7f}).empty());
    EXPECT_EQ(p.feed(Bytes{0x01, 0xf7}), (std::vector<MIDIEvent>{{E::SysEx{{0xf0, 0x7f, 0x01, 0xf7}}}}));
}

TEST(MidiBytes, SystemExclusiveCollectionIsCapped) {
    MIDIByteParser p;
    Bytes huge{0xf0};
    // 1,048,576 data bytes overrun the cap, and the expected result is no event at all rather than
    // a shortened one.
    huge.insert(huge.end(), 1 << 20, 0x11);
    huge.push_back(0xf7);
    EXPECT_TRUE(p.feed(huge).empty());
    // The parser is usable at once afterwards.
    Bytes fits{0xf0};
    // The cap counts the F0 and F7 as well, so kMaxSysEx - 2 data bytes make a message of exactly
    // the largest size that is still accepted.
    fits.insert(fits.end(), MIDIByteParser::kMaxSysEx - 2, 0x22);
    fits.push_back(0xf7);
    const auto out = p.feed(fits);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::get<E::SysEx>(out[0].value).bytes.size(), MIDIByteParser::kMaxSysEx);
    EXPECT_EQ(p.feed(Bytes{0x90, 0x3c, 0x64}).size(), 1u);
}

// Channels and programs are stored from zero and shown from one, so program 0 on channel 0 reads
// "Program 1 · ch 1". Controller numbers are shown as stored, a quarter frame in hex, and note 60
// is C4.
TEST(MidiEvent, Descriptions) {
    // Twenty bytes with the framing. The description stops after sixteen, F0 up to 0F, and adds no
    // sign that it was cut.
    Bytes twenty{0xf0};
    for (uint8_t i = 1; i <= 18; ++i) twenty.push_back(i);
    twenty.push_back(0xf7);
    struct Case {
        MIDIEvent e;
        const char* text;
    } cases[] = {
        {{E::NoteOn{0, 60, 100}}, "Note On C4 vel 100 · ch 1"},
        {{E::NoteOff{15, 61}}, "Note Off C#4 · ch 16"},
        {{E::ControlChange{1, 7, 127}}, "CC 7 = 127 · ch 2"},
        {{E::ProgramChange{0, 0}}, "Program 1 · ch 1"},
        {{E::QuarterFrame{0x25}}, "MTC quarter frame 25"},
        {{E::SysEx{twenty}}, "SysEx F0 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.e.description(), QString::fromUtf8(c.text));
}

// A command needs F0 7F, a device, 02, a format byte, a command byte and a closing F7; rows
// lacking one of these give nothing. The cue text ends at the first zero byte, so "1.5", 0, "1"
// yields 1.5, and spaces around it are trimmed.
TEST(MidiShowControl, ReadsCommandsOutOfSystemExclusive) {
    struct Case {
        Bytes in;
        // Two levels of optional: an empty one here means the bytes are no command, while an empty
        // cue inside a command means it names no cue.
        std::optional<MSCCommand> out;
    } cases[] = {
        {{0xf0, 0x7f, 0x7f, 0x02, 0x01, 0x01, 0x31, 0xf7}, MSCCommand{0x7f, 0x01, QStringLiteral("1")}},
        {{0xf0, 0x7f, 0x01, 0x02, 0x01, 0x0a, 0xf7}, MSCCommand{0x01, 0x0a, std::nullopt}},
        {{0xf0, 0x7f, 0x01, 0x02, 0x01, 0x01, 0x31, 0x2e, 0x35, 0x00, 0x31, 0xf7}, MSCCommand{0x01, 0x01, QStringLiteral("1.5")}},
        {{0xf0, 0x7f, 0x01, 0x02, 0x01, 0x02, 0x20, 0x20, 0x31, 0x32, 0x20, 0xf7}, MSCCommand{0x01, 0x02, QStringLiteral("12")}},
        {{0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7}, std::nullopt},
        {{0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x01, 0xf7}, std::nullopt},
        {{0xf0, 0x7f, 0x7f, 0x02, 0x01, 0xf7}, std::nullopt},
        {{0xf0, 0x7f, 0x7f, 0x02, 0x01, 0x01, 0x31}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MSCCommand::fromSysEx(c.in), c.out);
    EXPECT_EQ((MSCCommand{1, 0x08, {}}.name()), QStringLiteral("ALL_OFF"));
    // A command code without a name of its own falls back to "comando" and its two hex digits.
    EXPECT_EQ((MSCCommand{1, 0x1b, {}}.name()), QStringLiteral("comando 1B"));
    // 127 is a wildcard on both sides: a receiver set to 127 accepts a command for device 5, and a
    // command sent to 127 reaches device 3. Otherwise the two numbers must match.
    EXPECT_TRUE((MSCCommand{5, 1, {}}.addresses(127)));
    EXPECT_TRUE((MSCCommand{5, 1, {}}.addresses(5)));
    EXPECT_FALSE((MSCCommand{5, 1, {}}.addresses(3)));
    EXPECT_TRUE((MSCCommand{127, 1, {}}.addresses(3)));
}

// The result says whether the event was timecode, which tells the caller apart what to treat as an
// ordinary event. Show control is SysEx too, but its 02 in the fourth byte keeps it away from the
// sink.
TEST(MidiTimecode, QuarterAndFullFramesGoToTheSinkOnly) {
    struct Sink final : MidiTimecodeSink {
        std::vector<std::string> got;
        void quarterFrame(uint8_t d) override { got.push_back("qf " + std::to_string(d)); }
        // Index 5 is the byte after the two 01s, 0x21 in the message below, so "full 33" shows
        // that the sink gets the message from its F0 on.
        void systemExclusive(std::span<const uint8_t> b) override { got.push_back("full " + std::to_string(b[5])); }
    } sink;
    EXPECT_TRUE(routeTimecode({E::QuarterFrame{0x25}}, &sink));
    EXPECT_TRUE(routeTimecode({E::SysEx{{0xf0, 0x7f, 0x7f, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xf7}}}, &sink));
    EXPECT_FALSE(routeTimecode({E::SysEx{{0xf0, 0x7f, 0x7f, 0x02, 0x01, 0x01, 0x31, 0xf7}}}, &sink));
    EXPECT_FALSE(routeTimecode({E::NoteOn{0, 1, 2}}, &sink));
    // Without a sink the event still counts as timecode; a null pointer is accepted.
    EXPECT_TRUE(routeTimecode({E::QuarterFrame{1}}, nullptr));
    EXPECT_EQ(sink.got, (std::vector<std::string>{"qf 37", "full 33"}));
}

struct InputRig {
    FakeMidiPorts ports;
    VirtualTime time;
    // Built from ports and time, so it must be declared after them: members are constructed in
    // order and destroyed in reverse.
    MIDIInput input{ports, time};
    std::vector<std::pair<QString, QString>> events;  // description, source
    std::vector<QStringList> sourceLists;
    // Owner of both connections. Being last, it is destroyed first, which cuts the lambdas off
    // before the vectors they fill are gone.
    QObject context;

    InputRig() {
        QObject::connect(&input, &MIDIInput::eventReceived, &context,
                         [this](const MIDIEvent& e, const QString& s) { events.emplace_back(e.description(), s); });
        QObject::connect(&input, &MIDIInput::sourcesChanged, &context, [this](const QStringList& l) { sourceLists.push_back(l); });
    }
};

TEST(MidiInput, ConnectsEverySourceButOursAndTheFeedbackEcho) {
    InputRig r;
    // Five sources, of which three are to be connected. The trailing numbers such as "14:0" are
    // dropped from the shown names, and the nameless source is called after its place in this
    // list, hence "Sorgente 2".
    r.ports.sourceNames = {"Midi Through:Midi Through Port-0 14:0", "", "KIVO Zevor:KIVO Zevor In 130:0",
                           "nanoKONTROL2:nanoKONTROL2 MIDI 1 24:0", "Console 28:0"};
    // Given by the shown name, without "28:0", and before start, so that the first connection
    // round already leaves Console out.
    r.input.setFeedbackDestination(QStringLiteral("Console"));
    ASSERT_EQ(r.input.start(), std::nullopt);
    QCoreApplication::processEvents();
    const QStringList want{"Midi Through:Midi Through Port-0", "Sorgente 2", "nanoKONTROL2:nanoKONTROL2 MIDI 1"};
    ASSERT_EQ(r.sourceLists.size(), 1u);
    EXPECT_EQ(r.sourceLists[0], want);
    EXPECT_EQ(r.ports.connections(), 3);

    r.ports.play("nanoKONTROL2:nanoKONTROL2 MIDI 1 24:0", {0xb0, 0x07});
    r.ports.play("", {0x90, 0x3c, 0x64});
    r.ports.play("nanoKONTROL2:nanoKONTROL2 MIDI 1 24:0", {0x40});  // completes the CC: parsers are per source
    r.ports.play("Console 28:0", {0x90, 0x3c, 0x64});
    QCoreApplication::processEvents();
    // The note comes first although the control change began earlier, since an event exists only
    // once its last byte is in.
    const std::vector<std::pair<QString, QString>> events{{"Note On C4 vel 100 · ch 1", "Sorgente 2"},
                                                          {"CC 7 = 64 · ch 1", "nanoKONTROL2:nanoKONTROL2 MIDI 1"}};
    EXPECT_EQ(r.events, events);
}

TEST(MidiInput, FollowsSourcesThatComeAndGo) {
    InputRig r;
    r.ports.sourceNames = {"A 20:0"};
    ASSERT_EQ(r.input.start(), std::nullopt);
    r.ports.play("A 20:0", {0x90, 0x3c});  // half a message, finished after the reconnection
    r.ports.sourceNames = {"A 20:0", "B 21:0"};
    // One poll interval of virtual time makes the input read the port names again and find B.
    r.time.advance(MIDIInput::kPollSeconds);
    QCoreApplication::processEvents();
    ASSERT_EQ(r.sourceLists.size(), 2u);
    EXPECT_EQ(r.sourceLists[1], (QStringList{"A", "B"}));
    EXPECT_EQ(r.ports.connections(), 2);
    // This byte completes the note begun before B appeared, so a rescan must keep the parser state
    // of a source that stays.
    r.ports.play("A 20:0", {0x64});
    r.ports.sourceNames = {"B 21:0"};
    r.time.advance(MIDIInput::kPollSeconds);
    QCoreApplication::processEvents();
    EXPECT_EQ(r.sourceLists.back(), (QStringList{"B"}));
    EXPECT_EQ(r.ports.connections(), 1);
    r.ports.play("A 20:0", {0x90, 0x3c, 0x64});  // gone: nothing arrives
    QCoreApplication::processEvents();
    EXPECT_EQ(r.events, (std::vector<std::pair<QString, QString>>{{"Note On C4 vel 100 · ch 1", "A"}}));
    // No change, no reconnection.
    r.time.advance(MIDIInput::kPollSeconds * 3);
    QCoreApplication::processEvents();
    // One list from the start, one when B came, one when A went; polls that find the same names
    // add none.
    EXPECT_EQ(r.sourceLists.size(), 3u);
}

TEST(MidiInput, ReportsASystemWithoutMidi) {
    // The real ALSA backend, so either branch below may run, depending on the machine.
    RtMidiPorts alsa(RtMidiPorts::Api::alsa);
    VirtualTime time;
    MIDIInput input(alsa, time);
    const auto status = input.start();
    // Machines without the ALSA sequencer report it; with one, it starts.
    if (alsa.unavailable()) {
        ASSERT_TRUE(status);
        EXPECT_TRUE(status->startsWith(QStringLiteral("MIDI non disponibile ("))) << status->toStdString();
    } else {
        EXPECT_FALSE(status);
    }
}

TEST(MidiOutput, SendsNotesAndControlChangesToTheNamedDestination) {
    FakeMidiPorts ports;
    ports.destinationNames = {"KIVO Zevor:KIVO Zevor In 130:0", "Console 28:0", ""};
    MIDIOutput out(ports);
    // Our own port is left out, yet the nameless one is still numbered by its place among all the
    // ports: 3, not 2.
    EXPECT_EQ(out.destinations(), (QStringList{"Console", "Destinazione 3"}));
    EXPECT_TRUE(out.send({MIDITrigger::Kind::note, 2, 60}, 0, QStringLiteral("Console")));
    // Data bytes are held to seven bits: 200 goes out as 0x48, which is 200 - 128, and 255 as
    // 0x7f. Channel 15 gives the status 0xbf.
    EXPECT_TRUE(out.send({MIDITrigger::Kind::cc, 15, 200}, 255, QStringLiteral("Console")));
    // Program triggers are refused even for a destination that exists. This send and the next, to
    // an unknown name, must leave nothing in ports.sent.
    EXPECT_FALSE(out.send({MIDITrigger::Kind::program, 0, 1}, 127, QStringLiteral("Console")));
    EXPECT_FALSE(out.send({MIDITrigger::Kind::note, 0, 1}, 127, QStringLiteral("Nessuno")));
    EXPECT_TRUE(out.send({MIDITrigger::Kind::note, 0, 1}, 127, QStringLiteral("Destinazione 3")));
    const std::vector<std::pair<QString, Bytes>> want{
        {"Console 28:0", {0x92, 60, 0}}, {"Console 28:0", {0xbf, 0x48, 0x7f}}, {"", {0x90, 1, 127}}};
    EXPECT_EQ(ports.sent, want);
}

}  // namespace
}  // namespace zevor
