// The test tone on a real sound server: a PulseAudio null sink of the test's own, its monitor
// recorded with parec and measured with sox: −18 dBFS peak, −21 dBFS RMS, 1 kHz, the other channel
// silent, no click where the second loops.
#include "audio/PulseServer.h"
#include "checks/TestTone.h"
#include "control/Diagnostics.h"
#include "platform/FakeTime.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace zevor;
using test::waitFor;

namespace {

// Plays the test tone into a private PulseAudio server while parec records the sink's monitor to a
// raw file, then measures that file in two ways. The sox program gives peak and RMS levels for
// each channel, and a loop over the samples gives the frequency and the largest step. Recording
// starts before the tone, so the test first looks for the point where sound begins and measures a
// later stretch. Samples are interleaved, left then right, so a frame is two floats.
struct Recording {
    std::vector<float> samples;  // interleaved stereo
    size_t frames() const { return samples.size() / 2; }
};

Recording record(test::PulseServer& pulse, const QString& file, const std::function<void()>& during, double seconds) {
    QProcess parec;
    parec.start(QStringLiteral("parec"), {QStringLiteral("--device=") + pulse.sink() + QStringLiteral(".monitor"),
                                          QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                          QStringLiteral("--channels=2"), QStringLiteral("--raw"), file});
    Recording r;
    // If parec doesn't start, the result is empty and the caller's check on the number of frames
    // fails.
    if (!parec.waitForStarted(10000)) return r;
    // The tone is started only once parec is running, which puts its beginning inside the
    // recording, after some possible silence.
    during();
    // A frame is two 4-byte floats, so 3 seconds need 3 x 48000 x 8 = 1152000 bytes.
    const qint64 want = qint64(seconds * 48000) * 8;
    waitFor([&] { return QFileInfo(file).size() >= want; }, 30000);
    // The file is read only after parec has been asked to end and given time to finish writing.
    parec.terminate();
    parec.waitForFinished(5000);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return r;
    const QByteArray bytes = f.readAll();
    // The division drops an incomplete sample at the end of the file, and memcpy then copies only
    // whole floats.
    r.samples.resize(size_t(bytes.size()) / 4);
    std::memcpy(r.samples.data(), bytes.constData(), r.samples.size() * 4);
    return r;
}

// sox's peak and RMS levels (Left, Right) of `length` seconds from `start`.
struct Levels {
    // NAN stays in place if sox fails or its output can't be parsed. Comparisons with it are
    // false, so the level checks fail instead of passing by accident.
    double peak[2] = {NAN, NAN}, rms[2] = {NAN, NAN};
    QString text;
};
Levels soxStats(const QString& raw, double start, double length) {
    QProcess sox;
    sox.start(QStringLiteral("sox"), {QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"), QStringLiteral("48000"),
                                      QStringLiteral("-e"), QStringLiteral("floating-point"), QStringLiteral("-b"),
                                      QStringLiteral("32"), QStringLiteral("-c"), QStringLiteral("2"), raw,
                                      QStringLiteral("-n"), QStringLiteral("trim"), QString::number(start),
                                      QString::number(length), QStringLiteral("stats")});
    sox.waitForFinished(30000);
    Levels l;
    // The stats effect writes its report to standard error, not to standard output.
    l.text = QString::fromUtf8(sox.readAllStandardError());
    auto read = [&](const QString& name, double* into) {
        // A line of the report has the columns overall, left and right. All three are matched, but
        // only the second and third are used.
        const auto m = QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("\\s+(\\S+)\\s+(\\S+)\\s+(\\S+)"))
                           .match(l.text);
        if (!m.hasMatch()) return;
        for (int ch = 0; ch < 2; ++ch) {
            const QString v = m.captured(2 + ch);
            // A fully silent channel is reported as "-inf", which the test accepts for the channel
            // that must not sound.
            into[ch] = v == QLatin1String("-inf") ? -INFINITY : v.toDouble();
        }
    };
    read(QStringLiteral("Pk lev dB"), l.peak);
    read(QStringLiteral("RMS lev dB"), l.rms);
    return l;
}

}  // namespace

TEST(TestTonePulse, OneChannelAtMinus18dBFSWithoutAClickAtTheSeam) {
    test::PulseServer pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.log().toStdString();
    QTemporaryDir dir;
    VirtualTime time;
    Diagnostics log(dir.filePath(QStringLiteral("log")), time.wall());
    const auto output = makeAudioSinkToneOutput();
    TestTone tone(*output, &log);

    struct Case {
        TestTone::Channel channel;
        std::optional<QString> device;
        int sounding;  // 0 left, 1 right
    };
    // The right channel goes to a device id nobody has: the default output, the only sink here.
    for (const Case& c : {Case{TestTone::Channel::left, pulse.sink(), 0},
                          Case{TestTone::Channel::right, QStringLiteral("nessuna-uscita"), 1}}) {
        SCOPED_TRACE(TestTone::key(c.channel).toStdString());
        const QString raw = dir.filePath(TestTone::key(c.channel) + QStringLiteral(".raw"));
        const Recording rec = record(pulse, raw, [&] { tone.play(c.channel, c.device); }, 3.0);
        // The tone loops until it is stopped, so it must still be playing after the recording. If
        // not, the last log entry tells why.
        ASSERT_TRUE(tone.playing()) << "the tone stopped: " << (log.entries().empty() ? "" : log.entries().back().text.toStdString());
        tone.stop();
        ASSERT_GE(rec.frames(), size_t(48000 * 2));

        // Where the tone starts in the recording, then 1.5 s from 0.5 s after that.
        size_t first = 0;
        while (first < rec.frames() && std::abs(rec.samples[first * 2 + size_t(c.sounding)]) < 0.01f) ++first;
        // The measured part ends at 24000 + 72000 = 96000 frames after the start, which is the
        // amount required here.
        ASSERT_LT(first + 48000 * 2, rec.frames()) << "too little tone recorded";
        // Skipping half a second leaves out the start of playback. The 1.5 seconds that follow are
        // longer than the one-second loop, so they include a seam.
        const size_t from = first + 24000, to = std::min(rec.frames(), from + 72000);
        const double start = double(from) / 48000, length = double(to - from) / 48000;

        const Levels l = soxStats(raw, start, length);
        EXPECT_NEAR(l.peak[c.sounding], -18.0, 0.1) << l.text.toStdString();
        // A sine's RMS lies about 3 dB below its peak, hence −21 for a peak of −18.
        EXPECT_NEAR(l.rms[c.sounding], -21.0, 0.1) << l.text.toStdString();
        EXPECT_TRUE(std::isinf(l.peak[1 - c.sounding]) || l.peak[1 - c.sounding] < -90) << l.text.toStdString();

        // 1 kHz: rising zero crossings; no click: no step larger than the sine's steepest.
        int crossings = 0;
        double steepest = 0;
        for (size_t f = from + 1; f < to; ++f) {
            const float a = rec.samples[(f - 1) * 2 + size_t(c.sounding)], b = rec.samples[f * 2 + size_t(c.sounding)];
            // A sine rises through zero once per cycle, so 1.5 seconds at 1 kHz give about 1500
            // crossings, and 1500 / 1.5 = 1000.
            if (a < 0 && b >= 0) ++crossings;
            steepest = std::max(steepest, double(std::abs(b - a)));
        }
        EXPECT_NEAR(crossings / length, 1000.0, 2.0);
        // The steepest step of a sine is its peak times 2π x 1000 / 48000, about 0.131. With −18
        // dBFS, a peak near 0.126, that is about 0.0165; 2% is allowed on top.
        EXPECT_LE(steepest, 2 * M_PI * 1000 / 48000 * TestTone::peak * 1.02) << "a click in the loop";
    }
    std::vector<QString> tests;
    // Only these two categories are kept, so other log entries don't matter, while an error during
    // playback would show up as an extra line.
    for (const auto& e : log.entries())
        if (e.category == QLatin1String("Test") || e.category == QLatin1String("Errore")) tests.push_back(e.category + QStringLiteral(": ") + e.text);
    EXPECT_EQ(tests, (std::vector<QString>{QStringLiteral("Test: Tono di prova: Solo sinistra"),
                                           QStringLiteral("Test: Tono di prova fermato"),
                                           QStringLiteral("Test: Tono di prova: Solo destra"),
                                           QStringLiteral("Test: Tono di prova fermato")}));
}
