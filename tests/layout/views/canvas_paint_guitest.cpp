// What the canvas paints, read back from a grab of the widget.
#include "../editor/EditorRig.h"

#include "layout/views/LayoutCanvas.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

bool reddish(QRgb c) { return qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90; }

int countIn(const QImage& img, const QRect& r, const std::function<bool(QRgb)>& test) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(img.pixel(x, y))) ++n;
    return n;
}

}  // namespace

TEST(LayoutCanvasPaint, ShapedLockedAndOffScreensInLayerOrder) {
    EditorRig rig;
    StageScreen shaped(QStringLiteral("Forma"), {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}, 0);  // triangle, bottom right quarter
    StageScreen locked;
    locked.name = QStringLiteral("Fermo");
    locked.frame = {0.05, 0.05, 0.3, 0.3};
    locked.locked = true;
    locked.colorIndex = 1;
    StageScreen off;
    off.name = QStringLiteral("Spento");
    off.frame = {0.05, 0.6, 0.3, 0.3};
    off.enabled = false;
    off.colorIndex = 2;
    rig.show->updateLayout([&](ScreenLayout& l) {
        l.screens = {shaped, locked, off};
        l.canvasWidth = 1600;
        l.canvasHeight = 900;
    });
    LayoutCanvas canvas(*rig.editor);
    canvas.resize(800, 450);
    const QImage img = canvas.grab().toImage();
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) img.save(QStringLiteral("layout_canvas.png"));

    // Fill: grey 0.1 away from everything (off the grid lines).
    const QRgb bg = img.pixel(445, 20);
    EXPECT_NEAR(qRed(bg), 26, 3);
    EXPECT_EQ(qRed(bg), qBlue(bg));
    // Grid: a tenth line is a little lighter than the fill.
    EXPECT_GT(qRed(img.pixel(480, 20)), qRed(bg));
    // The shaped screen fills only its triangle: its frame's empty corner stays the plain fill.
    const QRgb inside = img.pixel(460, 300);
    const QRgb corner = img.pixel(780, 430);
    EXPECT_GT(qBlue(inside), qBlue(bg) + 20);
    // One fill at 0.22 of the screen's colour over the canvas grey, not two.
    EXPECT_NEAR(qBlue(inside), qBlue(bg) + 0.22 * (255 - qBlue(bg)), 6);
    EXPECT_NEAR(qGreen(inside), qGreen(bg) + 0.22 * (0.65 * 255 - qGreen(bg)), 6);
    EXPECT_NEAR(qBlue(corner), qBlue(bg), 4);
    // The off screen's label says SPENTO in red; the locked one has none.
    const QRect offLabel(40, 270, 120, 60);
    const QRect lockedLabel(40, 22, 120, 60);
    EXPECT_GT(countIn(img, offLabel, reddish), 10);
    EXPECT_EQ(countIn(img, lockedLabel, reddish), 0);
    // Labels sit on black at 0.55: darker than their screen's fill.
    EXPECT_LT(qRed(img.pixel(42, 24)), qRed(img.pixel(200, 120)) - 20);
}

TEST(LayoutCanvasPaint, SelectionDrawsHandlesAndATinyScreenKeepsItsBox) {
    EditorRig rig;
    StageScreen tiny;
    tiny.name = QString();
    tiny.frame = {0.5, 0.5, 0.0001, 0.0001};
    StageScreen big;
    big.frame = {0.1, 0.1, 0.25, 0.25};
    big.colorIndex = 4;
    rig.show->updateLayout([&](ScreenLayout& l) { l.screens = {tiny, big}; });
    rig.editor->setSelectedID(big.id);
    LayoutCanvas canvas(*rig.editor);
    canvas.resize(800, 450);
    const QImage img = canvas.grab().toImage();
    // The square handle on the bottom right corner (280, 157.5) is the screen's colour with a white border.
    const QRgb handle = img.pixel(282, 160);
    const QColor c = big.color();
    EXPECT_NEAR(qRed(handle), c.red(), 25);
    EXPECT_NEAR(qGreen(handle), c.green(), 25);
    // The tiny screen still shows a 4-point box of its colour's outline.
    const QRect box(400, 225, 4, 4);
    EXPECT_GT(countIn(img, box, [](QRgb p) { return qBlue(p) > 60; }), 3);
}

TEST(LayoutCanvasPaint, UnderlyingLayersFollowOutputsAndSize) {
    EditorRig rig;
    LayoutCanvas canvas(*rig.editor);
    canvas.resize(800, 450);
    const auto column = [](const QImage& img, int x) {
        int lit = 0;
        for (int y = 0; y < img.height(); ++y) lit += qRed(img.pixel(x, y)) > 60;
        return lit;
    };
    const QImage before = canvas.grab().toImage();
    EXPECT_LT(column(before, 400), 20);
    // The output now shows the left half: its dashed border runs down the middle.
    auto outputs = rig.engine.outputs();
    ASSERT_FALSE(outputs.empty());
    outputs[0].region = {0, 0, 0.5, 1};
    rig.engine.setOutputs(outputs);
    const QImage after = canvas.grab().toImage();
    EXPECT_GT(column(after, 400) + column(after, 399), 100);
    // A new size draws the layers anew at that size.
    canvas.resize(400, 225);
    const QImage small = canvas.grab().toImage();
    ASSERT_EQ(small.size(), QSize(400, 225));
    EXPECT_GT(column(small, 200) + column(small, 199), 50);
}
