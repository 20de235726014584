// The live program picture under the canvas: where its view lies, when it
// shows, and what each screen lets through of it (a plain widget of one
// colour stands in for the picture).
#include "../editor/EditorRig.h"

#include "layout/views/LayoutCanvas.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;
using namespace zevor::test;

namespace {

// A picture of one colour.
class SolidPicture : public QWidget {
public:
    explicit SolidPicture(QColor colour) : colour_(colour) {}

protected:
    // The fill is opaque and covers the whole widget, so a pixel read back from a grab depends
    // only on this colour and on what is painted over it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// Its maker, counting in `made` how often it was called.
LayoutCanvas::ProgramPicture solid(QColor colour, int* made = nullptr) {
    // The maker keeps a plain pointer to the counter, so that int has to outlive every call. The
    // widget is handed over without a parent; the first test checks that the canvas becomes it.
    return [colour, made]() -> QWidget* {
        if (made) ++*made;
        return new SolidPicture(colour);
    };
}

// An empty list stands for a clip on the whole canvas in the tests below, not for a clip that
// plays nowhere.
Cue cueOn(std::vector<QUuid> screens) {
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::image;
    cue.screenIDs = std::move(screens);
    return cue;
}

// One channel of the canvas grey 0.1 under a picture at `opacity`, then the
// screen's fill at 0.22 over both.
double expected(double picture, double opacity, double screen) {
    // Worked through for a green picture (255) at 0.85 under a screen with no green: the canvas
    // gives 25.5, the mix is 216.75 + 3.825 = 220.575, and 0.78 of that is about 172.
    const double under = 0.1 * 255;
    const double seen = picture * opacity + under * (1 - opacity);
    return seen * 0.78 + screen * 0.22;
}

::testing::AssertionResult near(QRgb got, QColor want, int tolerance = 4) {
    // Each channel is compared on its own, so rounding in the blending may shift all three by up
    // to the tolerance. Alpha is not looked at.
    if (std::abs(qRed(got) - want.red()) <= tolerance && std::abs(qGreen(got) - want.green()) <= tolerance &&
        std::abs(qBlue(got) - want.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << QColor(got).name().toStdString() << " where " << want.name().toStdString()
                                         << " was expected";
}

// At opacity 0 the picture's colour drops out of the sum, which is how the tests below express the
// plain fill of a screen with nothing live behind it.
QColor underPicture(QColor picture, double opacity, QColor screen) {
    return QColor(int(std::lround(expected(picture.red(), opacity, screen.red()))),
                  int(std::lround(expected(picture.green(), opacity, screen.green()))),
                  int(std::lround(expected(picture.blue(), opacity, screen.blue()))));
}

}  // namespace

TEST(LayoutCanvasLive, ThePictureLiesOverTheDrawnCanvasOnlyWhileAScreenIsOnAir) {
    EditorRig rig;
    const auto ids = rig.withScreens({{0.1, 0.1, 0.3, 0.3}, {0.5, 0.5, 0.3, 0.3}}, 1920, 1080);
    // Counted before the canvas exists, so the comparison after the block shows that whatever it
    // registered with the engine is gone again.
    const size_t listeners = rig.engine.changeListenerCount();
    int made = 0;
    {
        LayoutCanvas canvas(*rig.editor, solid(Qt::green, &made));
        canvas.resize(800, 600);
        canvas.show();  // a hidden widget learns its new sizes only when shown
        QWidget* picture = canvas.programPicture();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(made, 1) << "made once, with the canvas";
        EXPECT_EQ(picture->parentWidget(), &canvas);
        EXPECT_TRUE(picture->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_TRUE(picture->isHidden()) << "nothing on air";

        // Reads the drawn rectangle anew on each call, because the steps below move it. isHidden()
        // asks about the picture's own state, not whether its parent happens to be on screen.
        const auto placedOver = [&] {
            const QRect r = canvas.drawnRect().toRect();
            return !picture->isHidden() && picture->geometry() == r;
        };
        // A clip on the second screen: the view covers the drawn canvas, under the painted layers.
        rig.engine.go(cueOn({ids[1]}));
        EXPECT_EQ(canvas.liveScreens(), std::set<QUuid>{ids[1]});
        EXPECT_TRUE(placedOver());
        // 1920 × 1080 fitted to a width of 800 is 450 high; the remaining 150 points are split
        // into 75 above and 75 below.
        EXPECT_EQ(canvas.drawnRect().toRect(), QRect(0, 75, 800, 450));
        // Qt keeps child widgets in stacking order, the later ones on top, so a smaller index
        // means lying further down.
        const QObjectList& children = canvas.children();
        const auto layers = std::find_if(children.begin(), children.end(), [&](QObject* o) {
            return o != picture && o->isWidgetType();
        });
        ASSERT_NE(layers, children.end());
        EXPECT_LT(children.indexOf(picture), children.indexOf(*layers)) << "the picture lies under the layers";

        struct Step {
            const char* what;
            std::function<void()> change;
            bool shown;
        };
        // The order matters, as each step starts from what the one before left. The clip stays on
        // air through the first four, so the hiding at no size comes from the size alone; the last
        // step hides the picture while a clip is still playing, because no screen is left to show
        // it.
        const std::vector<Step> steps = {
            {"a new size", [&] { canvas.resize(400, 400); }, true},
            {"a new canvas aspect", [&] { rig.show->updateLayout([](ScreenLayout& l) { l.canvasWidth = 1000; }); }, true},
            {"a canvas of no size", [&] { canvas.resize(0, 0); }, false},
            {"a size again", [&] { canvas.resize(640, 360); }, true},
            {"everything stopped", [&] { rig.engine.stopAll(); }, false},
            {"a clip for the whole canvas", [&] { rig.engine.go(cueOn({})); }, true},
            {"the layout emptied", [&] { rig.show->updateLayout([](ScreenLayout& l) { l.screens.clear(); }); }, false},
        };
        for (const auto& step : steps) {
            step.change();
            if (step.shown) EXPECT_TRUE(placedOver()) << step.what;
            else EXPECT_TRUE(picture->isHidden()) << step.what;
        }
        // Hiding and showing again must reuse the one widget; a second call of the maker would
        // show up here.
        EXPECT_EQ(made, 1);
    }
    EXPECT_EQ(rig.engine.changeListenerCount(), listeners) << "the canvas stops listening when it goes";

    // Without a maker, or one that makes nothing, there is no picture and nothing else changes.
    for (const LayoutCanvas::ProgramPicture& maker : {LayoutCanvas::ProgramPicture{},
                                                     LayoutCanvas::ProgramPicture([]() -> QWidget* { return nullptr; })}) {
        LayoutCanvas canvas(*rig.editor, maker);
        canvas.resize(800, 450);
        rig.engine.go(cueOn({}));
        EXPECT_EQ(canvas.programPicture(), nullptr);
        // grab() paints a widget even if it was not shown, so this runs the painting code with no
        // picture present.
        EXPECT_FALSE(canvas.grab().isNull());
    }
}

TEST(LayoutCanvasLive, EachScreenOnAirShowsThePictureInsideItsOutline) {
    EditorRig rig;
    // 1600 × 900 drawn at 800 × 450: one point is two canvas pixels.
    StageScreen on;
    on.name = QStringLiteral("Acceso");
    on.frame = {0.05, 0.05, 0.3, 0.4};
    StageScreen off;
    off.name = QStringLiteral("Spento");
    off.frame = {0.05, 0.55, 0.3, 0.4};
    off.enabled = false;
    off.colorIndex = 1;
    // The corners are fractions of the canvas: (400, 225), (800, 225) and (400, 450) at the drawn
    // size. Point (460, 300) lies 0.15 across and 0.33 down, a sum below 1 and so inside; (780,
    // 250) gives 0.95 + 0.11, past the slanted side but still within the frame.
    StageScreen shaped(QStringLiteral("Forma"), {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}, 2);  // triangle, bottom right
    StageScreen dark;  // no clip plays here
    dark.name = QStringLiteral("Nero");
    dark.frame = {0.55, 0.05, 0.4, 0.3};
    dark.colorIndex = 3;
    rig.show->updateLayout([&](ScreenLayout& l) {
        l.screens = {on, off, shaped, dark};
        l.canvasWidth = 1600;
        l.canvasHeight = 900;
    });
    const QColor picture(0, 255, 0);
    // The canvas grey of 0.1 × 255 = 25.5, rounded up.
    const QColor grey(26, 26, 26);
    // Looks the screen up by its id in the current layout, so the colour is the one the canvas
    // draws with.
    const auto colour = [&](const StageScreen& s) { return rig.layout().screen(s.id)->color(); };

    LayoutCanvas canvas(*rig.editor, solid(picture));
    canvas.resize(800, 450);
    LayoutCanvas plain(*rig.editor);  // the same layout without a picture
    plain.resize(800, 450);
    // The screen that is off is part of the cue too, since it should still show the picture, only
    // fainter. The dark one is left out.
    rig.engine.go(cueOn({on.id, off.id, shaped.id}));
    const QImage img = canvas.grab().toImage();
    const QImage without = plain.grab().toImage();
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) img.save(QStringLiteral("layout_canvas_live.png"));

    struct Point {
        const char* what;
        QPoint at;
        QColor want;
    };
    // The positions keep clear of the tenth grid lines, which fall on multiples of 80 across and
    // 45 down and would be lighter than the colours expected here.
    const std::vector<Point> points = {
        {"a screen that is on: the picture at 0.85", {200, 150}, underPicture(picture, 0.85, colour(on))},
        {"a screen that is off: the picture at 0.25", {200, 350}, underPicture(picture, 0.25, colour(off))},
        {"inside the shape", {460, 300}, underPicture(picture, 0.85, colour(shaped))},
        {"the shape's frame outside its outline: no picture", {780, 250}, grey},
        {"a screen with nothing on air", {600, 100}, underPicture(grey, 0, colour(dark))},
        {"the canvas between screens", {420, 130}, grey},
    };
    for (const auto& p : points) EXPECT_TRUE(near(img.pixel(p.at), p.want)) << p.what;
    // The canvas without a picture paints each screen as before.
    EXPECT_TRUE(near(without.pixel(200, 150), underPicture(grey, 0, colour(on)))) << "no picture: the plain fill";

    // Switched off, then moved: the screen lets the picture through at its
    // new opacity and in its new place only.
    rig.editor->toggleEnabled(on.id);
    EXPECT_TRUE(near(canvas.grab().toImage().pixel(200, 150), underPicture(picture, 0.25, colour(on)))) << "off";
    // The new frame spans 240 to 360 across, where the old one spanned 40 to 280. So x = 200 has
    // left the screen and x = 300 has entered it.
    rig.show->updateScreen(on.id, [](StageScreen& s) { s.frame = {0.3, 0.05, 0.15, 0.4}; });
    const QImage moved = canvas.grab().toImage();
    EXPECT_TRUE(near(moved.pixel(200, 150), grey)) << "where it was";
    EXPECT_TRUE(near(moved.pixel(300, 150), underPicture(picture, 0.25, colour(on)))) << "where it is";

    // The clip ends: the picture goes and the screens are plain again.
    rig.engine.stopAll();
    const QImage after = canvas.grab().toImage();
    EXPECT_TRUE(near(after.pixel(300, 150), underPicture(grey, 0, colour(on))));
}

namespace {

// Counts the paint events of the widget it is installed on. Returning false passes each event on,
// so the widget still paints as usual.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

TEST(LayoutCanvasLive, ChangesMadeOutsideTheEditorRepaintTheCanvas) {
    EditorRig rig;
    const auto ids = rig.withScreens({{0.1, 0.1, 0.3, 0.3}});
    LayoutCanvas canvas(*rig.editor, solid(Qt::green));
    canvas.resize(640, 360);
    canvas.show();
    QWidget* layers = nullptr;
    // The canvas's other direct child is the widget that paints the layers, and the one whose
    // repaints count here.
    for (QWidget* w : canvas.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != canvas.programPicture()) layers = w;
    ASSERT_NE(layers, nullptr);
    PaintCounter counter;
    layers->installEventFilter(&counter);
    // Lets the paints caused by showing the canvas happen now, so that they are not taken for the
    // answer to the first change.
    QApplication::processEvents();

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // These go straight to the show or the engine, past the editor. The last one needs the clip
    // started by the one before it.
    const std::vector<Change> changes = {
        {"a screen switched off elsewhere", [&] { rig.show->updateScreen(ids[0], [](StageScreen& s) { s.enabled = false; }); }},
        {"an output's region", [&] {
             auto outputs = rig.engine.outputs();
             outputs[0].region = {0, 0, 0.5, 1};
             rig.engine.setOutputs(outputs);
         }},
        {"a clip going on air", [&] { rig.engine.go(cueOn({})); }},
        {"the clips stopping", [&] { rig.engine.stopAll(); }},
    };
    for (const auto& c : changes) {
        counter.paints = 0;
        c.make();
        // A requested repaint waits in the event loop, and Qt may merge several into one; hence
        // the events are run first and the check asks for at least one paint, not a number.
        QApplication::processEvents();
        EXPECT_GT(counter.paints, 0) << c.what;
    }
}
