// Masks in the running application: with a red cue on air and an enabled
// mask in the middle of the output, the mapping window's canvas shows the
// output as its projector does, the mask's zone black and the rest red.

#include "model/ShowFile.h"
#include "mapping/MappingAppShots.h"
#include "support/RealApp.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// The limits of red and black lie far apart, so a blended pixel on the mask's edge counts as
// neither.
bool red(QRgb c) { return qRed(c) > 180 && qGreen(c) < 60 && qBlue(c) < 60; }
bool black(QRgb c) { return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30; }

// The picture's outline: the box of the orange corner handles.
QRect orangeBox(const QImage& img) { return canvasBox(img); }

// Takes the pixel at a fraction of the box: with a width of 400, 0.5 is 200 pixels from the left
// edge. Fractions must stay below 1, since 1.0 lands one pixel past the box.
QRgb at(const QImage& img, const QRect& box, double fx, double fy) {
    return img.pixel(box.left() + int(fx * box.width()), box.top() + int(fy * box.height()));
}

// Writes a red picture and a show with one image cue and one masked output into `folder`. A result
// from `write` that tests true counts as a failure and gives an empty path, which the caller must
// check.
QString maskedShow(const QString& folder) {
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = QDir(folder).filePath(QStringLiteral("rosso.png"));
    picture.save(file);
    ShowFile show;
    show.name = QStringLiteral("maschere");
    OutputConfig output(QStringLiteral("Uscita 1"));
    output.windowed = true;
    MappingMask mask;
    mask.name = QStringLiteral("Maschera");
    // A square from 0.35 to 0.65 of the output on both axes. The test's sample points depend on
    // it: 0.5, 0.5 and 0.4, 0.6 fall inside, while 0.15, 0.85 and 0.2 on either axis fall outside.
    mask.points = {{0.35, 0.35}, {0.65, 0.35}, {0.65, 0.65}, {0.35, 0.65}};
    output.mapping.masks.push_back(mask);
    show.outputs = std::vector<OutputConfig>{output};
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::image;
    cue.filePath = file;
    // A cut has no fade, so no half-mixed red reaches the canvas.
    cue.transition = TransitionKind::cut;
    show.cues.push_back(cue);
    const QString path = QDir(folder).filePath(QStringLiteral("maschere.json"));
    return show.write(path) ? QString() : path;
}

}  // namespace

TEST(MasksInTheApplication, TheCanvasShowsAnEnabledMaskBlack) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = maskedShow(app.folder().path());
    ASSERT_FALSE(show.isEmpty());
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("maschere"));
    ASSERT_FALSE(main.isEmpty());

    // GO, then the mapping window.
    app.key(main, QStringLiteral("space"));
    const QString editor = openMappingWindow(app, main);
    ASSERT_FALSE(editor.isEmpty()) << app.log().toStdString();

    QImage shot;
    QRect box;
    // Each try takes a new grab and measures the box again, as the window may still be drawing.
    // The size is tested first: without handles in view the box is too small, and the colour
    // samples are skipped.
    ASSERT_TRUE(waitUntil([&] {
        shot = app.grab(editor);
        box = orangeBox(shot);
        return box.width() > 300 && box.height() > 150 && red(at(shot, box, 0.15, 0.5)) &&
               black(at(shot, box, 0.5, 0.5));
    })) << "the canvas " << box.width() << "x" << box.height() << " in " << shot.width() << "x" << shot.height()
        << ": the picture red outside the mask, black inside";
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save("masks_canvas.png");
    // `shot` and `box` still hold the grab that passed, so these points, right of the mask, above
    // it and off centre inside it, belong to the same frame.
    EXPECT_TRUE(red(at(shot, box, 0.85, 0.5)));
    EXPECT_TRUE(red(at(shot, box, 0.5, 0.2)));
    EXPECT_TRUE(black(at(shot, box, 0.4, 0.6)));
}
