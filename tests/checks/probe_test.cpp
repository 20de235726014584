// The probe's test tools end to end: one picture and its key, the tone's samples, and a run that
// drives the window "Strumenti di test" and reads it back from `dump`.
#include "audio/WavFile.h"
#include "checks/TestSignalImage.h"
#include "checks/TestTone.h"
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

// Runs the probe as a separate command and checks what it leaves behind: exit code, printed text,
// and PNG or WAV files in a temporary folder. Pictures and tone samples are compared with what
// TestSignalImage and TestTone produce in this process. The last test scripts the tools window and
// compares the JSON dumps taken between its clicks.
TEST(ChecksProbe, TestSignalPrintsKeyAndSizeAndWritesThePicture) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("grid.png"));
    // The size is in points and is multiplied by the scale: 100.25 x 2 = 200.5 becomes 201 pixels,
    // and 50 x 2 = 100.
    auto r = runProbe({"testsignal", "grid", "--points", "100.25x50", "--scale", "2", "--title", "Uscita 1", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("grid|true|201x100|Uscita 1\n201x100\n"));
    const QImage img(png);
    const QImage want = TestSignalImage::image(TestSignal{TestSignalPattern::grid, std::nullopt, true}, {201, 100},
                                               QStringLiteral("Uscita 1"));
    EXPECT_EQ(img.convertToFormat(QImage::Format_RGBA8888), want.convertToFormat(QImage::Format_RGBA8888));

    // A width of 16385 is refused with exit code 1 and a message, while the unknown pattern name
    // below ends with exit code 2.
    r = runProbe({"testsignal", "bars", "16385x10", "--nolabel", dir.filePath(QStringLiteral("no.png"))});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("fuori dai limiti"))) << r.err.toStdString();
    r = runProbe({"testsignal", "zebra", "10x10", dir.filePath(QStringLiteral("no.png"))});
    EXPECT_EQ(r.exitCode, 2);
}

TEST(ChecksProbe, ToneWavHoldsTheGeneratedSamples) {
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("both.wav"));
    const auto r = runProbe({"tone", "both", "--wav", wav, "--seconds", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QString error;
    const auto audio = readWav(wav, &error);
    ASSERT_TRUE(audio) << error.toStdString();
    ASSERT_EQ(audio->frames(), 96000u);
    const auto loop = TestTone::samples(TestTone::Channel::both);
    // The file repeats the loop from its start, so the index wraps at the loop's length and the
    // seam between repeats is compared as well.
    for (size_t i = 0; i < audio->samples.size(); ++i) ASSERT_EQ(audio->samples[i], loop[i % loop.size()]) << i;
}

TEST(ChecksProbe, RunDrivesTheWindowAndDumpsSignalAndState) {
    // Each dump records the state at its point in the script, so the order of the clicks matters.
    // "Suona 3" picks the third button with that text, which plays the right channel.
    const QString script = writeTempFile(QStringLiteral("tests.txt"), R"(ui open tests
ui click "Barre colore"
ui click "Scrivi nome e risoluzione dell'uscita"
ui click Suona 3
dump
ui click "Diagnostica"
dump
ui click "Test uscita"
ui click "Segnale di prova sulle uscite"
dump
)");
    const auto r = runProbe({"run", "new", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 3u) << r.out.toStdString();
    // Gives the state of the window with id "tests", or a null value if the dump has none, so that
    // the comparison with a full state fails.
    auto window = [](const nlohmann::json& d) {
        for (const auto& w : d["ui"]["windows"])
            if (w["id"] == "tests") return w["state"];
        return nlohmann::json();
    };
    EXPECT_EQ(dumps[0]["engine"]["testSignal"], (nlohmann::json{{"pattern", "bars"}, {"output", nullptr}, {"showLabel", false}}));
    EXPECT_EQ(window(dumps[0]), (nlohmann::json{{"tab", "output"}, {"marked", "bars"}, {"label", false},
                                                {"target", "Tutte le uscite"}, {"tone", "right"}}));
    EXPECT_EQ(window(dumps[1])["tab"], "diagnostics");
    EXPECT_EQ(window(dumps[1])["tone"], nullptr) << "leaving the pane stops the tone";
    // The first click on a pattern had turned the signal on, so this one click on the toggle turns
    // it off.
    EXPECT_EQ(dumps[2]["engine"]["testSignal"], nullptr);
    EXPECT_EQ(window(dumps[2])["tab"], "output");
}
