// zevor-probe: `timecode decode-ltc`, `timecode convert`, and the `timecode`
// script verb with the `automation` section of `run`.
#include "automation/AutomationRig.h"
#include "automation/LtcSignal.h"
#include "model/ShowFile.h"
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::runProbe;

// Runs the probe's commands through runProbe and judges them by exit code, output text and, for
// the grabs, the PNG they write. The tests build their input first (an LTC recording, a show
// encoded to a temporary file, a script) and hand over its path or text, so encoding and loading
// are covered too. Script runs are read back as JSON dumps in the order of the script's dump
// lines, and later dumps build on the state left by earlier ones. Exit code 1 stands for input
// that was refused, 2 for a missing argument.
TEST(ProbeTimecode, DecodeLtcPrintsEveryFrameAndItsSample) {
    QTemporaryDir dir;
    test::LtcSignal s;
    s.fps = 29.97;
    s.start = {1, 0, 0, 0, 29.97, true};
    s.frames = 10;
    const QString wav = dir.filePath(QStringLiteral("tc.wav"));
    ASSERT_TRUE(test::writeWav(wav, test::encodeLtc(s), 48000));
    auto r = runProbe({QStringLiteral("timecode"), QStringLiteral("decode-ltc"), wav});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two of the ten encoded frames may be missing, as a decoder can need the edges of the signal
    // to lock. The assertion also keeps the indexing below in range.
    ASSERT_GE(lines.size(), 8);
    // Frame 2 starts two frames' worth of samples in.
    const int k = lines[0].startsWith(QStringLiteral("01:00:00;00")) ? 2 : 1;
    // A line is the timecode, a space and the sample where the frame starts. The semicolon marks
    // drop-frame counting.
    EXPECT_EQ(lines[k].section(QLatin1Char(' '), 0, 0), "01:00:00;02");
    EXPECT_NEAR(lines[k].section(QLatin1Char(' '), 1, 1).toDouble(), test::frameStart(s, 2), 3);
    // At a rate given by the caller.
    r = runProbe({QStringLiteral("timecode"), QStringLiteral("decode-ltc"), wav, QStringLiteral("--fps"), QStringLiteral("30")});
    // The colon before the frames shows that the given rate replaced drop-frame counting. The last
    // digit is left open because the first frame decoded may not be frame 0.
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("01:00:00:0"))) << r.out.toStdString();

    r = runProbe({QStringLiteral("timecode"), QStringLiteral("decode-ltc"), dir.filePath(QStringLiteral("none.wav"))});
    EXPECT_EQ(r.exitCode, 1);
    // The path between the quotation marks changes with the temporary directory, so the message is
    // checked in two halves.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Impossibile leggere «"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("»: il file non si apre"))) << r.err.toStdString();
}

TEST(ProbeTimecode, Convert) {
    // An empty out means that the output is not compared, just the exit code rc.
    struct Row { QStringList args; QString out; int rc; };
    // At 25 fps 3600.5 s is 90012.5 frames; it becomes frame 12 of that second, and the seconds
    // are then worked out again from the whole frame: 90012 / 25 = 3600.48. One frame past
    // 23:59:59:24 wraps to midnight. A value that is not a number counts as zero, and a huge one
    // has to end normally, whatever it prints. Frame 25 is refused because frames run from 0 to 24
    // at this rate, and a timecode without a rate is a usage error.
    const std::vector<Row> rows = {
        {{"01:00:00:12", "--fps", "25"}, "timecode 01:00:00:12\nsecondi 3600.480000\nfrequenza 25 fps\n", 0},
        {{"--seconds", "3600.5", "--fps", "25"}, "timecode 01:00:00:12\nsecondi 3600.480000\nfrequenza 25 fps\n", 0},
        {{"23:59:59:24", "--fps", "25", "--add", "1"}, "timecode 00:00:00:00\nsecondi 0.000000\nfrequenza 25 fps\n", 0},
        {{"00:00:59;29", "--fps", "29.97", "--add", "1"}, "timecode 00:01:00;00\nsecondi 60.000000\nfrequenza 29,97 drop\n", 0},
        {{"--seconds", "nan", "--fps", "25"}, "timecode 00:00:00:00\nsecondi 0.000000\nfrequenza 25 fps\n", 0},
        {{"--seconds", "1e300", "--fps", "25"}, "", 0},
        {{"01:00:00:25", "--fps", "25"}, "", 1},
        {{"01:00:00:00"}, "", 2},
    };
    for (const Row& row : rows) {
        auto r = runProbe(QStringList{QStringLiteral("timecode"), QStringLiteral("convert")} + row.args);
        EXPECT_EQ(r.exitCode, row.rc) << row.args.join(' ').toStdString() << r.err.toStdString();
        if (!row.out.isEmpty()) EXPECT_EQ(r.out, row.out) << row.args.join(' ').toStdString();
    }
}

TEST(ProbeTimecode, RunScriptChasesTheTimecodeItFeeds) {
    ShowFile show;
    auto target = test::generator("1");
    // The event is at 2 s of a 10 s timeline. The same target goes into the timeline and the show,
    // so the event's cue can be found by its ID.
    auto t = test::timeline("T", 10, {{2, "1"}}, {target});
    // The timeline's zero: its position is the incoming timecode less this start.
    t.timecodeStart = QStringLiteral("01:00:00:00");
    show.cues = {target, t};
    const QString path = test::writeTempFile(QStringLiteral("tc.json"), QByteArray::fromStdString(show.encodePretty()));
    const QByteArray script =
        "timecode 01:00:01:10 25\nadvance 0.05\ndump\n"
        "timecode 01:00:02:05 25\nadvance 0.05\ndump\n"
        "timecode 01:00:05:00 25 locate\nadvance 0.05\ndump\n";
    // The dash makes run take its script from the text passed as the second argument.
    auto r = runProbe({QStringLiteral("run"), path, QStringLiteral("-")}, script);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto dumps = test::probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 3u);
    const auto& first = dumps[0]["automation"];
    ASSERT_EQ(first["timelines"].size(), 1u);
    EXPECT_EQ(first["timelines"][0]["cue"], "T");
    EXPECT_EQ(first["timelines"][0]["chasing"], true);
    // Frame 10 at 25 fps is 0.4 s, so the timecode stands 1.4 s after the start, and the 0.05 s
    // advance brings it to 1.45.
    EXPECT_NEAR(first["timelines"][0]["position"].get<double>(), 1.45, 0.02);
    // The script verb reports its values under the MTC source, without any MIDI bytes being sent.
    EXPECT_EQ(first["timecode"]["source"], "mtc");
    EXPECT_EQ(first["timecode"]["text"], "01:00:01:10");
    EXPECT_EQ(first["timecode"]["state"], "In corsa · 25 fps");
    // At 1.45 s the event at 2 s is still ahead. The second timecode gives 2.2 s plus 0.05, past
    // the event, so the next dump has one cue on air.
    EXPECT_TRUE(dumps[0]["onAir"].empty());
    EXPECT_EQ(dumps[1]["onAir"].size(), 1u);
    EXPECT_EQ(dumps[2]["automation"]["timecode"]["state"], "Fermo (locate)");
    // A locate is a standing position: the 0.05 s advance is not added, hence the much tighter
    // tolerance than for running timecode.
    EXPECT_NEAR(dumps[2]["automation"]["timelines"][0]["position"].get<double>(), 5.0, 1e-6);

    // Hour 25 does not exist, and a bad line in the script makes the whole run fail.
    r = runProbe({QStringLiteral("run"), QStringLiteral("new"), QStringLiteral("-")}, "timecode 25:00:00:00 25\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("timecode non valido"))) << r.err.toStdString();
}

TEST(ProbeSchedule, ClockAndAdvanceFireEntriesAcrossBothDaylightSavingDays) {
    // The test main runs every test in Europe/Rome; the probe inherits it.
    ShowFile show;
    auto target = test::generator("1");
    show.cues = {target};
    ShowSchedule s;
    s.enabled = true;
    // No date is set, so the entry comes round again the next day, as the checks of its next time
    // show.
    ScheduleEntry e;
    e.hour = 2;
    e.minute = 30;
    e.action = ScheduleAction::go;
    e.cueID = target.id;
    s.entries = {e};
    show.schedule = s;
    const QString path = test::writeTempFile(QStringLiteral("schedule.json"), QByteArray::fromStdString(show.encodePretty()));
    // Spring: 02:30 does not exist and fires at 03:00. Autumn: 02:30 comes twice and fires once.
    const QByteArray script =
        "clock 2026-03-29T01:58:00\nadvance 0.05\ndump\n"
        "advance 180\ndump\n"
        "clock 2026-10-25T01:58:00\nadvance 0.05\ndump\n"
        "advance 3600\nadvance 3600\ndump\n";
    auto r = runProbe({QStringLiteral("run"), path, QStringLiteral("-")}, script, 240000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    auto dumps = test::probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    // Counts the trigger commands in a dump. The list grows over the whole script, so a later dump
    // includes the earlier triggers.
    auto triggers = [](const Json& d) {
        int n = 0;
        for (const auto& c : d["onCommand"]) n += c["action"] == "trigger";
        return n;
    };
    const auto& spring = dumps[0]["schedule"];
    EXPECT_EQ(spring["entries"][0]["next"], "2026-03-29T03:00:00+02:00");
    // A rfind from position 0 that returns 0 is a test for how the text begins; what follows the
    // cue number is left open.
    EXPECT_EQ(spring["next"].get<std::string>().rfind("oggi alle 03:00: GO cue 1", 0), 0u) << spring.dump();
    EXPECT_EQ(triggers(dumps[1]), 1);
    // From 01:58, 180 seconds lead to 03:01 summer time, because the hour after 02:00 is skipped.
    // The event text gives the moment it fired and the time the entry asks for.
    EXPECT_EQ(dumps[1]["schedule"]["lastEvent"].get<std::string>().rfind("03:00:00 · Orario 02:30: GO cue 1", 0), 0u);
    EXPECT_EQ(dumps[1]["schedule"]["entries"][0]["next"], "2026-03-30T02:30:00+02:00");
    // The jump of the wall clock to October: the March entry was missed, and said so.
    EXPECT_EQ(dumps[2]["schedule"]["entries"][0]["next"], "2026-10-25T02:30:00+02:00");
    // One from March and one from October. The two hours from 01:58 summer time end at 02:58
    // winter time and pass 02:30 twice, so a count of 3 would mean that the repeated hour fired
    // again.
    EXPECT_EQ(triggers(dumps[3]), 2);
    // The offset is back to +01:00, while the wall-clock time stays 02:30.
    EXPECT_EQ(dumps[3]["schedule"]["entries"][0]["next"], "2026-10-26T02:30:00+01:00");
    EXPECT_FALSE(dumps[3]["schedule"]["idle"]["counting"].get<bool>());

    // A date that cannot be read stops the run and prints the form that clock expects.
    r = runProbe({QStringLiteral("run"), QStringLiteral("new"), QStringLiteral("-")}, "clock domani\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("uso: clock AAAA-MM-GGTHH:MM:SS"))) << r.err.toStdString();
}

TEST(ProbeSchedule, GrabScheduleDrawsTheWindowAndListsItsTexts) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("programmazione.png"));
    // Puts the clock at 08:00 so that the 09:30 entry is still to come today; the expected text
    // depends on it.
    const QString script = test::writeTempFile(QStringLiteral("s.txt"), "clock 2026-01-05T08:00:00\nadvance 0.1\n");
    ShowFile show;
    show.cues = {test::generator("1")};
    ShowSchedule s;
    s.enabled = true;
    ScheduleEntry e;
    e.hour = 9;
    e.minute = 30;
    e.action = ScheduleAction::outputOn;
    s.entries = {e};
    show.schedule = s;
    const QString path = test::writeTempFile(QStringLiteral("grab.json"), QByteArray::fromStdString(show.encodePretty()));
    auto r = runProbe({QStringLiteral("grab"), QStringLiteral("schedule"), path, QStringLiteral("--script"), script,
                       QStringLiteral("--size"), QStringLiteral("700x760"), QStringLiteral("--png"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("nextEvent: oggi alle 09:30: Accendi l'uscita"))) << r.out.toStdString();
    // With an entry in the list there must be no such line.
    EXPECT_FALSE(r.out.contains(QStringLiteral("emptyText")));
    const QImage picture(png);
    // An image that fails to load has size 0 by 0, so this also catches a PNG that was not
    // written.
    EXPECT_EQ(picture.size(), QSize(700, 760));
}

}  // namespace
}  // namespace zevor

namespace zevor {
namespace {

TEST(ProbeTimelineEditor, GrabDrawsARunningTimelineWithItsPlayhead) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("timeline.png"));
    ShowFile show;
    const Cue a = test::generator("1"), b = test::generator("2");
    show.cues = {a, b, test::timeline("9", 12, {{0, "1"}, {2, "2"}, {8, "2", TimelineAction::stop}}, {a, b})};
    const QString path = test::writeTempFile(QStringLiteral("tl.json"), QByteArray::fromStdString(show.encodePretty()));
    // The timeline has to be running before the grab: the script starts cue 9 and lets 3 s pass,
    // which puts the playhead at 3.
    const QString script =
        test::writeTempFile(QStringLiteral("tl.txt"), "{\"action\":\"goNumber\",\"text\":\"9\"}\nadvance 3\n");
    auto r = runProbe({QStringLiteral("grab"), QStringLiteral("timeline-editor"), path, QStringLiteral("--cue"),
                       QStringLiteral("9"), QStringLiteral("--script"), script, QStringLiteral("--size"),
                       QStringLiteral("1100x560"), QStringLiteral("--png"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Block lengths follow from the events. Cue 2 starts at 2 s and is stopped at 8 s, so it lasts
    // 6 s; cue 1 has no stop and reaches the end of the view at 14.2 s. A stop is drawn as a 0.1 s
    // block.
    for (const char* want : {"Durata (s): 12 · lunghezza 12 s · vista 14.2 s", "Alla fine: Lascia tutto in onda",
                             "Pulsante: Stop", "Timecode: Spento · --:--:--:-- · Timecode spento",
                             "Segue il timecode: no", "GO 1 · a 0 s · dura 14.2 s", "GO 2 · a 2 s · dura 6 s",
                             "STOP 2 · a 8 s · dura 0.1 s"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(want))) << want << "\n" << r.out.toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("Playhead: 3"))) << r.out.toStdString();

    // The picture has the red playhead and the green, orange-free blocks.
    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(1100, 560));
    int red = 0, green = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The playhead's colour is matched exactly, so blended edge pixels do not count. The
            // green test takes a range of shades.
            red += c.red() == 255 && c.green() == 59 && c.blue() == 48;
            green += c.green() > 150 && c.red() < 80 && c.blue() < 110;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(green, 1000);

    // A cue that is not a timeline, and no --cue.
    r = runProbe({QStringLiteral("grab"), QStringLiteral("timeline-editor"), path, QStringLiteral("--cue"),
                  QStringLiteral("1"), QStringLiteral("--png"), png});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("nessun cue timeline con il numero 1")));
    // Cue 1 above exists but is a generator, which is refused input; leaving out the cue
    // altogether is a usage error.
    r = runProbe({QStringLiteral("grab"), QStringLiteral("timeline-editor"), path, QStringLiteral("--png"), png});
    EXPECT_EQ(r.exitCode, 2);
}

}  // namespace
}  // namespace zevor
