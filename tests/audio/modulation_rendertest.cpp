// An oscillator on a cue's opacity, seen from outside: zevor-probe pictures
// of the program at two virtual times, and the `modulation` dump section.
#include "audio/BlinkingCue.h"
#include "support/Probe.h"

#include "model/ShowFile.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::probeDumps;
using test::runProbe;
using test::writeTempFile;

// Cue 1: solid white, its opacity moved by a square oscillator of one cycle a
// second (full for the first half of each second after launch, off after).
QString writeShow(const QTemporaryDir& dir) {
    ShowFile show;
    show.name = "Modulazione";
    const Cue c = test::blinkingCue("#FFFFFF", 1);
    show.cues = {c};
    const QString path = dir.filePath("modulazione.zvs");
    EXPECT_FALSE(show.write(path));
    return path;
}

TEST(ModulationRender, AnOscillatorOnOpacityShowsInPicturesAtTwoTimes) {
    QTemporaryDir dir;
    const QString show = writeShow(dir);
    struct Time {
        const char* advance;
        int grey;  // the centre pixel
    };
    for (const Time& t : {Time{"0.25", 255}, Time{"0.75", 0}, Time{"1.2", 255}}) {
        SCOPED_TRACE(t.advance);
        const QByteArray script = QByteArray(R"({"action":"goNumber","text":"1"})") + "\nadvance " + t.advance + "\n";
        const QString png = dir.filePath(QString("a%1.png").arg(t.advance));
        const auto r = runProbe({"render", show, "--script", writeTempFile("s.txt", script), "--program", "--size",
                                 "160x90", "--png", png});
        if (r.exitCode == 1 && r.err.contains("rendering impossibile")) GTEST_SKIP() << r.err.toStdString();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QColor centre = QImage(png).pixelColor(80, 45);
        EXPECT_NEAR(centre.red(), t.grey, 6);
        EXPECT_NEAR(centre.green(), t.grey, 6);
    }
}

TEST(ModulationRender, DumpShowsEachOnAirElementsModulatedValues) {
    QTemporaryDir dir;
    const QString show = writeShow(dir);
    const QByteArray script = "{\"action\":\"goNumber\",\"text\":\"1\"}\nadvance 0.25\ndump\nadvance 0.5\n"
                              "tap\nbpm 500\nmacro 2 0.4\nadvance 0.02\ndump\n";
    const auto r = runProbe({"run", show, "-"}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << r.out.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u);
    const auto& first = dumps[0]["modulation"];
    ASSERT_EQ(first["elements"].size(), 1u) << first.dump();
    EXPECT_EQ(first["elements"][0]["cue"], "1");
    EXPECT_EQ(first["elements"][0]["modulations"][0]["value"], 1.0);
    EXPECT_EQ(first["elements"][0]["modulated"]["opacity"], 1.0);
    const auto& second = dumps[1]["modulation"];
    EXPECT_EQ(second["elements"][0]["modulated"]["opacity"], 0.0);
    EXPECT_EQ(second["bpm"], 300.0);
    EXPECT_EQ(second["macros"][1], 0.4);
    // The tap put beat 0 at most 0.02 s (a tenth of a beat at 300 BPM) before the last tick.
    EXPECT_GT(second["beatPulse"].get<double>(), 0.6) << second.dump();
}

}  // namespace
}  // namespace zevor
