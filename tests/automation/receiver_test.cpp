// The timecode receiver: sources, settings, texts, MTC and the LTC input's
// failures, with a fake capture on virtual time.
#include "automation/AutomationRig.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::AutomationRig;
using test::FakeCapture;

// Drives the timecode receiver through its public calls and checks the value, position, texts,
// settings and log that result. MTC goes in as raw bytes; for LTC the tests play the audio side,
// calling the handlers of the capture that the rig made last, in r.live. Advancing virtual time
// lets values go stale and retries come due. The source has to be chosen before its input counts,
// and changing the source or the channel replaces or ends the capture in use.
std::vector<uint8_t> quarters(int h, int m, int s, int f, int rateCode) {
    // The high half of a byte is the piece number, 0 to 7, and the low half carries four bits of
    // the value. The last piece holds the top bit of the hour and, one bit up, the rate code:
    // quarters(1, 0, 0, 0, 1) ends in 0x61, 0x72.
    return {uint8_t(0x00 | (f & 15)), uint8_t(0x10 | (f >> 4)), uint8_t(0x20 | (s & 15)), uint8_t(0x30 | (s >> 4)),
            uint8_t(0x40 | (m & 15)), uint8_t(0x50 | (m >> 4)), uint8_t(0x60 | (h & 15)),
            uint8_t(0x70 | (h >> 4) | (rateCode << 1))};
}

struct Receiver : ::testing::Test {
    AutomationRig r;
    // Looked up on every call, because r.build() makes the receiver anew within a test.
    TimecodeReceiver& tc() { return *r.receiver; }
    void advance(double s) { r.rig.time.advance(s); }
    // The marker tells a missing key from one stored with an empty text.
    QString setting(const char* key) {
        auto v = r.rig.settings.value(QString::fromLatin1(key));
        return v ? v->toString() : QStringLiteral("<none>");
    }
};

TEST_F(Receiver, MtcRunsStopsAndLocates) {
    tc().setSource(TimecodeSource::mtc);
    EXPECT_EQ(tc().displayText(), "in attesa…");
    EXPECT_EQ(tc().stateLabel(), "Nessun segnale");
    for (uint8_t b : quarters(1, 0, 0, 0, 1)) tc().quarterFrame(b);
    // Eight quarter frames take two frames to arrive, so the value sent as 01:00:00:00 is already
    // frame 2 when it is complete. Rate code 1 is 25 fps.
    EXPECT_EQ(tc().last(), (Timecode{1, 0, 0, 2, 25, false}));
    EXPECT_EQ(tc().stateLabel(), "In corsa · 25 fps");
    EXPECT_TRUE(r.automation->clockRunning());
    advance(0.1);
    // Between values the position runs on with time: 2 / 25 = 0.08 s, plus the 0.1 s just passed.
    EXPECT_NEAR(*tc().position(), 3600.18, 1e-9);
    advance(0.2);
    EXPECT_EQ(tc().stateLabel(), "Fermo");
    // After 0.3 s without a new value the timecode counts as stopped, and the position falls back
    // to the last value received, without the time added since.
    EXPECT_DOUBLE_EQ(*tc().position(), 3600.08);

    const int64_t serial = tc().serial();
    // A full-frame message holds the complete time. 0x21 packs rate code 1 and hour 1 into one
    // byte, and 0x0A is 10 seconds, so the position is 3600 + 10. No two frames are added here.
    const uint8_t full[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x00, 0x0A, 0x00, 0xF7};
    tc().systemExclusive(full);
    EXPECT_TRUE(tc().located());
    EXPECT_FALSE(tc().isRunning());
    EXPECT_EQ(tc().stateLabel(), "Fermo (locate)");
    EXPECT_DOUBLE_EQ(*tc().position(), 3610);
    // The serial goes up by one for the new value, even though the timecode is not running.
    EXPECT_EQ(tc().serial(), serial + 1);
}

TEST_F(Receiver, MtcIsIgnoredUnlessChosen) {
    for (TimecodeSource s : {TimecodeSource::off, TimecodeSource::ltc}) {
        tc().setSource(s);
        for (uint8_t b : quarters(1, 0, 0, 0, 1)) tc().quarterFrame(b);
        const uint8_t full[] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x00, 0x0A, 0x00, 0xF7};
        tc().systemExclusive(full);
        // The bytes are dropped before they count as a value: neither the last timecode nor the
        // serial changes.
        EXPECT_FALSE(tc().last());
        EXPECT_EQ(tc().serial(), 0);
    }
    tc().setSource(TimecodeSource::off);
    EXPECT_EQ(tc().displayText(), "--:--:--:--");
    EXPECT_EQ(tc().stateLabel(), "Timecode spento");
    EXPECT_FALSE(tc().position());
}

TEST_F(Receiver, SettingsAreReadAtCreationAndWrittenOnChange) {
    // Stored before build(), since a receiver that already exists does not read them again.
    r.rig.settings.setValue(QStringLiteral("timecodeSource"), QStringLiteral("ltc"));
    r.rig.settings.setValue(QStringLiteral("timecodeLTCDevice"), QStringLiteral("scheda.monitor"));
    r.rig.settings.setValue(QStringLiteral("timecodeLTCChannel"), 1);
    r.build();
    EXPECT_EQ(tc().source(), TimecodeSource::ltc);
    EXPECT_EQ(tc().ltcDeviceUid(), QStringLiteral("scheda.monitor"));
    EXPECT_EQ(tc().ltcChannel(), 1);
    EXPECT_EQ(r.capturesMade, 0);  // creation opens nothing

    // Choosing the source already in use must not write the setting again, so the count is taken
    // first.
    const int writes = r.rig.settings.writes(QStringLiteral("timecodeSource"));
    tc().setSource(TimecodeSource::ltc);
    EXPECT_EQ(r.rig.settings.writes(QStringLiteral("timecodeSource")), writes);

    r.rig.settings.setValue(QStringLiteral("timecodeSource"), QStringLiteral("bogus"));
    r.build();
    // A stored word that is no known source falls back to off.
    EXPECT_EQ(tc().source(), TimecodeSource::off);
    tc().setSource(TimecodeSource::mtc);
    EXPECT_EQ(setting("timecodeSource"), "mtc");
    tc().setLtcDeviceUid(std::nullopt);
    // Going back to the default input removes the key instead of storing an empty text.
    EXPECT_EQ(setting("timecodeLTCDevice"), "<none>");
    tc().setLtcChannel(3);
    EXPECT_EQ(setting("timecodeLTCChannel"), "3");
}

TEST_F(Receiver, LtcFramesArriveOneFrameOnAndSwitchingAwayClears) {
    // The device has to be in the list before the source is switched on; otherwise the default
    // input would be opened in its place.
    r.inputs.set({{QStringLiteral("a"), QStringLiteral("A"), 2}});
    tc().setLtcDeviceUid(QStringLiteral("a"));
    tc().setLtcChannel(1);
    tc().setSource(TimecodeSource::ltc);
    ASSERT_TRUE(r.live);
    EXPECT_EQ(r.live->uid, "a");
    EXPECT_EQ(r.live->channel, 1);
    r.live->h.listening();
    EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("LTC in ascolto")), 1);
    r.live->h.frame(Timecode{10, 0, 0, 24, 25, false});
    // An LTC frame is known when its last bit has been read, at which point the next frame begins.
    // Frame 24 at 25 fps therefore carries into the next second.
    EXPECT_EQ(tc().last(), (Timecode{10, 0, 1, 0, 25, false}));

    tc().setSource(TimecodeSource::mtc);
    EXPECT_FALSE(tc().isListening());
    EXPECT_FALSE(tc().last());
    EXPECT_EQ(tc().stateLabel(), "Nessun segnale");
}

TEST_F(Receiver, AStoredDeviceThatIsGoneMeansTheDefaultInput) {
    r.inputs.set({{QStringLiteral("b"), QStringLiteral("B"), 1}});
    tc().setLtcDeviceUid(QStringLiteral("gone"));
    tc().setSource(TimecodeSource::ltc);
    ASSERT_TRUE(r.live);
    // An empty uid asks for the default input. This holds for a device missing at the start; one
    // lost while in use is waited for.
    EXPECT_EQ(r.live->uid, "");
}

TEST_F(Receiver, ALostInputIsReportedAndReopensWhenTheDeviceReturns) {
    const AudioInputDevice dev{QStringLiteral("scheda"), QStringLiteral("Scheda"), 2};
    r.inputs.set({dev});
    tc().setLtcDeviceUid(dev.uid);
    tc().setSource(TimecodeSource::ltc);
    r.live->h.listening();
    r.live->h.frame(Timecode{1, 0, 0, 0, 25, false});
    EXPECT_EQ(r.capturesMade, 1);

    // The stream reports the loss; the text stays until a value arrives.
    r.live->h.failed(QStringLiteral("il dispositivo non è più disponibile"));
    EXPECT_FALSE(tc().isListening());
    EXPECT_EQ(tc().stateLabel(), "Ingresso audio non disponibile: il dispositivo non è più disponibile");
    EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("Ingresso audio non disponibile: ")), 1);
    // Another device coming and going does not open the lost one on the default input.
    r.inputs.set({});
    // Still one capture: with the list empty, the receiver waits for its device.
    EXPECT_EQ(r.capturesMade, 1);
    r.inputs.set({dev});
    EXPECT_EQ(r.capturesMade, 2);
    EXPECT_EQ(r.live->uid, "scheda");
    EXPECT_TRUE(tc().status());  // an open alone does not clear it
    r.live->h.frame(Timecode{1, 0, 5, 0, 25, false});
    EXPECT_FALSE(tc().status());

    // The device leaving the list counts as a loss even before the stream notices.
    r.inputs.set({});
    EXPECT_FALSE(tc().isListening());
    // The text differs from the stream's own report above, because here the loss was found from
    // the list.
    EXPECT_EQ(tc().stateLabel(), "Ingresso audio non disponibile: dispositivo scollegato");
    r.inputs.set({dev});
    // An open capture counts as listening before its first callback.
    EXPECT_TRUE(tc().isListening());
}

TEST_F(Receiver, ALostInputIsTriedAgainWhenTheListMissedTheDeviceComingBack) {
    const AudioInputDevice dev{QStringLiteral("scheda"), QStringLiteral("Scheda"), 2};
    r.inputs.set({dev});
    tc().setLtcDeviceUid(dev.uid);
    tc().setSource(TimecodeSource::ltc);
    r.live->h.failed(QStringLiteral("il dispositivo non è più disponibile"));
    // Gone and back between two looks at the list: nobody announced it.
    r.inputs.set({}, false);
    advance(2.5);
    EXPECT_EQ(r.capturesMade, 1);  // not yet back: the lost device is not swapped for the default
    r.inputs.set({dev}, false);
    // The device is now listed, and a retry comes due within these two seconds.
    advance(2.0);
    EXPECT_EQ(r.capturesMade, 2);
    EXPECT_EQ(r.live->uid, "scheda");
    // A retry that fails alike logs nothing new.
    r.live->h.failed(QStringLiteral("il dispositivo non è più disponibile"));
    advance(2.0);
    r.live->h.failed(QStringLiteral("il dispositivo non è più disponibile"));
    EXPECT_EQ(r.logCount(QStringLiteral("Timecode"), QStringLiteral("Ingresso audio non disponibile: ")), 1);
    // Switching the source away ends the retries.
    tc().setSource(TimecodeSource::off);
    // The device is still in the list, so a retry left running would open a capture in the next
    // ten seconds.
    const int made = r.capturesMade;
    advance(10);
    EXPECT_EQ(r.capturesMade, made);
}

TEST_F(Receiver, AnInputThatCannotOpenShowsWhy) {
    tc().setSource(TimecodeSource::ltc);
    r.live->h.failed(QStringLiteral("nessun canale d'ingresso"));
    EXPECT_EQ(tc().stateLabel(), "Ingresso audio non disponibile: nessun canale d'ingresso");
    // Restarting succeeds but leaves the text until the first value.
    tc().restartAudio();
    r.live->h.listening();
    EXPECT_EQ(tc().stateLabel(), "Ingresso audio non disponibile: nessun canale d'ingresso");
}

TEST_F(Receiver, CallsOfAReplacedCaptureAreDropped) {
    tc().setSource(TimecodeSource::ltc);
    // A copy is kept because r.live refers to the new capture once the channel changes. Late calls
    // from the old one must neither set a value nor report the new one as failed.
    auto old = r.live->h;
    tc().setLtcChannel(1);  // a new capture
    old.frame(Timecode{2, 0, 0, 0, 25, false});
    old.failed(QStringLiteral("x"));
    EXPECT_FALSE(tc().last());
    EXPECT_FALSE(tc().status());
    EXPECT_TRUE(tc().isListening());
}

}  // namespace
}  // namespace zevor
