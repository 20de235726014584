// The real application under Xvfb: the "SCHERMI" bar under the monitors
// shows the stage's screen with what is on air on it, and its eye button
// switches the output's picture of that screen off and on again.
#include "ColourShow.h"
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

bool red(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool dark(QColor c) { return c.isValid() && c.red() < 40 && c.green() < 40 && c.blue() < 40; }
bool light(QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() > 150; }

// The bar's live thumbnails showing red, left to right: blobs about 56
// points high and at most 200 wide around the middle of the window (the
// monitors' pictures are wider).
std::vector<QRect> redThumbnails(const QImage& img) {
    const int top = img.height() * 30 / 100, bottom = img.height() * 60 / 100;
    std::vector<QRect> blobs;
    QRect current;
    int lastX = -10;
    for (int x = 0; x < img.width(); ++x) {
        QRect column;
        for (int y = top; y < bottom; ++y)
            if (red(img.pixelColor(x, y))) column |= QRect(x, y, 1, 1);
        if (column.isEmpty()) continue;
        if (x - lastX > 3 && !current.isEmpty()) {
            blobs.push_back(current);
            current = QRect();
        }
        current |= column;
        lastX = x;
    }
    if (!current.isEmpty()) blobs.push_back(current);
    std::erase_if(blobs, [](const QRect& r) { return r.height() < 40 || r.height() > 60 || r.width() < 40 || r.width() > 210; });
    return blobs;
}

// The eye button under a thumbnail: of the light icons at the right of the
// tile's name row, the one before the last (the last is the fade button).
std::optional<QPoint> eyeUnder(const QImage& img, const QRect& thumbnail) {
    const int top = thumbnail.bottom() + 3, bottom = thumbnail.bottom() + 24;
    std::vector<QRect> icons;
    QRect current;
    int lastX = -10;
    for (int x = thumbnail.left() - 8; x <= thumbnail.right() + 8; ++x) {
        QRect column;
        for (int y = top; y < bottom && y < img.height(); ++y)
            if (light(img.pixelColor(x, y))) column |= QRect(x, y, 1, 1);
        if (column.isEmpty()) continue;
        if (x - lastX > 2 && !current.isEmpty()) {
            icons.push_back(current);
            current = QRect();
        }
        current |= column;
        lastX = x;
    }
    if (!current.isEmpty()) icons.push_back(current);
    if (icons.size() < 2) return std::nullopt;
    return icons[icons.size() - 2].center();
}

}  // namespace

TEST(ScreenBarInTheApplication, TheBarShowsTheScreenOnAirAndItsEyeSwitchesTheOutputOffAndOn) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    // A tall screen: the windowed output goes below the main window.
    RealApp app(QSize(1920, 1900));
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("palco"), {Qt::red});
    ASSERT_FALSE(show.isEmpty());
    // One screen over the whole stage.
    ShowFile file = ShowFile::read(show);
    ScreenLayout layout;
    StageScreen screen;
    screen.name = QStringLiteral("Fondale");
    layout.screens.push_back(screen);
    file.layout = layout;
    ASSERT_FALSE(file.write(show));

    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("palco"));
    ASSERT_FALSE(main.isEmpty());
    app.key(main, QStringLiteral("ctrl+shift+o"));
    const QString output = app.waitForWindow(QStringLiteral("Uscita 1"));
    ASSERT_FALSE(output.isEmpty()) << app.log().toStdString();
    app.move(output, 0, 1300);
    app.key(main, QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return red(app.centreColour(output)); })) << app.log().toStdString();

    // Both tiles, all screens and "Fondale", show the red on air.
    std::vector<QRect> thumbs;
    QImage bar;
    const bool both = waitUntil([&] { return (thumbs = redThumbnails(bar = app.grabOnScreen(main))).size() == 2; });
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");
    if (!artefacts.isEmpty()) bar.save(artefacts + QStringLiteral("/screenbar-app-on-air.png"));
    ASSERT_TRUE(both) << thumbs.size() << " miniature rosse nella barra";
    const auto eye = eyeUnder(bar, thumbs[1]);
    ASSERT_TRUE(eye.has_value()) << "nessun pulsante sotto la miniatura dello schermo";

    // Off: the output goes black and the tile's picture is veiled.
    app.click(main, eye->x(), eye->y());
    EXPECT_TRUE(waitUntil([&] { return dark(app.centreColour(output)); })) << "l'uscita non si è spenta";
    // The screen's thumbnail lies under the veil of "SPENTO".
    auto redIn = [](const QImage& img, const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += red(img.pixelColor(x, y));
        return n;
    };
    EXPECT_TRUE(waitUntil([&] { return redIn(app.grabOnScreen(main), thumbs[1]) < thumbs[1].width() * 4; }))
        << "la miniatura non è velata";
    if (!artefacts.isEmpty()) app.grabOnScreen(main).save(artefacts + QStringLiteral("/screenbar-app-off.png"));

    // On again: the picture comes back.
    app.click(main, eye->x(), eye->y());
    EXPECT_TRUE(waitUntil([&] { return red(app.centreColour(output)); })) << "l'uscita non si è riaccesa";
}
