// The layout editor in the running application: opened from the main
// window, a rectangle drawn with the pointer, the show saved with Ctrl+S;
// the cue on air seen through the screens of the canvas.
#include "app/ColourShow.h"
#include "model/ShowFile.h"
#include "support/Probe.h"
#include "support/RealApp.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

bool canvasFill(QRgb c) { return std::abs(qRed(c) - 26) <= 1 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

// The drawn canvas: the rows and columns mostly of its grey fill (a stray
// pixel of that grey elsewhere does not count).
QRect canvasIn(const QImage& img) {
    std::vector<int> rows(size_t(img.height())), cols(size_t(img.width()));
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (canvasFill(img.pixel(x, y))) ++rows[size_t(y)], ++cols[size_t(x)];
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rows[size_t(y)] > 100 && cols[size_t(x)] > 100) {
                box |= QRect(x, y, 1, 1);
                break;
            }
    int left = img.width(), right = -1;
    for (int x = 0; x < img.width(); ++x)
        if (cols[size_t(x)] > 100) left = std::min(left, x), right = std::max(right, x);
    if (box.isEmpty() || right < left) return {};
    return QRect(left, box.top(), right - left + 1, box.height());
}

// The middle of the last run of at least 12 rows in the column at `x`
// above `bottom` brighter than the panels: a button (dividers are thinner).
int buttonRowAbove(const QImage& img, int x, int bottom) {
    // The header above may hold buttons at x too.
    int first = -1, found = -1;
    for (int y = 0; y < bottom; ++y) {
        const bool bright = qGray(img.pixel(x, y)) > 48;
        if (bright && first < 0) first = y;
        if (!bright && first >= 0) {
            if (y - first >= 12) found = (first + y) / 2;
            first = -1;
        }
    }
    return found;
}

QJsonArray savedScreens(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("layout").toObject().value("screens").toArray();
}

}  // namespace

TEST(RealLayoutEditor, ARectangleDrawnOnTheCanvasIsSavedWithTheShow) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    const int before = int(savedScreens(show).size());
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("gala"));
    ASSERT_FALSE(main.isEmpty());

    // Prepare mode, then "Configura il palco…" from the side menu.
    QString editor;
    ASSERT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+1"));
        app.click(main, 113, 114);
        editor = app.window(QStringLiteral("Configura il palco"));
        return !editor.isEmpty();
    })) << app.log().toStdString();

    // A show without screens opens the guided setup (its header bar is panel grey at the
    // top left): Escape goes back to the home page, whose last card is "Modifica a mano".
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = app.grab(editor);
        return !shot.isNull() && std::abs(qGray(shot.pixel(4, 4)) - 31) <= 2;
    }));
    app.key(editor, QStringLiteral("Escape"));
    const int cardWidth = (shot.width() - 48 - 3 * 14) / 4;
    const QPoint handCard(24 + 3 * (cardWidth + 14) + cardWidth / 2, shot.height() - 24 - 60);
    QRect canvas;
    ASSERT_TRUE(waitUntil([&] {
        // The editor's live picture is drawn with OpenGL: the window is made
        // again for it, under a new id.
        editor = app.window(QStringLiteral("Configura il palco"));
        shot = app.grab(editor);
        canvas = canvasIn(shot);
        if (canvas.width() > 200 && canvas.height() > 100) return true;
        if (std::abs(qGray(shot.pixel(4, 4)) - 18) <= 2) app.click(editor, handCard.x(), handCard.y());
        return false;
    }));
    // "Rettangolo": the middle segment of the 360-point picker at the tool bar's left.
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save("layout_before.png");
    const int toolY = buttonRowAbove(shot, 10 + 180, canvas.top() - 2);
    ASSERT_GT(toolY, 0);
    app.click(editor, 190, toolY);

    const auto xdo = [&](const QStringList& args) { runTool(QStringLiteral("xdotool"), args, app.environment()); };
    const QPoint from = canvas.topLeft() + QPoint(canvas.width() / 4, canvas.height() / 4);
    const QPoint to = canvas.topLeft() + QPoint(canvas.width() * 3 / 5, canvas.height() * 3 / 5);
    const auto at = [&](QPoint p) {
        return QStringList{"mousemove", "--window", editor, QString::number(p.x()), QString::number(p.y())};
    };
    xdo(at(from));
    xdo({"mousedown", "1"});
    for (int i = 1; i <= 5; ++i) xdo(at(from + (to - from) * i / 5));
    xdo({"mouseup", "1"});
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) {
        app.grab(editor).save("layout_after.png");
    }

    // The screen is on the canvas at once; Ctrl+S in the main window saves it.
    ASSERT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        return int(savedScreens(show).size()) == before + 1;
    })) << app.log().toStdString();
    const QJsonObject added = savedScreens(show).last().toObject();
    EXPECT_EQ(added.value("name").toString(), QStringLiteral("Schermo ") + QString::number(before + 1));
    const QJsonObject frame = added.value("frame").toObject();
    EXPECT_NEAR(frame.value("x").toDouble(), 0.25, 0.02);
    EXPECT_NEAR(frame.value("width").toDouble(), 0.35, 0.02);

    const ProbeResult canon = runProbe({"canon", show});
    EXPECT_EQ(canon.exitCode, 0) << canon.err.toStdString();
    EXPECT_TRUE(canon.out.contains(added.value("name").toString()));
}

TEST(LayoutCanvasInTheApplication, TheCueOnAirShowsInsideTheScreensOfTheCanvas) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("gala"), {Qt::red});
    ASSERT_FALSE(show.isEmpty());
    // Two screens side by side, the right one off.
    zevor::StageScreen lit, dark;
    lit.name = QStringLiteral("Palco");
    lit.frame = {0.1, 0.2, 0.3, 0.5};
    dark.name = QStringLiteral("Spento");
    dark.frame = {0.6, 0.2, 0.3, 0.5};
    dark.enabled = false;
    dark.colorIndex = 1;
    {
        zevor::ShowFile file = zevor::ShowFile::read(show);
        zevor::ScreenLayout layout;
        layout.screens = {lit, dark};
        file.layout = layout;
        ASSERT_FALSE(file.write(show).has_value());
    }
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("gala"));
    ASSERT_FALSE(main.isEmpty());
    QString editor;
    ASSERT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+1"));
        app.click(main, 113, 114);
        editor = app.window(QStringLiteral("Configura il palco"));
        return !editor.isEmpty();
    })) << app.log().toStdString();

    // A show with screens opens the home page: its last card, "Modifica a mano", shows the editor.
    QImage shot;
    QRect canvas;
    ASSERT_TRUE(waitUntil([&] {
        // The editor's live picture is drawn with OpenGL: the window is made
        // again for it, under a new id.
        editor = app.window(QStringLiteral("Configura il palco"));
        shot = app.grab(editor);
        canvas = canvasIn(shot);
        if (canvas.width() > 200 && canvas.height() > 100) return true;
        if (!shot.isNull() && std::abs(qGray(shot.pixel(4, 4)) - 18) <= 2) {
            const int cardWidth = (shot.width() - 48 - 3 * 14) / 4;
            app.click(editor, 24 + 3 * (cardWidth + 14) + cardWidth / 2, shot.height() - 24 - 60);
        }
        return false;
    }));
    const auto at = [&](double x, double y) {
        return canvas.topLeft() + QPoint(int(x * canvas.width()), int(y * canvas.height()));
    };
    // The middle of each screen, and the canvas between them.
    const QPoint litMiddle = at(0.25, 0.45), darkMiddle = at(0.75, 0.45), between = at(0.47, 0.43);
    const auto red = [](QRgb c) { return qRed(c) - std::max(qGreen(c), qBlue(c)); };
    EXPECT_LT(red(shot.pixel(litMiddle)), 10) << "nothing on air yet";
    const int darkBefore = red(shot.pixel(darkMiddle));

    // GO in the main window: the screen that is on shows the red picture at
    // 0.85 under its fill; the program is black on the one that is off, and
    // the canvas between stays grey.
    app.key(main, QStringLiteral("space"));
    const bool shown = waitUntil([&] {
        shot = app.grab(editor);
        return red(shot.pixel(litMiddle)) > 110;
    });
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save("layout_live.png");
    ASSERT_TRUE(shown) << QColor(shot.pixel(litMiddle)).name().toStdString() << "\n" << app.log().toStdString();
    EXPECT_NEAR(red(shot.pixel(darkMiddle)), darkBefore, 8) << QColor(shot.pixel(darkMiddle)).name().toStdString();
    EXPECT_TRUE(canvasFill(shot.pixel(between))) << QColor(shot.pixel(between)).name().toStdString();

    // The picture takes no clicks: a click on the screen reaches the canvas and
    // selects it, and Delete removes it, its picture with it.
    app.click(editor, litMiddle.x(), litMiddle.y());
    app.key(editor, QStringLiteral("Delete"));
    EXPECT_TRUE(waitUntil([&] {
        shot = app.grab(editor);
        return canvasFill(shot.pixel(litMiddle));
    })) << QColor(shot.pixel(litMiddle)).name().toStdString();
}
