// The projector side of the mapping window through `zevor-probe run`: a
// script sets a display, tiles three outputs, lays out an LED wall and
// places a photo, and `dump` shows what was stored; the preview verb; a FIFO
// named as the photo does not hold the run.

#include "support/Probe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace zevor::test;
using nlohmann::json;

namespace {

const QString kShow = QStringLiteral(ZEVOR_TEST_DATA "/projector_show.json");

// The mapping part of the last dump, or JSON null when the run printed none, since back() on an
// empty list is undefined.
json lastMapping(const ProbeResult& r) {
    const auto dumps = probeDumps(r.out);
    if (dumps.empty()) return nullptr;
    return dumps.back()["mapping"];
}

}  // namespace

TEST(ProjectorProbe, DisplayTilingLEDWallAndPhotoAreStored) {
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("facciata.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x200"),
                                                            QStringLiteral("xc:#3080c0"), photo}),
              0);
    // The raw string has its own delimiter S because the preset name is followed by a bracket and
    // a quote, which would end a plain one. The %1 is filled with the photo's path. The overlap is
    // set before tiling, and output 3 is chosen only afterwards, so the region checked below comes
    // from the tiling and not from a later edit.
    const QString script = writeTempFile(QStringLiteral("proiettore.txt"), QStringLiteral(R"S(mapping open
mapping connect HDMI-1 3840x2160
mapping mode projector
mapping display HDMI-1
mapping name "Sala grande"
mapping flipV on
mapping add-output
mapping add-output
mapping output 1
mapping switch advanced on
mapping overlap 30
mapping tile
mapping output 3
mapping mode projector
mapping led on
mapping led wall "Tela intera (1920×1080)"
mapping led set wall.width 5000.5
mapping led fold
mapping led add-part
mapping led set slice.4.x -2.5
mapping photo %1
advance 0.1
mapping photo set scale 0.5
mapping photo show on
dump
mapping output 1
dump
)S").arg(photo).toUtf8());
    const auto r = runProbe({QStringLiteral("run"), kShow, script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out.toStdString();

    // The third output: an LED wall and a photo.
    const json third = dumps[0]["mapping"];
    // The typed 30 % stays in the field, while the note tells that 25 % is what tiling uses.
    EXPECT_EQ(third["tiling"]["note"],
              "Sovrapposizione ridotta al 25 %: oltre, tre proiettori illuminerebbero la stessa zona.");
    EXPECT_EQ(third["tiling"]["overlapText"], "30%");
    // With an overlap of o of the canvas, three equal outputs are (1 + 2o) / 3 wide. At 0.25 that
    // is 0.5, with starts at 0, 0.25 and 0.5, so the third begins just where the first ends. At
    // 0.30 it would begin at 0.467, before the first ends at 0.533.
    EXPECT_EQ(third["projector"]["region"], json::array({0.5, 0.0, 0.5, 1.0}));
    // Blend widths are fractions of the output and not of the canvas: 0.25 shared out of a width
    // of 0.5 gives 0.5.
    EXPECT_EQ(third["blend"]["left"], 0.5);
    const json led = third["led"];
    EXPECT_EQ(led["enabled"], true);
    EXPECT_EQ(led["signal"], json::array({1920.0, 1080.0}));  // no display on this output
    // Wall sizes are whole pixels: the 5000.5 from the script is stored as 5001.
    EXPECT_EQ(led["wall"], json::array({0.0, 0.0, 5001.0, 1080.0}));
    EXPECT_EQ(led["wallLabel"], "5001×1080 px");
    // A wall 5001 px wide in a signal of 1920 needs three strips (1920 + 1920 + 1161); the added
    // part is the fourth.
    ASSERT_EQ(led["slices"].size(), 4u);
    EXPECT_EQ(led["slices"][3]["name"], "Parte 4");
    // Halves round away from zero for negative positions too, so -2.5 becomes -3.
    EXPECT_EQ(led["slices"][3]["x"], -3.0);
    // One strip is 1080 high and fills the signal's height, which leaves no room for strips 2 and
    // 3. Part 4 starts at x -3, left of the signal.
    EXPECT_EQ(led["warning"], "Striscia 2, Striscia 3, Parte 4 esce dal segnale: il processore non la riceve.");
    EXPECT_EQ(led["buttons"], json::array({"Disponi automaticamente", "Tela grande come il wall", "Aggiungi parte"}));
    // The signal is fitted into a box of 300 × 150: the scale is 150 / 1080, the width 1920 ·
    // 0.13889 = 266.6667, and half of the remaining 33.3333 goes to the left. The dump rounds to
    // four decimals.
    EXPECT_EQ(led["preview"]["signal"], json::array({16.6667, 0.0, 266.6667, 150.0}));
    const json ph = third["photo"];
    EXPECT_EQ(ph["file"], "facciata.png");
    EXPECT_EQ(ph["missing"], false);
    EXPECT_EQ(ph["scale"], 0.5);
    EXPECT_EQ(ph["shown"], true);
    EXPECT_EQ(ph["rows"][1], json::array({"Dimensione", "50%"}));
    // Only the kind is checked: an array means the photo was decoded and placed, where a photo
    // that cannot be read gives null.
    EXPECT_TRUE(ph["overlay"].is_array());
    EXPECT_EQ(third["referenceOn"], json::array({"Uscita 3"}));

    // The first output: named, on the display, flipped, tiled.
    const json first = dumps[1]["mapping"];
    EXPECT_EQ(first["projector"]["name"], "Sala grande");
    EXPECT_EQ(first["projector"]["displayName"], "HDMI-1");
    EXPECT_EQ(first["projector"]["display"], "HDMI-1 — 3840×2160");
    EXPECT_EQ(first["projector"]["flipV"], true);
    // The first of the three tiles. It meets its neighbour only on the right, from 0.25 to 0.5, so
    // its right blend is half of its own width.
    EXPECT_EQ(first["projector"]["region"], json::array({0.0, 0.0, 0.5, 1.0}));
    EXPECT_EQ(first["blend"]["right"], 0.5);
    EXPECT_EQ(first["blend"]["rows"][1], json::array({"Destra", "50.0%"}));
    EXPECT_EQ(first["photo"], nullptr);
    // The LED wall and the photo were set on output 3 and must not show up on this one.
    EXPECT_EQ(first["led"]["enabled"], false);
}

// A display can report a side of 0: both ways of listing displays take it,
// and the window measures such an output as at least 1 pixel a side.
TEST(ProjectorProbe, DisplaysReportingASideOfZeroCanBeConnected) {
    // The last line is wrong on purpose: a negative side is refused where 0 is taken. It is the
    // ninth line, the number the error must carry, so adding a line to the script changes the
    // expectation.
    const QString script = writeTempFile(QStringLiteral("zero.txt"), QByteArrayLiteral(R"S(displays DP-1 1920x1080 HDMI-2 1920x0
mapping open
mapping mode projector
mapping display HDMI-2
dump
mapping connect USB-C 0x0
mapping display USB-C
dump
mapping connect USB-D -1x5
)S"));
    const auto r = runProbe({QStringLiteral("run"), kShow, script});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("riga 9"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("«mapping connect» vuole"))) << r.err.toStdString();
    // Both dumps come before the failing line, and their output must survive the exit with code 1.
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 2u) << r.out.toStdString() << r.err.toStdString();
    const json half = dumps[0]["mapping"], none = dumps[1]["mapping"];
    // The label repeats what the display reported, 0 included; only the measured size is raised to
    // 1.
    EXPECT_EQ(half["projector"]["display"], "HDMI-2 — 1920×0");
    EXPECT_EQ(half["outputSize"], json::array({1920, 1}));
    EXPECT_EQ(none["projector"]["display"], "USB-C — 0×0");
    EXPECT_EQ(none["outputSize"], json::array({1, 1}));
    // The JSON library writes NaN and infinity as null, so a division by a side of 0 would show
    // here as a value that is not a number.
    for (const json& m : {half, none})
        for (const json& side : m["picture"]) EXPECT_TRUE(side.is_number()) << m["picture"].dump();
}

// In each script the last line is the one refused, and the lines before it set up the state that
// makes it wrong: a word of the projector mode used outside it, tiling with a single output, or a
// part that is switched off.
TEST(ProjectorProbe, WordsOutsideTheirModeOrStateAreRefused) {
    struct Case {
        const char* script;
        const char* error;
    } cases[] = {
        {"mapping open\nmapping name \"X\"\n", "questa parola vale nel modo «Proiettore»"},
        {"mapping open\nmapping mode projector\nmapping tile\n", "«Più proiettori» non c'è ora"},
        {"mapping open\nmapping mode projector\nmapping led fold\n", "la pixel map è spenta"},
        {"mapping open\nmapping mode projector\nmapping blend gamma 2\n", "la sfumatura è spenta"},
        {"mapping open\nmapping photo set scale 2\n", "l'uscita non ha una foto"},
        {"mapping open\nmapping mode projector\nmapping display Nessuno-Qui\n", "nessun display «Nessuno-Qui»"},
    };
    for (const auto& c : cases) {
        const auto r = runProbe({QStringLiteral("run"), kShow, writeTempFile(QStringLiteral("s.txt"), c.script)});
        EXPECT_NE(r.exitCode, 0) << c.script;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.error))) << c.script << r.err.toStdString();
    }
}

// A show can name any path as the photo: a FIFO is refused at once and shown
// as missing, and the run goes on.
TEST(ProjectorProbe, AFifoAsThePhotoDoesNotHoldTheRun) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("foto.jpg"));
    // Opening a FIFO to read blocks until someone opens it to write, and nobody does here.
    // encodeName() gives the path in the bytes the file system expects.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString script = writeTempFile(QStringLiteral("fifo.txt"),
                                         QStringLiteral("mapping open\nmapping photo %1\nadvance 0.1\ndump\n").arg(fifo).toUtf8());
    QElapsedTimer t;
    t.start();
    const auto r = runProbe({QStringLiteral("run"), kShow, script}, {}, 20000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The limit covers the whole run, start of the process included, so it is wide enough for a
    // slow machine and still far from an endless wait.
    EXPECT_LT(t.elapsed(), 10000);
    const json m = lastMapping(r);
    // The path stays stored as the output's photo; it is shown as missing and has no overlay.
    EXPECT_EQ(m["photo"]["missing"], true);
    EXPECT_EQ(m["photo"]["overlay"], nullptr);
}

TEST(ProjectorProbe, PixelMapPreviewPrintsTheRectanglesAndWritesThePicture) {
    QTemporaryDir dir;
    const QString map = writeTempFile(QStringLiteral("map.json"), R"({
        "enabled": true, "outputWidth": 3840, "outputHeight": 1080,
        "slices": [
          {"id": "00000000-0000-4000-8000-000000000031", "name": "Sinistra", "source": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "x": 0, "y": 0},
          {"id": "00000000-0000-4000-8000-000000000032", "name": "Destra", "source": {"x": 1920, "y": 0, "width": 1920, "height": 1080}, "x": 1920, "y": 0}
        ]})");
    const QString png = dir.filePath(QStringLiteral("anteprima.png"));
    const auto r = runProbe({QStringLiteral("pixelmap-preview"), map, QStringLiteral("300x150"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The 3840 × 1080 signal fits 300 × 150 by its width: the scale is 300 / 3840 = 0.078125, the
    // height 84.375, and (150 - 84.375) / 2 = 32.8125 is left above and below. Each part is 1920 ·
    // 0.078125 = 150 wide.
    EXPECT_EQ(r.out, QStringLiteral("segnale 0 32.8125 300 84.375\n"
                                    "parte Sinistra 0 32.8125 150 84.375\n"
                                    "parte Destra 150 32.8125 150 84.375\n"));
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(300, 150));
    // Row 10 lies above 32.8125, in the strip the signal leaves free, and must stay transparent.
    EXPECT_EQ(img.pixelColor(150, 10).alpha(), 0);  // outside the signal
    EXPECT_GT(img.pixelColor(40, 75).blue(), img.pixelColor(40, 75).red());  // the first palette colour, blue
    EXPECT_GT(img.pixelColor(260, 75).red(), img.pixelColor(260, 75).blue());  // the second, orange

    // A size with a side of 0 is a wrong argument and ends with 2; a map that cannot be read ends
    // with 1.
    const auto bad = runProbe({QStringLiteral("pixelmap-preview"), map, QStringLiteral("0x10"), png});
    EXPECT_EQ(bad.exitCode, 2);
    const auto missing = runProbe({QStringLiteral("pixelmap-preview"), dir.filePath("nessuna.json"), QStringLiteral("300x150"), png});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("pixel map non letta")));
}
