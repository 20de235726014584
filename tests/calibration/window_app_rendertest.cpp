// The real application under Xvfb: «Calibrazione proiettore» opens from the
// side menu of the Prepare mode, a run with the simulated camera ends with
// the corner handles on the photo, and a handle follows the pointer's drag.
// Every step waits for what it needs to see, never for a fixed time.
#include "model/ShowFile.h"
#include "programming/toolkit/Icons.h"
#include "support/RealApp.h"

#include <gtest/gtest.h>

#include <optional>

using namespace zevor;
using namespace zevor::test;

namespace {

bool orange(QRgb c) { return qRed(c) > 200 && qGreen(c) > 100 && qGreen(c) < 190 && qBlue(c) < 70; }

// The centre of the top-left corner handle: the 16-point orange disc whose
// inside (5 × 5 orange pixels, which the 1.5-point grid lines never give)
// lies nearest the picture's top-left corner.
std::optional<QPointF> topLeftHandle(const QImage& img, int fromX) {
    std::vector<QPoint> inside;
    for (int y = 2; y + 2 < img.height(); ++y)
        for (int x = std::max(2, fromX); x + 2 < img.width(); ++x) {
            bool all = true;
            for (int dy = -2; dy <= 2 && all; ++dy)
                for (int dx = -2; dx <= 2 && all; ++dx) all = orange(img.pixel(x + dx, y + dy));
            if (all) inside.push_back({x, y});
        }
    if (inside.size() < 4 * 9) return std::nullopt;  // four discs, each with a few inside pixels
    QPoint first = inside.front();
    for (const QPoint& p : inside)
        if (p.x() + p.y() < first.x() + first.y()) first = p;
    QPointF sum;
    int n = 0;
    for (const QPoint& p : inside)
        if ((p - first).manhattanLength() <= 16) {
            sum += p;
            ++n;
        }
    return sum / n;
}

// Where the start button's symbol is drawn in full white (enabled), or none.
std::optional<QPoint> startSymbol(const QImage& img, const QImage& symbol, int maxX) {
    std::vector<QPoint> opaque, clear;
    for (int y = 0; y < symbol.height(); ++y)
        for (int x = 0; x < symbol.width(); ++x) {
            const int a = qAlpha(symbol.pixel(x, y));
            if (a >= 250) opaque.push_back({x, y});
            else if (a == 0) clear.push_back({x, y});
        }
    const auto white = [](QRgb c) { return qRed(c) > 215 && qGreen(c) > 215 && qBlue(c) > 215; };
    for (int y = 0; y + symbol.height() <= img.height(); ++y)
        for (int x = 0; x + symbol.width() <= std::min(maxX, img.width()); ++x) {
            bool match = true;
            for (const QPoint& p : opaque)
                if (!white(img.pixel(x + p.x(), y + p.y()))) {
                    match = false;
                    break;
                }
            if (!match) continue;
            int wrong = 0;
            for (const QPoint& p : clear) wrong += white(img.pixel(x + p.x(), y + p.y()));
            if (wrong * 10 < int(clear.size())) return QPoint(x + symbol.width() / 2, y + symbol.height() / 2);
        }
    return std::nullopt;
}

}  // namespace

TEST(CalibrationWindowApp, OpensFromTheSideMenuRunsAndAHandleFollowsADrag) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app(QSize(3840, 1080));
    ASSERT_TRUE(app.hasDisplay());
    app.setting(QStringLiteral("calibrationSimulator"), QStringLiteral("true"));
    app.setting(QStringLiteral("calibrationCameraID"), QStringLiteral("simulatore"));
    app.setting(QStringLiteral("calibrationSettle"), QStringLiteral("0.15"));
    ShowFile show;
    show.name = QStringLiteral("taratura");
    const QString path = app.path(QStringLiteral("taratura.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("taratura"), 60000);
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();

    // The outputs on: pressed again only while the output window has not come.
    QString output;
    ASSERT_TRUE(waitUntil([&] {
        if (!(output = app.window(QStringLiteral("Uscita 1"))).isEmpty()) return true;
        app.key(main, QStringLiteral("ctrl+shift+o"));
        return !(output = app.waitForWindow(QStringLiteral("Uscita 1"), 8000)).isEmpty();
    }, 60000)) << app.log().toStdString();
    app.move(output, 2880, 540);

    // Prepare mode, then the entry under «Proiettori e mapping…» in its side menu.
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        if (!(window = app.window(QStringLiteral("Calibrazione proiettore"))).isEmpty()) return true;
        app.key(main, QStringLiteral("ctrl+1"));
        std::vector<int> buttons;
        if (!waitUntil([&] { return (buttons = sideMenuButtons(app.grab(main))).size() > 2; }, 10000)) return false;
        // The entries are evenly spaced; its own long text can hide it from the fill search.
        app.click(main, 60, buttons[1] + (buttons[1] - buttons[0]));
        return !(window = app.waitForWindow(QStringLiteral("Calibrazione proiettore"), 15000)).isEmpty();
    }, 90000)) << app.log().toStdString();
    app.move(window, 1920, 0);
    QRect frame;
    ASSERT_TRUE(waitUntil([&] { return !(frame = app.geometry(window)).isEmpty(); }, 10000));
    EXPECT_GE(frame.width(), 960);
    EXPECT_GE(frame.height(), 640);

    // «Avvia calibrazione» once its symbol shows enabled (the camera open, the outputs on).
    const QImage symbol = Icons::pixmap(QStringLiteral("camera.metering.matrix"), Qt::white, 16).toImage();
    std::optional<QPoint> start;
    ASSERT_TRUE(waitUntil([&] { return (start = startSymbol(app.grab(window), symbol, 440)).has_value(); }, 30000))
        << "nessun «Avvia calibrazione» attivo";
    app.click(window, start->x(), start->y());

    // The run ends with the four handles on the photo, right of the form.
    std::optional<QPointF> handle;
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        if (!(handle = topLeftHandle(shot = app.grab(window), 400))) {
            // A click lost before the window took the pointer: clicked again while it still shows.
            if (const auto again = startSymbol(shot, symbol, 440)) app.click(window, again->x(), again->y());
            return false;
        }
        return true;
    }, 120000)) << app.log().toStdString();

    // Dragged by (40, 30): the handle's centre follows the pointer.
    const QPoint from = handle->toPoint();
    const QPoint to = from + QPoint(40, 30);
    const auto xdo = [&](QStringList args) { runTool(QStringLiteral("xdotool"), args, app.environment()); };
    xdo({"mousemove", "--window", window, QString::number(from.x()), QString::number(from.y())});
    xdo({"mousedown", "1"});
    for (int i = 1; i <= 6; ++i) {
        const QPoint at = from + (to - from) * i / 6;
        xdo({"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y())});
    }
    xdo({"mouseup", "1"});
    std::optional<QPointF> moved;
    EXPECT_TRUE(waitUntil([&] {
        moved = topLeftHandle(app.grab(window), 400);
        return moved && std::abs(moved->x() - to.x()) <= 3 && std::abs(moved->y() - to.y()) <= 3;
    }, 20000)) << "da " << from.x() << "," << from.y() << " a " << (moved ? moved->x() : -1) << ","
               << (moved ? moved->y() : -1);
}
