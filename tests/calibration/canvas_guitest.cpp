// The calibration canvas on the offscreen platform: the fit with black bars,
// the drag threshold and clamping, the grid's lines and the kept tint switch.
#include "CalibrationRig.h"
#include "calibration/views/CalibrationCanvas.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Sends a left-button event straight to the widget. sendEvent returns after the widget has handled
// it, so a check on the next line sees the effect. A release reports no button as held, as Qt does
// for a real one.
void mouse(QWidget& w, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// Compared in both directions: the canvas shows it before a scan and must show something else in
// result mode.
const QString kPreviewCaption = QStringLiteral("Anteprima della camera: inquadra tutta la superficie.");

}  // namespace

TEST(CalibrationCanvas, FitsThePictureWithBarsAndFallsBackToFourByThree) {
    struct Case {
        QSizeF canvas;
        double aspect;
        QRectF want;
    };
    // The shorter fit wins and the rest is split evenly. 800 × 300 at 4:3 allows a width of 400,
    // leaving 200 on each side; 600 × 900 allows a height of 450, leaving 225 above and below.
    const Case cases[] = {{{800, 300}, 4.0 / 3.0, {200, 0, 400, 300}},
                          {{600, 900}, 4.0 / 3.0, {0, 225, 600, 450}},
                          {{640, 360}, 16.0 / 9.0, {0, 0, 640, 360}}};
    for (const Case& k : cases) EXPECT_EQ(CalibrationCanvas::fit(k.canvas, k.aspect), k.want);

    CalibRig rig;
    auto& c = rig.make();
    CalibrationCanvas canvas(c, &rig.fakes.settings);
    canvas.resize(800, 300);
    EXPECT_FALSE(canvas.resultMode());
    EXPECT_EQ(canvas.photoRect(), QRectF(200, 0, 400, 300));  // no picture: 4:3
    EXPECT_EQ(canvas.captionLabel()->text(), kPreviewCaption);
    EXPECT_TRUE(canvas.gridLines().empty() || !canvas.resultMode());
}

// Follows one handle through a whole drag, then checks that a press elsewhere and a resize leave
// the corners alone.
TEST(CalibrationCanvas, ResultModeDragsHandlesPastTheThresholdClampedToThePhoto) {
    CalibRig rig;
    auto& c = rig.make();
    // Result mode needs a decoded map, so the scan has to finish before the canvas is built.
    rig.runToEnd();
    ASSERT_TRUE(c.map());
    CalibrationCanvas canvas(c, &rig.fakes.settings);
    canvas.resize(1000, 600);  // the 4:3 photo: 800 × 600 with bars of 100 each side
    canvas.show();
    ASSERT_TRUE(canvas.resultMode());
    EXPECT_EQ(canvas.photoRect(), QRectF(100, 0, 800, 600));
    EXPECT_NE(canvas.captionLabel()->text(), kPreviewCaption);
    EXPECT_TRUE(canvas.litSwitch()->isVisibleTo(&canvas));

    // Corners are fractions of the photo, not of the canvas, in the order top left, top right,
    // bottom right, bottom left.
    c.setQuad({QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.75, 0.75), QPointF(0.25, 0.75)});
    const QPointF centre = canvas.handleCentre(1);
    // Handle 1 is the top right: 100 + 0.75 × 800 = 700 and 0.25 × 600 = 150.
    EXPECT_EQ(centre, QPointF(700, 150));
    mouse(canvas, QEvent::MouseButtonPress, centre + QPointF(3, 3));
    mouse(canvas, QEvent::MouseMove, centre + QPointF(9, 0));  // short of 10 points
    EXPECT_EQ(c.quad()[1], QPointF(0.75, 0.25));
    mouse(canvas, QEvent::MouseMove, centre + QPointF(20, 60));  // the centre jumps under the pointer
    // The pointer is at (720, 210): (720 - 100) / 800 = 0.775 and 210 / 600 = 0.35. The 3 points
    // between press and centre are not kept as an offset.
    EXPECT_EQ(c.quad()[1], QPointF(0.775, 0.35));
    mouse(canvas, QEvent::MouseMove, QPointF(960, -40));  // into the bar and above the canvas
    // Unclamped this would be 1.075 across and below 0 down.
    EXPECT_EQ(c.quad()[1], QPointF(1, 0));
    mouse(canvas, QEvent::MouseButtonRelease, QPointF(960, -40));
    EXPECT_EQ(c.quad()[0], QPointF(0.25, 0.25));
    // Away from every handle nothing moves.
    mouse(canvas, QEvent::MouseButtonPress, QPointF(500, 300));
    // The press was in the middle of the photo, 250 points from each of the four handles.
    mouse(canvas, QEvent::MouseMove, QPointF(20, 20));
    mouse(canvas, QEvent::MouseButtonRelease, QPointF(20, 20));
    EXPECT_EQ(c.quad()[0], QPointF(0.25, 0.25));

    // Resizing moves the handles with the photo; the corners stay.
    canvas.resize(600, 900);  // bars above and below now: 600 × 450 from y 225
    // 0.25 × 600 = 150 across, and 225 + 0.25 × 450 = 337.5 down.
    EXPECT_EQ(canvas.handleCentre(0), QPointF(150, 337.5));
    EXPECT_EQ(c.quad()[0], QPointF(0.25, 0.25));
}

TEST(CalibrationCanvas, GridLinesFollowTheGridSizeAndVanishForACrossedQuad) {
    CalibRig rig;
    auto& c = rig.make();
    rig.runToEnd();
    CalibrationCanvas canvas(c, &rig.fakes.settings);
    canvas.resize(800, 600);
    c.setQuad({QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.8, 0.8), QPointF(0.2, 0.8)});
    // A grid of n has n lines across and n down, each with n points: size 5 gives 10 lines of 5.
    for (int n : {2, 5, 9}) {
        c.setGridSize(n);
        const auto lines = canvas.gridLines();
        ASSERT_EQ(lines.size(), size_t(2 * n)) << n;
        for (const auto& l : lines) EXPECT_EQ(l.size(), size_t(n));
    }
    c.setGridSize(2);
    const auto outline = canvas.gridLines();
    // Lines across come first, then those down, so with size 2 the left side is at index 2. The
    // photo fills this canvas: 0.2 × 800 = 160 and 0.2 × 600 = 120.
    EXPECT_EQ(outline[0], (std::vector<QPointF>{{160, 120}, {640, 120}}));  // the top side
    EXPECT_EQ(outline[2], (std::vector<QPointF>{{160, 120}, {160, 480}}));  // the left side
    // The two bottom corners are swapped, so the left and right sides cross.
    c.setQuad({QPointF(0.2, 0.2), QPointF(0.8, 0.2), QPointF(0.2, 0.8), QPointF(0.8, 0.8)});
    EXPECT_TRUE(canvas.gridLines().empty());
    canvas.grab();  // paints without a grid
}

TEST(CalibrationCanvas, TheTintSwitchIsKeptAcrossCanvases) {
    CalibRig rig;
    auto& c = rig.make();
    {
        // This canvas is gone before the next one is made, so the choice can reach that one only
        // through the settings.
        CalibrationCanvas canvas(c, &rig.fakes.settings);
        EXPECT_TRUE(canvas.showLit());  // never written: on
        canvas.litSwitch()->setChecked(false);
        EXPECT_FALSE(canvas.showLit());
    }
    // The fallback passed is true, so false proves that the value was written.
    EXPECT_EQ(rig.fakes.settings.boolean("calibrationShowLit", true), false);
    CalibrationCanvas again(c, &rig.fakes.settings);
    EXPECT_FALSE(again.showLit());
    EXPECT_FALSE(again.litSwitch()->isChecked());
}
