// zevor-probe render-test draws its built-in tree into a PNG, and render draws
// 4K outputs (needs X and OpenGL).
#include "support/Probe.h"

#include "model/ShowFile.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// Each test here runs the probe and judges it by exit code, printed text and written files. Exit
// code 1 together with a message about missing rendering skips the test, so a machine without
// OpenGL does not count as a failure, while any other nonzero code fails it. Refused arguments
// must give 2, which keeps a wrong call apart from a failed drawing.
TEST(ProbeRenderTest, WritesThePictureAndRefusesBadArguments) {
    QTemporaryDir dir;
    const QString png = dir.filePath("tree.png");
    auto r = zevor::test::runProbe({"render-test", png, "--size", "320x180"});
    if (r.exitCode == 1 && r.err.contains("OpenGL")) GTEST_SKIP() << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("immagine 320x180 ")) << r.out.toStdString();
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(320, 180));
    // Red over blue at half opacity each, over the grey ground (40).
    const QColor mix = img.pixelColor(int(320 * 0.875), 180 - 1 - int(180 * 0.15));
    // Worked from the ground up: blue at half over 40 gives red 20 and blue 147.5, then red at
    // half over that gives red 137.5 and blue 73.75. The sampled pixel is (280, 152), and the
    // margin of 3 allows for rounding.
    EXPECT_NEAR(mix.red(), 138, 3);
    EXPECT_NEAR(mix.blue(), 74, 3);

    // Three separate refusals: no file to write, a size with zero width, and a scale of 99.
    for (const QStringList& bad : {QStringList{"render-test"}, QStringList{"render-test", png, "--size", "0x10"},
                                   QStringList{"render-test", png, "--scale", "99"}}) {
        auto e = zevor::test::runProbe(bad);
        EXPECT_EQ(e.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(e.err.isEmpty());
    }
}

// zevor-probe render of 4K outputs: a quarter-size corner pin, a keystone and
// an LED wall of two 3840 × 1080 strips folded onto one 3840 × 2160 signal.
// The canvas is the wall (7680 × 1080): its left half red, its right half
// green, shown as a band across the middle of each piece.
namespace k4 {

// Fractions run from the top left with y down. The upper clamp keeps 1.0 inside the picture: at
// width 3840 it gives column 3839, not 3840.
QColor pixel(const QImage& img, double x, double y) {
    return img.pixelColor(std::min(int(x * img.width()), img.width() - 1), std::min(int(y * img.height()), img.height() - 1));
}

// Compares channel by channel with a tolerance of 12 and ignores alpha.
bool isColour(QColor c, QColor want) {
    return std::abs(c.red() - want.red()) <= 12 && std::abs(c.green() - want.green()) <= 12 &&
           std::abs(c.blue() - want.blue()) <= 12;
}

}  // namespace k4

TEST(ProbeRender4K, EveryPieceOfEveryOutputIsDrawn) {
    QTemporaryDir dir;
    // 256 × 36 has the canvas's proportions (both sides times 30), so the picture fills it
    // undistorted and the colours meet at canvas x 3840.
    QImage halves(256, 36, QImage::Format_RGB32);
    halves.fill(Qt::green);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 128; ++x) halves.setPixelColor(x, y, Qt::red);
    const QString picture = dir.filePath("meta.png");
    ASSERT_TRUE(halves.save(picture));

    zevor::ShowFile show;
    show.name = "Uscite 4K";
    zevor::Cue image;
    image.number = "1";
    image.kind = zevor::CueKind::image;
    image.filePath = picture;
    image.transition = zevor::TransitionKind::cut;
    show.cues = {image};
    zevor::ScreenLayout layout;
    layout.canvasWidth = 7680;
    layout.canvasHeight = 1080;
    // No screens are added to this layout, so blackout outside them is off and the black samples
    // depend on the output mapping alone.
    layout.blackOutsideScreens = false;
    show.layout = layout;
    zevor::OutputConfig quarter("Quarto"), keystone("Trapezio"), led("LED");
    // Corners go top left, top right, bottom right, bottom left. On 3840 × 2160 this piece spans x
    // 1920 to 2880 and y 1080 to 1620.
    quarter.mapping.corners = {{0.5, 0.5}, {0.75, 0.5}, {0.75, 0.75}, {0.5, 0.75}};
    keystone.mapping.corners = {{0.05, 0}, {0.95, 0.03}, {1, 1}, {0, 0.96}};
    led.pixelMap.enabled = true;
    led.pixelMap.outputWidth = 3840;
    led.pixelMap.outputHeight = 2160;
    // Slice 0 takes canvas x 0 to 3840 to the top of the signal, slice 1 takes x 3840 to 7680 to y
    // 1080. The top half is therefore red and the bottom half green.
    for (int i = 0; i < 2; ++i) {
        zevor::PixelSlice slice;
        slice.source = zevor::PixelRect{double(i) * 3840, 0, 3840, 1080};
        slice.y = double(i) * 1080;
        led.pixelMap.slices.push_back(slice);
    }
    // The order matters: the cases below pick outputs by position, counted from 1.
    show.outputs = std::vector<zevor::OutputConfig>{quarter, keystone, led};
    const QString path = dir.filePath("uscite.zvs");
    auto error = show.write(path);
    ASSERT_FALSE(error) << error->toStdString();
    const QString script = dir.filePath("go.txt");
    {
        // The inner block closes the file, so the line is flushed to disk before the probe reads
        // it.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text must match the cue's number set above, or the GO finds no picture to show.
        f.write(R"({"action":"goNumber","text":"1"})" "\n");
    }

    const QColor red(255, 0, 0), green(0, 255, 0), black(0, 0, 0);
    const struct {
        const char* output;
        // Output 1 changes colour at x 0.625, midway between 0.5 and 0.75, so 0.56 is red and 0.69
        // green. Its black points lie left, right and above the piece. In output 2, (0.5, 0.1) is
        // inside the keystone but above the band, and (0.01, 0.995) is below its bottom edge.
        std::vector<std::tuple<double, double, QColor>> samples;  // output fractions, y down
    } cases[] = {
        {"1", {{0.56, 0.62, red}, {0.69, 0.62, green}, {0.45, 0.62, black}, {0.8, 0.62, black}, {0.62, 0.45, black}}},
        {"2", {{0.25, 0.47, red}, {0.75, 0.47, green}, {0.5, 0.1, black}, {0.01, 0.995, black}}},
        {"3", {{0.25, 0.25, red}, {0.75, 0.25, red}, {0.25, 0.75, green}, {0.75, 0.75, green}}},
    };
    for (const auto& c : cases) {
        const QString png = dir.filePath(QString("uscita%1.png").arg(c.output));
        const auto r = zevor::test::runProbe({"render", path, "--script", script, "--output", c.output, "--size",
                                              "3840x2160", "--png", png}, {}, 240000);
        if (r.exitCode == 1 && r.err.contains("rendering impossibile")) GTEST_SKIP() << r.err.toStdString();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // A missing or unreadable PNG gives a null image, which the size check stops before any
        // pixel is read.
        const QImage img = QImage(png).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(img.size(), QSize(3840, 2160));
        // These are EXPECTs, so one wrong sample does not hide the others.
        for (const auto& [x, y, want] : c.samples)
            EXPECT_TRUE(k4::isColour(k4::pixel(img, x, y), want))
                << "output " << c.output << " at " << x << ", " << y << ": " << k4::pixel(img, x, y).name().toStdString()
                << " instead of " << want.name().toStdString();
    }
}

// zevor-probe present opens output windows that present, and reports each
// one's frames and longest gap; wrong arguments are refused. `run`'s
// dump has the frame clock's section.
TEST(ProbePresent, OutputWindowsPresentAndEachIsReported) {
    const QString script = zevor::test::writeTempFile(QStringLiteral("go.txt"), "add generator solid\n");
    auto r = zevor::test::runProbe({"present", "new", "--script", script, "--outputs", "2", "--for", "3", "--go"});
    if (r.exitCode == 1 && r.err.contains("OpenGL")) GTEST_SKIP() << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One refresh line, one line for each of the two windows and one for the main thread. It must
    // be an ASSERT, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("aggiornamento ")) << lines[0].toStdString();
    for (int w = 1; w <= 2; ++w) {
        const QString& line = lines[w];
        EXPECT_TRUE(line.startsWith(QStringLiteral("finestra %1: fotogrammi ").arg(w))) << line.toStdString();
        // The GO's picture is swapped at least once in the three seconds.
        EXPECT_GE(line.section(' ', 3, 3).remove(',').toInt(), 1) << line.toStdString();
        EXPECT_TRUE(line.contains("intervallo massimo ") && line.contains(", GO→primo fotogramma "))
            << line.toStdString();
    }
    EXPECT_TRUE(lines[3].startsWith("thread principale per fotogramma: medio ")) << lines[3].toStdString();

    // Each call breaks one rule: zero outputs, no duration, no show.
    for (const QStringList& bad : {QStringList{"present", "new", "--outputs", "0", "--for", "1"},
                                   QStringList{"present", "new", "--outputs", "2"},
                                   QStringList{"present", "--outputs", "2", "--for", "1"}}) {
        auto e = zevor::test::runProbe(bad);
        EXPECT_EQ(e.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(e.err.contains("uso: zevor-probe present")) << e.err.toStdString();
    }

    // The dump command is passed as the probe's input. Only the presence of the keys is checked,
    // not their values.
    auto d = zevor::test::runProbe({"run", "new", "-"}, "dump\n");
    ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
    EXPECT_TRUE(d.out.contains("\"clockFrames\"") && d.out.contains("\"frames\"")) << d.out.toStdString();
}

}  // namespace
