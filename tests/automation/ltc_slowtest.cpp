// LTC through a real sound server: a WAV played into a PulseAudio null sink
// is read back from its input and decoded live; a timeline chases it.
#include "audio/AudioInputStream.h"
#include "audio/PulseServer.h"
#include "automation/AutomationRig.h"
#include "automation/LtcDecoder.h"
#include "automation/LtcSignal.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace zevor {
namespace {

using test::waitFor;

QString ltcWav(QTemporaryDir& dir, const Timecode& start, int frames) {
    test::LtcSignal s;
    s.sampleRate = 48000;
    s.fps = 25;
    s.start = start;
    s.frames = frames;
    s.leadSilence = 0.2;
    const QString path = dir.filePath(QStringLiteral("ltc.wav"));
    return test::writeWav(path, test::encodeLtc(s), 48000) ? path : QString();
}

TEST(LtcLive, FramesPlayedIntoTheSinkDecodeInOrder) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QTemporaryDir dir;
    const QString wav = ltcWav(dir, {2, 0, 0, 0, 25, false}, 75);
    ASSERT_FALSE(wav.isEmpty());

    std::mutex m;
    std::vector<Timecode> got;
    std::optional<LtcDecoder> decoder;
    std::atomic<bool> recording{false};
    AudioInputStream::Handlers h;
    h.started = [&](const AudioInputStream::Format& f) {
        decoder.emplace(f.sampleRate);
        decoder->setOnFrame([&](const Timecode& t, int64_t) {
            std::lock_guard lock(m);
            got.push_back(t);
        });
        recording = true;
    };
    h.samples = [&](const float* s, size_t n, int) {
        if (decoder) decoder->feed(s, n);
    };
    std::atomic<bool> failed{false};
    h.failed = [&](const QString&) { failed = true; };
    AudioInputStream in(pulse.input(), 0, false, h);
    in.start();
    // Played only once the input records: on a loaded machine opening it can
    // take longer than the signal's lead silence, and the first frames went unheard.
    ASSERT_TRUE(waitFor([&] { return recording || failed; }));
    ASSERT_FALSE(failed);
    QProcess play;
    pulse.play(play, wav);
    ASSERT_TRUE(waitFor([&] { return play.state() == QProcess::NotRunning; }, 30000));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return got.size() >= 70 || failed;
    }));
    std::lock_guard lock(m);
    ASSERT_GE(got.size(), 70u);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], got[i - 1].adding(1)) << i;
    EXPECT_EQ(got.front().hours, 2);
    EXPECT_EQ(got.front().fps, 25);
}

// The whole path: the receiver's capture on the sound server, the runner on
// the system clock and the main loop, the controller on a recording engine.
TEST(LtcLive, AChasedTimelineFiresItsEventsAtTheirTimecodes) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QTemporaryDir dir;
    // 01:00:01:00 for six seconds; events at 2 s and 4 s of a timeline starting at 01:00:00:00.
    const QString wav = ltcWav(dir, {1, 0, 1, 0, 25, false}, 150);
    ASSERT_FALSE(wav.isEmpty());

    test::Rig rig;
    QtAudioInputList inputs;
    TimecodeReceiver::Services s;
    s.settings = &rig.settings;
    s.clock = &systemMediaClock();
    s.scheduler = &mainScheduler();
    s.inputs = &inputs;
    s.captures = audioLtcCaptures();
    s.log = [&](const QString& c, const QString& t) { rig.log.log(c, t); };
    TimecodeReceiver receiver(s);
    ShowAutomation automation(systemMediaClock(), mainScheduler(), receiver);
    auto services = rig.services();
    services.automation = &automation;
    services.clock = &systemMediaClock();
    services.scheduler = &mainScheduler();
    ShowController controller(services);
    automation.attach(controller);
    std::vector<Cue> cues = {test::generator("1"), test::generator("2")};
    Cue t = test::timeline("T", 5.5, {{2, "1"}, {4, "2"}}, cues);
    t.timecodeStart = QStringLiteral("01:00:00:00");
    cues.push_back(t);
    {
        ShowController::MirrorScope quiet(controller);
        controller.setCues(cues);
    }
    rig.engine.clearCalls();

    receiver.setLtcDeviceUid(pulse.input());
    receiver.setSource(TimecodeSource::ltc);
    ASSERT_TRUE(waitFor([&] { return receiver.isListening() && !rig.logTexts("Timecode").empty(); }));
    ASSERT_FALSE(receiver.status()) << receiver.status()->toStdString();

    QProcess play;
    pulse.play(play, wav);
    // Where the incoming timecode stood when each event went on air.
    std::vector<double> firedAt;
    size_t seen = 0;
    std::optional<double> lockedBehind;
    ASSERT_TRUE(waitFor([&] {
        for (; seen < rig.engine.calls.size(); ++seen)
            if (rig.engine.calls[seen].rfind("go ", 0) == 0) firedAt.push_back(receiver.position().value_or(0) - 3600);
        if (!lockedBehind && receiver.last()) {
            if (auto p = automation.position(t.id)) lockedBehind = *receiver.position() - 3600 - *p;
        }
        return firedAt.size() >= 2;
    }, 30000)) << rig.engine.calls.size();
    ASSERT_EQ(firedAt.size(), 2u);
    RecordProperty("firedAt", QStringLiteral("%1 %2").arg(firedAt[0]).arg(firedAt[1]).toStdString());
    // Within two frames and one tick of the automation clock.
    EXPECT_NEAR(firedAt[0], 2.0, 2.0 / 25 + 0.05);
    EXPECT_NEAR(firedAt[1], 4.0, 2.0 / 25 + 0.05);
    ASSERT_TRUE(lockedBehind);
    EXPECT_LT(std::abs(*lockedBehind), 2.0 / 25 + 0.05);
    EXPECT_EQ(receiver.stateLabel(), "In corsa · 25 fps");
    play.waitForFinished(20000);

    // The device leaving is reported; it coming back opens the input again.
    ASSERT_TRUE(waitFor([&] { return !receiver.isRunning(); }));
    QString index;
    ASSERT_EQ(pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")}, &index), 0);
    QString remap;
    for (const auto& line : index.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("module-remap-source"))) remap = line.section(QLatin1Char('\t'), 0, 0);
    ASSERT_FALSE(remap.isEmpty());
    ASSERT_EQ(pulse.pactl({QStringLiteral("unload-module"), remap}), 0);
    ASSERT_TRUE(waitFor([&] { return receiver.status().has_value(); }));
    EXPECT_TRUE(receiver.stateLabel().startsWith(QStringLiteral("Ingresso audio non disponibile: ")));
    const auto before = rig.logTexts("Timecode");
    const int listening = int(std::count(before.begin(), before.end(), QStringLiteral("LTC in ascolto")));
    ASSERT_EQ(pulse.pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                           QStringLiteral("source_name=") + pulse.input(),
                           QStringLiteral("master=") + pulse.sink() + QStringLiteral(".monitor")}), 0);
    EXPECT_TRUE(waitFor([&] {
        const auto texts = rig.logTexts("Timecode");
        return int(std::count(texts.begin(), texts.end(), QStringLiteral("LTC in ascolto"))) > listening;
    }));
}

}  // namespace
}  // namespace zevor
