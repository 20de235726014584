// The analysis on a real sound server (a PulseAudio null sink of the test's
// own, played into with paplay) and the automatic tempo of a sox click track.
#include "audio/AudioAnalyzer.h"
#include "audio/AudioInputs.h"
#include "audio/ModulationEngine.h"
#include "audio/OfflineAnalysis.h"
#include "audio/PulseServer.h"
#include "audio/WavFile.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zevor {
namespace {

using test::waitFor;

bool sox(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("sox"), args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A tone of `seconds` at `hz`, half scale, 48 kHz mono.
QString tone(const QTemporaryDir& dir, int hz, int seconds) {
    const QString path = dir.filePath(QStringLiteral("tono%1.wav").arg(hz));
    if (!sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
              QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
              QString::number(seconds), QStringLiteral("sine"), QString::number(hz), QStringLiteral("vol"),
              QStringLiteral("0.5")}))
        return {};
    return path;
}

// Reads the analyzer until `done` holds for the loudest values seen in one read.
bool readUntil(AnalysisInput& in, const std::function<bool(const AudioLevels&)>& done, AudioLevels* seen) {
    return waitFor([&] {
        const AudioLevels v = in.take();
        if (v.level > seen->level) *seen = v;
        return done(v);
    });
}

TEST(PulseAnalysis, AToneRaisesTheLevelAndItsOwnBand) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QTemporaryDir dir;
    const QString low = tone(dir, 100, 20), high = tone(dir, 6000, 20);
    ASSERT_FALSE(low.isEmpty());
    ASSERT_FALSE(high.isEmpty());

    bool listening = false;
    std::optional<QString> failure;
    auto in = audioAnalyzers()(pulse.input(), {[&] { listening = true; }, [&](const QString& r) { failure = r; }});
    ASSERT_TRUE(waitFor([&] { return listening || failure; }));
    ASSERT_FALSE(failure) << failure->toStdString();

    // Nothing played: silence.
    AudioLevels quiet;
    waitFor([] { return false; }, 300);
    quiet = in->take();
    EXPECT_LT(quiet.level, 0.01);

    struct Case {
        QString wav;
        const char* band;
    };
    for (const Case& c : {Case{low, "bass"}, Case{high, "high"}}) {
        SCOPED_TRACE(c.band);
        QProcess play;
        pulse.play(play, c.wav);
        const auto ownBand = [&c](const AudioLevels& v) { return std::string(c.band) == "bass" ? v.bass : v.high; };
        AudioLevels seen;
        // Under load the input can still hand over the last tone's sound: the
        // new tone counts as heard once its own band leads.
        const bool heard = readUntil(
            *in,
            [&](const AudioLevels& v) {
                const double own = ownBand(v);
                return v.level > 0.3 && own > 2 * std::max({v.bass == own ? 0 : v.bass, v.mid, v.high == own ? 0 : v.high});
            },
            &seen);
        ASSERT_TRUE(heard) << "loudest " << seen.level << " bands " << seen.bass << " " << seen.mid << " " << seen.high;
        // The tone alone: read until a read of what came in since the last one
        // holds its level and its band alone. A fixed half second could hold no
        // block at all on a loaded machine, or the end of the last sound.
        const auto settled = [&](const AudioLevels& v) {
            const double own = ownBand(v);
            bool alone = true;
            for (double other : {v.bass, v.mid, v.high})
                if (other != own) alone = alone && own > 2 * other;
            return std::abs(v.level - 0.5 / std::sqrt(2.0)) < 0.05 && alone;
        };
        in->take();
        EXPECT_TRUE(waitFor([&] {
            const AudioLevels v = in->take();
            if (v.level > 0) seen = v;
            return settled(v);
        })) << "last read: level " << seen.level << " bands " << seen.bass << " " << seen.mid << " " << seen.high;
        play.kill();
        play.waitForFinished(5000);
        // Silence again before the next tone.
        ASSERT_TRUE(waitFor([&] { return in->take().level < 0.01; }));
    }
}

TEST(PulseAnalysis, TheEngineReportsALostInputAndResumesWhenItReturns) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QTemporaryDir dir;
    const QString wav = tone(dir, 1000, 60);
    ASSERT_FALSE(wav.isEmpty());
    QtAudioInputList list;
    auto modules = pulse.addDevice(QStringLiteral("scheda"));
    const QString uid = test::PulseServer::input(QStringLiteral("scheda"));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& d : list.inputDevices())
            if (d.uid == uid) return true;
        return false;
    }));
    MemorySettings settings;
    settings.setValue(QStringLiteral("audioAnalysis"), true);
    settings.setValue(QStringLiteral("audioInputUID"), uid);
    ModulationEngine::Services s;
    s.settings = &settings;
    s.clock = &systemMediaClock();
    s.scheduler = &mainScheduler();
    s.inputs = &list;
    s.analyzers = audioAnalyzers();
    ModulationEngine engine(s);
    engine.start();

    QProcess play;
    play.start(QStringLiteral("paplay"), {QStringLiteral("--device=scheda"), wav});
    ASSERT_TRUE(waitFor([&] { return engine.level() > 0.5; })) << engine.level();
    EXPECT_FALSE(engine.problem());

    ASSERT_TRUE(pulse.removeDevice(modules));
    ASSERT_TRUE(waitFor([&] { return engine.problem().has_value(); }));
    EXPECT_TRUE(engine.problem()->startsWith(QStringLiteral("Ingresso audio non disponibile: ")))
        << engine.problem()->toStdString();
    ASSERT_TRUE(waitFor([&] { return engine.level() == 0; }));
    play.kill();
    play.waitForFinished(5000);

    modules = pulse.addDevice(QStringLiteral("scheda"));
    ASSERT_FALSE(modules.isEmpty());
    ASSERT_TRUE(waitFor([&] { return !engine.problem(); })) << engine.problem()->toStdString();
    QProcess again;
    again.start(QStringLiteral("paplay"), {QStringLiteral("--device=scheda"), wav});
    EXPECT_TRUE(waitFor([&] { return engine.level() > 0.5; }));
    again.kill();
    again.waitForFinished(5000);
}

TEST(OfflineTempo, AClickTrackAt120BPMIsFoundWithinOneBeatPerMinute) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("click.wav"));
    // A 40 ms low thump every half second, 20 s.
    ASSERT_TRUE(sox({QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                     QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                     QStringLiteral("0.04"), QStringLiteral("sine"), QStringLiteral("80"), QStringLiteral("pad"),
                     QStringLiteral("0"), QStringLiteral("0.46"), QStringLiteral("repeat"), QStringLiteral("39")}));
    QString error;
    const auto wav = readWav(path, &error);
    ASSERT_TRUE(wav) << error.toStdString();
    for (double start : {90.0, 120.0, 170.0}) {
        const TempoResult r = tempoOf(*wav, start);
        EXPECT_TRUE(r.found) << start;
        EXPECT_NEAR(r.bpm, 120, 1) << "from " << start;
    }
}

}  // namespace
}  // namespace zevor
