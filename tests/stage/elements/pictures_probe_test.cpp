// zevor-probe picture end to end. With OpenGL (under X) the probe renders the
// whole stage; without it (offscreen) it writes the element's own picture.
#include "support/Probe.h"

#include <QImage>
#include <gtest/gtest.h>

using zevor::test::runProbe;
using zevor::test::writeTempFile;

TEST(PicturesProbe, WritesTheGeneratedPictureOfACue) {
    const QString cue = writeTempFile(
        "bars.json", R"({"kind": "generator", "frame": {"x": 0, "y": 0, "width": 0.5, "height": 1},
                         "generator": {"style": "bars", "color1": "#FFFFFF", "color2": "#000000",
                                       "divisions": 16, "vertical": false}})");
    // Creates the file only to obtain a path; the probe then writes the picture over it.
    const QString png = writeTempFile("bars.png", "");
    // On a stage of 640 × 360 the half-width box is 320 × 360 points. At scale 2 that is 640 × 720
    // pixels, or 1280 × 720 for the whole stage.
    const auto r = runProbe({"picture", cue, png, "640x360", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("riquadro: 320x360 punti")) << r.out.toStdString();
    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    const bool stage = img.size() == QSize(1280, 720);
    EXPECT_TRUE(stage || img.size() == QSize(640, 720)) << img.width() << "x" << img.height();
    EXPECT_TRUE(r.out.contains(stage ? "immagine: 1280x720 pixel" : "immagine: 640x720 pixel")) << r.out.toStdString();
    // 0.75 × 255 = 191.25, rounded to 191. The box starts at the left edge, so this pixel is in
    // the first bar in both pictures.
    EXPECT_EQ(img.pixel(10, 10), qRgb(191, 191, 191));  // the first bar, 75 % white
    // The box ends at x = 640, so this pixel exists only in the stage picture.
    if (stage)
        EXPECT_EQ(img.pixel(1000, 10), qRgb(0, 0, 0));  // the stage outside the box is black
}

TEST(PicturesProbe, RefusesOtherKindsAndBadArguments) {
    const QString video = writeTempFile("video.json", R"({"kind": "video"})");
    const auto r = runProbe({"picture", video, "/tmp/none.png"});
    // Exit code 1 means the cue was refused, 2 that the command line was wrong.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("solo cue di testo, generatore o tabellone")) << r.err.toStdString();
    // A video cue alone would give 1, so getting 2 shows that the size argument is checked first.
    EXPECT_EQ(runProbe({"picture", video, "/tmp/none.png", "grande"}).exitCode, 2);
    EXPECT_EQ(runProbe({"picture", video}).exitCode, 2);
    const QString broken = writeTempFile("broken.json", R"({"kind": "text", "text": {"content": "x"}})");
    const auto b = runProbe({"picture", broken, "/tmp/none.png"});
    EXPECT_EQ(b.exitCode, 1);
    // The message gives the full path of the missing field.
    EXPECT_TRUE(b.err.contains("Cue non leggibile: «text.fontName»: manca")) << b.err.toStdString();
}
