// The tone's samples, its WAV form, and what playing, switching, stopping and failing log.
#include "audio/WavFile.h"
#include "checks/TestTone.h"
#include "control/Diagnostics.h"
#include "platform/FakeTime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using Channel = TestTone::Channel;

namespace {

// Members are built in the order they are declared, and the later ones lean on the earlier: `log`
// takes its folder from `dir` and its clock from `time`, and `tone` is given `output` and `log`.
// Moving `tone` up would hand it objects that do not exist yet.
struct ToneRig {
    QTemporaryDir dir;
    VirtualTime time;
    Diagnostics log{dir.filePath(QStringLiteral("log")), time.wall()};
    RecordingToneOutput output;
    TestTone tone{output, &log};

    // "Test: …" and "Errore: …" lines since the last call.
    std::vector<QString> lines() {
        std::vector<QString> out;
        const auto& entries = log.entries();
        // Starts at the first entry not yet handed out. Entries of other categories are skipped
        // here but still counted as seen.
        for (size_t i = seen; i < entries.size(); ++i)
            if (entries[i].category == QLatin1String("Test") || entries[i].category == QLatin1String("Errore"))
                out.push_back(entries[i].category + QStringLiteral(": ") + entries[i].text);
        seen = entries.size();
        return out;
    }
    // Index of the first unread log entry. It relies on the log only growing between two calls of
    // lines().
    size_t seen = 0;
};

using Lines = std::vector<QString>;

}  // namespace

TEST(TestTone, SamplesAreAWholeSecondOfMinus18dBFSAt1kHz) {
    const auto both = TestTone::samples(Channel::both);
    const auto left = TestTone::samples(Channel::left);
    const auto right = TestTone::samples(Channel::right);
    // 48000 frames of two interleaved samples each: frame f has its left sample at f * 2 and its
    // right one at f * 2 + 1.
    ASSERT_EQ(both.size(), 96000u);
    EXPECT_EQ(both[0], 0.0f);
    // At 1 kHz a cycle takes 48000 / 1000 = 48 frames, so the quarter is frame 12, index 24. The
    // value is 10^(-18/20) = 0.12589.
    EXPECT_EQ(both[12 * 2], 0.12589253f) << "a quarter cycle is the peak";
    double sum = 0, peak = 0;
    for (size_t f = 0; f < 48000; ++f) {
        ASSERT_EQ(both[f * 2], both[f * 2 + 1]) << f;
        ASSERT_EQ(right[f * 2], 0.0f) << f;
        ASSERT_EQ(left[f * 2 + 1], 0.0f) << f;
        ASSERT_EQ(left[f * 2], both[f * 2]);
        ASSERT_EQ(right[f * 2 + 1], both[f * 2]);
        sum += double(both[f * 2]) * both[f * 2];
        peak = std::max(peak, std::abs(double(both[f * 2])));
    }
    EXPECT_NEAR(20 * std::log10(peak), -18.0, 0.01);
    // The RMS of a sine is its peak divided by √2, which is 3.01 dB lower: -18 - 3.01 = -21.01.
    EXPECT_NEAR(20 * std::log10(std::sqrt(sum / 48000)), -21.01, 0.02);
    // The seam: the last frame steps into the first as any frame steps into the next.
    EXPECT_NEAR(both[0] - both[47999 * 2], both[1 * 2] - both[0], 1e-6);
}

TEST(TestTone, WavIsFloatStereoAt48kHzAndLoopsTheSecond) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 1.5 s is 72000 frames or 144000 samples, longer than the 96000 of one loop, so the
    // comparison below passes the wrap once.
    f.write(TestTone::wav(Channel::right, 1.5));
    f.close();
    QString error;
    const auto wav = readWav(path, &error);
    ASSERT_TRUE(wav) << error.toStdString();
    EXPECT_EQ(wav->sampleRate, 48000);
    EXPECT_EQ(wav->channels, 2);
    ASSERT_EQ(wav->frames(), 72000u);
    const auto loop = TestTone::samples(Channel::right);
    for (size_t i = 0; i < wav->samples.size(); ++i) ASSERT_EQ(wav->samples[i], loop[i % loop.size()]) << i;
    // 44 bytes are the header alone.
    EXPECT_EQ(TestTone::wav(Channel::both, std::nan("")).size(), 44) << "no samples for a length that is no number";
}

TEST(TestTone, PlaySwitchStopLogAsTheOperatorReadsThem) {
    ToneRig r;
    r.tone.stop();
    EXPECT_EQ(r.lines(), Lines{}) << "stop while silent says nothing";

    r.tone.play(Channel::left, QStringLiteral("sink-7"));
    EXPECT_EQ(r.tone.playing(), Channel::left);
    EXPECT_EQ(r.output.device(), QStringLiteral("sink-7"));
    EXPECT_EQ(r.lines(), Lines{QStringLiteral("Test: Tono di prova: Solo sinistra")});

    r.tone.play(Channel::right, std::nullopt);
    EXPECT_EQ(r.tone.playing(), Channel::right);
    EXPECT_EQ(r.output.device(), std::nullopt) << "the default output";
    // A switch is told as a stop followed by a start, in that order.
    EXPECT_EQ(r.lines(), (Lines{QStringLiteral("Test: Tono di prova fermato"), QStringLiteral("Test: Tono di prova: Solo destra")}));
    // pull counts frames. Of 48001 the last is frame 48000, the first of the second pass, and its
    // right sample must equal that of frame 0.
    const auto pulled = r.output.pull(48001);
    EXPECT_EQ(pulled[48000 * 2 + 1], TestTone::samples(Channel::right)[1]) << "looped past the second";

    r.tone.stop();
    EXPECT_FALSE(r.tone.playing());
    EXPECT_FALSE(r.output.running());
    EXPECT_EQ(r.lines(), Lines{QStringLiteral("Test: Tono di prova fermato")});
}

TEST(TestTone, AToneThatCannotPlayIsReportedNotShownAsSounding) {
    ToneRig r;
    int changes = 0;
    QObject::connect(&r.tone, &TestTone::playingChanged, [&] { ++changes; });

    // Refuses one start only: the play of the left tone further down has to succeed without any
    // reset here.
    r.output.refuseNext = QStringLiteral("nessuna uscita audio disponibile");
    r.tone.play(Channel::both, std::nullopt);
    EXPECT_FALSE(r.tone.playing());
    EXPECT_EQ(r.lines(), Lines{QStringLiteral("Errore: Tono di prova non riprodotto: nessuna uscita audio disponibile")});

    r.tone.play(Channel::left, std::nullopt);
    // Discards the line of the successful start, so that the next check sees the failure alone.
    r.lines();
    r.output.failLater(QStringLiteral("l'uscita audio si è fermata"));
    EXPECT_FALSE(r.tone.playing()) << "a sink that fails later clears playing";
    EXPECT_FALSE(r.output.running());
    EXPECT_EQ(r.lines(), Lines{QStringLiteral("Errore: Tono di prova non riprodotto: l'uscita audio si è fermata")});
    // The left tone starting and then failing makes two; the lower bound leaves open whether the
    // refused play signals as well.
    EXPECT_GE(changes, 2);
    r.tone.stop();
    EXPECT_EQ(r.lines(), Lines{}) << "nothing was playing any more";
}

TEST(TestTone, NothingIsReadFromOrWrittenToTheTemporaryFolder) {
    // A file planted where a tone file would go is neither played nor replaced.
    QTemporaryDir tmp;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toUtf8());
    const QString planted = QDir(tmp.path()).filePath(QStringLiteral("dorbel-tono-left.wav"));
    {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x7f'));
    }
    // Built after TMPDIR is changed, so on Unix the rig's own folder lies inside `tmp`. The
    // listing below asks for files only and does not count it.
    ToneRig r;
    r.tone.play(Channel::left, std::nullopt);
    EXPECT_EQ(r.output.pull(48000), TestTone::samples(Channel::left));
    r.tone.stop();
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{QStringLiteral("dorbel-tono-left.wav")});
    QFile f(planted);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(4096, '\x7f'));
    // qgetenv gives an empty array for a variable that is not set, so empty is put back as unset.
    if (before.isEmpty()) qunsetenv("TMPDIR");
    else qputenv("TMPDIR", before);
}
