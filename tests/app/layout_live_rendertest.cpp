// The layout editor's canvas on a real engine with the application's program
// view (needs X and OpenGL): what the X screen shows inside and around the
// screens while a colour is on air.
#include "app/StageMonitorWidget.h"
#include "control/ControllerRig.h"
#include "control/ShowController.h"
#include "outputs/StageSurface.h"
#include "render/LayerWidget.h"
#include "layout/views/LayoutCanvas.h"
#include "support/stage/StageRig.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zevor;
using namespace zevor::test;

namespace {

// The canvas grey 0.1 under the picture at `opacity`, then the screen's fill at 0.22.
QColor seenThrough(QColor picture, double opacity, QColor screen) {
    const auto one = [&](double pic, double fill) {
        const double seen = pic * opacity + 25.5 * (1 - opacity);
        return int(std::lround(seen * 0.78 + fill * 0.22));
    };
    return QColor(one(picture.red(), screen.red()), one(picture.green(), screen.green()),
                  one(picture.blue(), screen.blue()));
}

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

TEST(LayoutCanvasRender, TheProgramShowsThroughEachScreenOnAirOnTheXScreen) {
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL non disponibile";
    StageRig stage;
    ServiceFakes fakes;
    ControllerServices cs;
    cs.engine = stage.engine.get();
    ShowController show(fakes.fill(cs));
    ScreenLayoutEditor editor(show, nullptr);

    StageScreen on;
    on.name = QStringLiteral("Acceso");
    on.frame = {0.05, 0.05, 0.3, 0.4};
    StageScreen off;
    off.name = QStringLiteral("Spento");
    off.frame = {0.05, 0.55, 0.3, 0.4};
    off.enabled = false;
    off.colorIndex = 1;
    StageScreen shaped(QStringLiteral("Forma"), {{0.5, 0.5}, {1, 0.5}, {0.5, 1}}, 2);
    show.updateLayout([&](ScreenLayout& l) {
        l.screens = {on, off, shaped};
        l.canvasWidth = 1600;
        l.canvasHeight = 900;
        l.blackOutsideScreens = false;
    });

    LayoutCanvas canvas(editor, [&] { return makeScreenThumbnail(*stage.engine, std::nullopt, stage.time); });
    canvas.setWindowFlag(Qt::FramelessWindowHint);
    canvas.resize(800, 450);
    canvas.move(0, 0);
    canvas.show();
    ASSERT_NE(canvas.programPicture(), nullptr);

    const QColor red(255, 0, 0);
    const QColor grey(26, 26, 26);
    const auto colour = [&](const StageScreen& s) { return show.engine().layout().screen(s.id)->color(); };
    struct Point {
        const char* what;
        QPoint at;
        QColor want;
    };
    const std::vector<Point> onAir = {
        {"a screen that is on", {200, 150}, seenThrough(red, 0.85, colour(on))},
        // The program itself is black on a screen that is off.
        {"a screen that is off", {200, 350}, seenThrough(Qt::black, 0.25, colour(off))},
        {"inside the shape", {460, 300}, seenThrough(red, 0.85, colour(shaped))},
        {"the shape's frame outside its outline", {780, 250}, grey},
        {"the canvas between screens", {420, 130}, grey},
    };
    const std::vector<Point> dark = {
        {"a screen that is on, nothing on air", {200, 150}, seenThrough(grey, 0, colour(on))},
        {"inside the shape, nothing on air", {460, 300}, seenThrough(grey, 0, colour(shaped))},
    };

    // What the X screen shows once every point matches (a bound against a
    // stuck picture, not a pause).
    QImage shot;
    const auto shows = [&](const std::vector<Point>& points) {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            stage.time.advance(0.02);
            QApplication::processEvents();
            shot = QGuiApplication::primaryScreen()->grabWindow(canvas.winId()).toImage();
            if (!shot.isNull() && shot.width() >= 800 &&
                std::all_of(points.begin(), points.end(), [&](const Point& p) { return near(shot.pixelColor(p.at), p.want); }))
                return true;
            QThread::msleep(20);
        }
        return false;
    };
    const auto report = [&](const std::vector<Point>& points) {
        std::string out;
        for (const auto& p : points)
            if (shot.isNull() || !near(shot.pixelColor(p.at), p.want))
                out += std::string(p.what) + ": " + (shot.isNull() ? "-" : shot.pixelColor(p.at).name().toStdString()) +
                       " instead of " + p.want.name().toStdString() + "; ";
        return out;
    };

    EXPECT_TRUE(shows(dark)) << report(dark);
    stage.engine->go(StageRig::colour(QStringLiteral("#ff0000"), {on.id, off.id, shaped.id}));
    EXPECT_TRUE(shows(onAir)) << report(onAir);
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save(QStringLiteral("layout_canvas_live_x.png"));
    stage.engine->stopAll();
    EXPECT_TRUE(shows(dark)) << report(dark);

    // A fade in: the picture draws frame after frame on its own; the layers
    // over it are painted when the clip goes on air, not on every frame.
    auto* view = dynamic_cast<render::LayerWidget*>(canvas.programPicture());
    ASSERT_NE(view, nullptr);
    QWidget* layers = nullptr;
    for (QWidget* w : canvas.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != view) layers = w;
    ASSERT_NE(layers, nullptr);
    PaintCounter counter;
    layers->installEventFilter(&counter);
    Cue fade = StageRig::colour(QStringLiteral("#0000ff"), {on.id});
    fade.transition = TransitionKind::crossfade;
    fade.transitionDuration = 1;
    stage.engine->go(fade);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const uint64_t framesBefore = view->framesPresented();
    counter.paints = 0;
    // Through the second of the fade in steps, each given a bounded wait for
    // the picture's next frame.
    for (int i = 0; i < 50; ++i) {
        stage.time.advance(0.02);
        const uint64_t seen = view->framesPresented();
        QDeadlineTimer frame(500);
        while (view->framesPresented() == seen && !frame.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(2);
        }
    }
    EXPECT_GT(view->framesPresented() - framesBefore, 20u) << "the picture follows the fade";
    EXPECT_LE(counter.paints, 1) << "the layers are not painted per frame";
}
