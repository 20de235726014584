// The real application under Xvfb: with a windowed output on, the test window's toggle puts the
// grid on the output window (grabbed with ImageMagick), and switching it off gives the show back.
#include "checks/TestSignalImage.h"
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

bool close(QRgb got, QRgb want, int tolerance = 12) {
    return std::abs(qRed(got) - qRed(want)) <= tolerance && std::abs(qGreen(got) - qGreen(want)) <= tolerance &&
           std::abs(qBlue(got) - qBlue(want)) <= tolerance;
}

// The grid with its caption as the output's picture: the same pixels as the picture drawn at the
// grab's size, at points away from fine edges (the corners, a cell, the caption's box).
bool showsGrid(const QImage& shot) {
    if (shot.width() < 200 || shot.height() < 100) return false;
    const QImage want = TestSignalImage::image(TestSignal{TestSignalPattern::grid, std::nullopt, true}, shot.size(),
                                               QStringLiteral("Uscita 1"));
    const double W = shot.width(), H = shot.height(), S = 0.08 * H;
    const QPointF points[] = {{S / 2, S / 2}, {W - S / 2, S / 2}, {W - S / 2, H - S / 2}, {S / 2, H - S / 2},
                              {1.5 * W / 16, 1.5 * H / 9}, {0.5 * W - 0.25 * H, 0.64 * H}};
    for (QPointF p : points)
        if (!close(shot.pixel(p.toPoint()), want.pixel(p.toPoint()))) return false;
    return true;
}

}  // namespace

TEST(TestToolsInTheApplication, TheToggleShowsTheGridOnTheOutputWindow) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("prove");
    OutputConfig output(QStringLiteral("Uscita 1"));
    output.windowed = true;
    show.outputs = std::vector<OutputConfig>{output};
    const QString path = app.path(QStringLiteral("prove.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("prove"));
    ASSERT_FALSE(main.isEmpty()) << app.log().toStdString();
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString out = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(out.isEmpty()) << app.log().toStdString();
    EXPECT_FALSE(showsGrid(app.grab(out)));

    app.key(main, QStringLiteral("ctrl+alt+e"));
    const QString tests = app.waitForWindow(QStringLiteral("Strumenti di test"));
    ASSERT_FALSE(tests.isEmpty()) << app.log().toStdString();
    // The toggle is the first line under the tab bar, at the pane's left: tried downwards.
    bool on = false;
    int toggleY = 0;
    for (int y = 56; y <= 150 && !on; y += 6) {
        app.click(tests, 34, y);
        on = waitUntil([&] { return app.log().contains(QStringLiteral("Segnale di prova: Griglia e cerchio")); }, 1500);
        if (on) toggleY = y;
    }
    ASSERT_TRUE(on) << app.log().toStdString();
    // Without a window manager the test window stays over the output: moved beside it.
    const QRect outputBox = app.geometry(out), testsBox = app.geometry(tests);
    app.move(tests, outputBox.left() > testsBox.width() + 10 ? 0 : outputBox.right() + 10, outputBox.top());
    QImage shot;
    const bool grid = waitUntil([&] { return showsGrid(shot = app.grab(out)); }, 20000);
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    shot.save(QStringLiteral(ZEVOR_ARTEFACTS "/output-grid.png"));
    EXPECT_TRUE(grid) << shot.width() << "x" << shot.height() << " " << app.log().toStdString();

    app.click(tests, 34, toggleY);
    EXPECT_TRUE(waitUntil([&] { return app.log().contains(QStringLiteral("Segnale di prova spento")); }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !showsGrid(app.grab(out)); }, 20000));

    // The middle segment of the bar is "Controllo show": showing it runs the check (the empty show
    // is its one warning; the windowed output only a note).
    const QString logged = QStringLiteral("Controllo dello show: 0 problemi, 1 attenzioni");
    bool checked = false;
    for (int y = 14; y <= 44 && !checked; y += 6) {
        app.click(tests, app.geometry(tests).width() / 2, y);
        checked = waitUntil([&] { return app.log().contains(logged); }, 1500);
    }
    EXPECT_TRUE(checked) << app.log().toStdString();
}
