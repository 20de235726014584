// MIDI through RtMidi's JACK API against a dummy JACK server started here,
// with python3-rtmidi as the other device.
#include "remote/MidiInput.h"
#include "remote/RemoteControl.h"
#include "control/ControllerRig.h"

#include "JackRig.h"
#include "Wait.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace zevor {
namespace {

using test::waitUntil;

using test::haveJackAndRtmidi;
using test::JackServer;
using test::Peer;

TEST(MidiOverJack, NotesControlsMscAndTimecodeArriveAndFeedbackGoesOut) {
    if (!haveJackAndRtmidi()) GTEST_SKIP() << "jackd2 or python3-rtmidi is not installed";
    JackServer server(QStringLiteral("midi-input"));
    ASSERT_TRUE(server.up) << server.jackd.readAll().toStdString();
    Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.p.readAllStandardError().toStdString();

    RtMidiPorts ports(RtMidiPorts::Api::jack);
    ASSERT_FALSE(ports.unavailable());
    MIDIOutput feedback(ports);
    // Our own client may be refused while other test servers start: the list is asked again.
    ASSERT_TRUE(waitUntil([&] { return feedback.destinations().contains(QStringLiteral("peerin:rx")); }))
        << feedback.destinations().join(',').toStdString();
    // Opens our feedback port, which JACK lists as a source: the input must not listen to it.
    ASSERT_TRUE(feedback.send({MIDITrigger::Kind::note, 0, 60}, 127, QStringLiteral("peerin:rx")));

    MIDIInput input(ports, mainScheduler());
    std::vector<std::pair<QString, QString>> events;
    QStringList sources;
    QObject::connect(&input, &MIDIInput::eventReceived, [&](const MIDIEvent& e, const QString& s) { events.emplace_back(e.description(), s); });
    QObject::connect(&input, &MIDIInput::sourcesChanged, [&](const QStringList& l) { sources = l; });
    ASSERT_EQ(input.start(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return sources.contains(QStringLiteral("peer:tx")); }));
    for (const QString& s : sources) EXPECT_FALSE(s.startsWith(QLatin1String("KIVO Zevor"))) << s.toStdString();

    // JACK makes the connection in its own time after the port is listed:
    // a note is sent until one arrives, so the sequence below meets an open port.
    ASSERT_TRUE(waitUntil([&] {
        peer.send("90 01 01");
        return waitUntil([&] { return !events.empty(); }, 500);
    }, 30000));
    // Notes of the loop still on their way arrive before a last message sent
    // after them: once it is in, the sequence below starts clean.
    peer.send("B0 77 01");
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : events)
            if (e.first == QStringLiteral("CC 119 = 1 · ch 1")) return true;
        return false;
    }, 30000));
    events.clear();
    for (const char* hex : {"90 3C 64", "B1 07 7F", "C5 07", "F0 7F 7F 02 01 01 31 2E 35 00 31 F7",
                            "F0 7F 7F 01 01 21 02 03 04 F7", "F1 25", "80 3C 00"})
        peer.send(hex);
    const std::vector<std::pair<QString, QString>> want{
        {"Note On C4 vel 100 · ch 1", "peer:tx"},
        {"CC 7 = 127 · ch 2", "peer:tx"},
        {"Program 8 · ch 6", "peer:tx"},
        {"SysEx F0 7F 7F 02 01 01 31 2E 35 00 31 F7", "peer:tx"},
        {"SysEx F0 7F 7F 01 01 21 02 03 04 F7", "peer:tx"},
        {"MTC quarter frame 25", "peer:tx"},
        {"Note Off C4 · ch 1", "peer:tx"},
    };
    EXPECT_TRUE(waitUntil([&] { return events.size() >= want.size(); }));
    EXPECT_EQ(events, want);

    ASSERT_TRUE(feedback.send({MIDITrigger::Kind::cc, 3, 20}, 64, QStringLiteral("peerin:rx")));
    EXPECT_TRUE(waitUntil([&] { return peer.out.contains("rx B3 14 40\n"); })) << peer.out.toStdString();
    // The first note went out before JACK had connected the feedback port: it is sent again until it arrives.
    EXPECT_TRUE(waitUntil([&] {
        if (peer.out.contains("rx 90 3C 7F\n")) return true;
        feedback.send({MIDITrigger::Kind::note, 0, 60}, 127, QStringLiteral("peerin:rx"));
        return waitUntil([&] { return peer.out.contains("rx 90 3C 7F\n"); }, 500);
    }, 30000)) << peer.out.toStdString();

    // A source that leaves is let go at the next look.
    peer.p.write("quit\n");
    ASSERT_TRUE(peer.p.waitForFinished(10000));
    EXPECT_TRUE(waitUntil([&] { return !sources.contains(QStringLiteral("peer:tx")); }));
}

TEST(MidiOverJack, TheServiceFiresLearnedTriggersAndSendsFeedback) {
    if (!haveJackAndRtmidi()) GTEST_SKIP() << "jackd2 or python3-rtmidi is not installed";
    JackServer server(QStringLiteral("midi-service"));
    ASSERT_TRUE(server.up) << server.jackd.readAll().toStdString();
    Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.p.readAllStandardError().toStdString();

    test::Rig rig;
    rig.withCues(2);
    RtMidiPorts ports(RtMidiPorts::Api::jack);
    RemoteControl::Services services;
    services.show = rig.controller.get();
    services.settings = &rig.settings;
    services.scheduler = &mainScheduler();
    services.midiPorts = &ports;
    RemoteControl remote(services);
    remote.start();
    ASSERT_EQ(remote.midiStatus(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return remote.midiSources().contains(QStringLiteral("peer:tx")); }));

    // Learn C4 on channel 1 for GO from the peer itself, then fire it.
    remote.setLearnMode(true);
    remote.setLearnTarget(RemoteTarget::action(RemoteAction::go));
    // The source is listed before JACK has connected it: the note is sent
    // again until one arrives.
    ASSERT_TRUE(waitUntil([&] {
        if (!remote.learnTarget()) return true;
        peer.send("90 3C 64");
        return waitUntil([&] { return !remote.learnTarget(); }, 500);
    }, 30000)) << "nothing learned";
    EXPECT_EQ(remote.trigger(RemoteTarget::action(RemoteAction::go)), (MIDITrigger{MIDITrigger::Kind::note, 0, 60}));
    // A note sent again while the first was on its way fires GO: the notes of
    // the loop all land before a note of no trigger sent after them.
    peer.send("90 3E 64");
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& e : remote.log())
            if (e.text.startsWith(QStringLiteral("Note On D4"))) return true;
        return false;
    }, 30000));
    rig.forget();
    peer.send("90 3C 64");
    EXPECT_TRUE(waitUntil([&] { return rig.sentTexts() == std::vector<std::string>{R"({"action":"go"})"}; }))
        << rig.sentTexts().size();

    // The master volume's controller goes back to the peer when the level changes.
    remote.assign({MIDITrigger::Kind::cc, 1, 7}, RemoteTarget::action(RemoteAction::masterVolume));
    RemoteSettings settings = remote.settings();
    settings.feedbackDestination = QStringLiteral("peerin:rx");
    remote.setSettings(settings);
    rig.controller->setMasterVolume(0.5);
    EXPECT_TRUE(waitUntil([&] { return peer.out.contains("rx B1 07 40\n"); })) << peer.out.toStdString();
}

}  // namespace
}  // namespace zevor
