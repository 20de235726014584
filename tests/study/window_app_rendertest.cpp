// The real application under Xvfb: the side menu opens «Studio di proiezione», a wall
// width typed into it edits the show (the main window's title says so, the saved show
// holds it) and the room follows the width and the view buttons.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::RealApp;
using test::waitUntil;

double savedWallWidth(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return QJsonDocument::fromJson(f.readAll()).object().value("projection").toObject().value("wallWidth").toDouble();
}

// The share of pixels that differ between two pictures of the same size.
double changed(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 1;
    int n = 0, total = 0;
    for (int y = 0; y < a.height(); y += 3)
        for (int x = 0; x < a.width(); x += 3, ++total)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return double(n) / std::max(total, 1);
}

TEST(StudyWindowInTheApplication, SideMenuOpensItAndAWidthTypedEditsTheShowAndTheRoom) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("import"))
        << "servono Xvfb, xdotool e imagemagick";
    RealApp app(QSize(3840, 1080));
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("studio");
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::blackout;
    show.cues = {cue};
    ProjectionStudy study;
    ProjectorSpec projector;
    projector.name = QStringLiteral("Centrale");
    projector.y = 3.3;
    projector.z = 15;
    study.projectors = {projector};
    show.projection = study;
    const QString path = app.path(QStringLiteral("studio.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("studio"), 60000);
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();

    // "Studio di proiezione 3D…" is the sixth Prepare entry (after the stage, the mapping, the
    // calibration, the monitors sheet and the scan); should the menu grow, the others are tried,
    // all but the monitors sheet, which would hold the main window.
    app.key(main, QStringLiteral("ctrl+1"));
    std::vector<int> buttons;
    ASSERT_TRUE(waitUntil([&] { return (buttons = test::sideMenuButtons(app.grab(main))).size() > 5; }));
    std::vector<size_t> order{5};
    for (size_t i = 0; i < buttons.size(); ++i)
        if (i != 3 && i != 5) order.push_back(i);
    QString window;
    for (size_t i : order) {
        app.click(main, 60, buttons[i]);
        if (waitUntil([&] { return !(window = app.window(QStringLiteral("Studio di proiezione"))).isEmpty(); }, 3000))
            break;
        for (const auto& w : app.windows())
            if (w.id != main) app.move(w.id, 1920, 0);
    }
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();
    app.move(window, 0, 0);
    QRect frame;
    ASSERT_TRUE(waitUntil([&] { return (frame = app.geometry(window)).size() == QSize(1400, 860); }))
        << frame.width() << "×" << frame.height();
    // The room, under the bar on the left.
    const QRect room(40, 80, 900, 700);
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        before = app.grabOnScreen(window, room);
        return !before.isNull() && changed(before, QImage(before.size(), before.format())) > 0.05;
    })) << "the room draws nothing";
    QTest::qWait(500);  // lets the opening camera move end
    before = app.grabOnScreen(window, room);

    // The wall's width has the keyboard when the window opens.
    app.key(window, QStringLiteral("ctrl+a"));
    app.type(window, QStringLiteral("24"));
    app.key(window, QStringLiteral("Return"));
    EXPECT_FALSE(app.waitForWindow(QStringLiteral("studio — modificato"), 20000).isEmpty())
        << app.log().toStdString();
    QImage wider;
    EXPECT_TRUE(waitUntil([&] { return changed(before, wider = app.grabOnScreen(window, room)) > 0.02; }))
        << "the room did not follow the width";

    // "Dall'alto", then "Pubblico": the camera moves each time. With no projector selected the
    // bar ends in "Di lato"; the buttons are about 90 pixels apart at the left pane's right end.
    const QImage bar = app.grab(window);
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    bar.save(QStringLiteral(ZEVOR_ARTEFACTS "/study-window.png"));
    app.click(window, 837, 19);
    QImage top;
    EXPECT_TRUE(waitUntil([&] { return changed(wider, top = app.grabOnScreen(window, room)) > 0.05; }))
        << "«Dall'alto» did not move the camera";
    QTest::qWait(1500);  // the move ends
    top = app.grabOnScreen(window, room);
    app.click(window, 747, 19);
    EXPECT_TRUE(waitUntil([&] { return changed(top, app.grabOnScreen(window, room)) > 0.05; }))
        << "«Pubblico» did not move the camera";
    app.grab(window).save(QStringLiteral(ZEVOR_ARTEFACTS "/study-window-audience.png"));

    EXPECT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        return savedWallWidth(path) == 24;
    })) << app.log().toStdString();
}

}  // namespace
}  // namespace zevor
