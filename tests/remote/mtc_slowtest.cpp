// MIDI timecode end to end: python3-rtmidi sends MTC over a dummy JACK
// server, the remote-control service hands it to the timecode receiver, and
// a timeline that chases timecode fires its events at their timecodes.
#include "remote/MidiPorts.h"
#include "remote/RemoteControl.h"

#include "JackRig.h"
#include "Wait.h"
#include "automation/AutomationRig.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::waitUntil;

// What the application does: MIDI timecode goes straight to the receiver.
struct HandOff final : MidiTimecodeSink {
    explicit HandOff(MtcInput& to) : to(to) {}
    void quarterFrame(uint8_t data) override { to.quarterFrame(data); }
    void systemExclusive(std::span<const uint8_t> message) override { to.systemExclusive(message); }
    MtcInput& to;
};

TEST(MtcOverJack, AChasedTimelineLocksToThePeersTimecode) {
    if (!test::haveJackAndRtmidi()) GTEST_SKIP() << "jackd2 or python3-rtmidi is not installed";
    test::JackServer server(QStringLiteral("mtc"));
    ASSERT_TRUE(server.up) << server.jackd.readAll().toStdString();
    test::Peer peer;
    ASSERT_TRUE(peer.ready()) << peer.p.readAllStandardError().toStdString();

    test::Rig rig;
    TimecodeReceiver::Services ts;
    ts.settings = &rig.settings;
    ts.clock = &systemMediaClock();
    ts.scheduler = &mainScheduler();
    ts.log = [&](const QString& c, const QString& t) { rig.log.log(c, t); };
    TimecodeReceiver receiver(ts);
    receiver.setSource(TimecodeSource::mtc);
    ShowAutomation automation(systemMediaClock(), mainScheduler(), receiver);
    auto services = rig.services();
    services.automation = &automation;
    services.clock = &systemMediaClock();
    services.scheduler = &mainScheduler();
    ShowController controller(services);
    automation.attach(controller);
    std::vector<Cue> cues = {test::generator("1"), test::generator("2")};
    Cue t = test::timeline("T", 3.5, {{1, "1"}, {2, "2"}}, cues);
    t.timecodeStart = QStringLiteral("01:00:00:00");
    cues.push_back(t);
    {
        ShowController::MirrorScope quiet(controller);
        controller.setCues(cues);
    }

    RtMidiPorts ports(RtMidiPorts::Api::jack);
    HandOff handOff(receiver);
    RemoteControl::Services rs;
    rs.show = &controller;
    rs.settings = &rig.settings;
    rs.scheduler = &mainScheduler();
    rs.midiPorts = &ports;
    rs.timecode = &handOff;
    RemoteControl remote(rs);
    remote.start();
    ASSERT_EQ(remote.midiStatus(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return remote.midiSources().contains(QStringLiteral("peer:tx")); }));
    // JACK connects in its own time after the port is listed: a note that
    // nothing is learned for is logged once it arrives.
    ASSERT_TRUE(waitUntil([&] {
        peer.send("90 01 01");
        return waitUntil([&] { return !remote.log().empty(); }, 500);
    }, 30000));
    rig.engine.clearCalls();

    // 01:00:00:00 onwards for three seconds at 25 fps; events at 1 s and 2 s.
    peer.p.write("mtc 1 0 0 0 25 3\n");
    std::vector<double> firedAt;  // where the incoming timecode stood as each event went on air
    size_t seen = 0;
    std::optional<double> lockedBehind;
    ASSERT_TRUE(waitUntil([&] {
        for (; seen < rig.engine.calls.size(); ++seen)
            if (rig.engine.calls[seen].rfind("go ", 0) == 0) firedAt.push_back(receiver.position().value_or(0) - 3600);
        if (!lockedBehind && receiver.isRunning() && receiver.position() && *receiver.position() - 3600 > 0.5)
            if (auto p = automation.position(t.id)) lockedBehind = *receiver.position() - 3600 - *p;
        return firedAt.size() >= 2;
    }, 30000)) << rig.engine.calls.size() << " " << receiver.stateLabel().toStdString();
    ASSERT_EQ(firedAt.size(), 2u);
    RecordProperty("firedAt", QStringLiteral("%1 %2").arg(firedAt[0]).arg(firedAt[1]).toStdString());
    // Within two frames and one tick of the automation clock.
    EXPECT_NEAR(firedAt[0], 1.0, 2.0 / 25 + 0.05);
    EXPECT_NEAR(firedAt[1], 2.0, 2.0 / 25 + 0.05);
    ASSERT_TRUE(lockedBehind) << "the timeline never ran with the timecode";
    EXPECT_LT(std::abs(*lockedBehind), 2.0 / 25 + 0.05) << *lockedBehind;
    EXPECT_EQ(receiver.stateLabel(), QStringLiteral("In corsa · 25 fps"));
    EXPECT_TRUE(waitUntil([&] { return peer.out.contains("mtc done\n"); }, 30000));
}

}  // namespace
}  // namespace zevor
