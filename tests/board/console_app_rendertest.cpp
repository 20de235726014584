// The real application under Xvfb: in Live, the side menu's "Tabellone…" opens the console, and
// two clicks on a box open it (the double-click safety) and the saved show holds the step.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace zevor {
namespace {

using test::RealApp;
using test::waitUntil;

bool controlFill(QRgb c) {
    return std::abs(qRed(c) - 59) < 8 && std::abs(qGreen(c) - 59) < 8 && std::abs(qBlue(c) - 59) < 8;
}

// The first box of the console: the first run of the box fill at least 45 pixels tall down a
// line near the left edge (the offer buttons above are shorter).
std::optional<QPoint> firstBox(const QImage& img) {
    const int x = 40;
    int start = -1;
    for (int y = 60; y < img.height(); ++y) {
        if (controlFill(img.pixel(x, y))) {
            if (start < 0) start = y;
        } else if (start >= 0) {
            if (y - start >= 45) return QPoint(x, (start + y) / 2);
            start = -1;
        }
    }
    return std::nullopt;
}

QJsonObject savedBoard(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QJsonArray cues = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("cues")).toArray();
    return cues.isEmpty() ? QJsonObject() : cues[0].toObject().value(QStringLiteral("board")).toObject();
}

TEST(BoardInTheApplication, TheSideMenuOpensTheConsoleAndTwoClicksOpenABoxThatIsSaved) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("import"))
        << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("quiz");
    Cue cue;
    cue.number = QStringLiteral("1");
    cue.kind = CueKind::board;
    BoardSpec board;
    board.reveal = true;
    for (const auto& p : board.prizes) board.boxes.push_back(p.id);
    cue.board = board;
    show.cues = {cue};
    const QString path = app.path(QStringLiteral("quiz.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("quiz"));
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    const QImage program = app.grab(main);
    app.key(main, QStringLiteral("ctrl+3"));
    ASSERT_TRUE(waitUntil([&] { return app.grab(main) != program; }));

    // "Tabellone…" is among the Live entries of the side menu: tried from the top, each
    // button's window awaited before the next click.
    QString console;
    std::vector<int> buttons;
    ASSERT_TRUE(waitUntil([&] { return !(buttons = test::sideMenuButtons(app.grab(main))).empty(); }));
    for (int y : buttons) {
        app.click(main, 60, y);
        if (waitUntil([&] { return !(console = app.window(QStringLiteral("Tabellone"))).isEmpty(); }, 3000)) break;
    }
    ASSERT_FALSE(console.isEmpty()) << app.log().toStdString();

    std::optional<QPoint> box;
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        before = app.grab(console);
        return (box = firstBox(before)).has_value();
    })) << "nessun pacco nella finestra";
    // The first click only arms the box, the second opens it.
    app.click(console, box->x(), box->y());
    app.click(console, box->x(), box->y());
    QImage after;
    EXPECT_TRUE(waitUntil([&] {
        after = app.grab(console);
        return after != before;
    }));
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    after.save(QStringLiteral(ZEVOR_ARTEFACTS "/board-console.png"));
    EXPECT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        return savedBoard(path).value(QStringLiteral("revealing")).toInt() == 1;
    })) << app.log().toStdString();
}

}  // namespace
}  // namespace zevor
