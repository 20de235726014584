// The real application under Xvfb: Ctrl+? and F1 open the guide on its first topic, the top bar's
// guide button in Live opens it on the control topic; the tutorial opens from its button.
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

namespace zevor {
namespace {

using test::RealApp;
using test::waitUntil;

bool controlFill(QRgb c) {
    return std::abs(qRed(c) - 59) < 8 && std::abs(qGreen(c) - 59) < 8 && std::abs(qBlue(c) - 59) < 8;
}

// The buttons of the top bar on one line, left to right, as the middle of each run of the fill.
std::vector<int> topBarButtons(const QImage& img, int y) {
    std::vector<int> out;
    int start = -1;
    for (int x = 0; x < img.width(); ++x) {
        if (controlFill(img.pixel(x, y))) {
            if (start < 0) start = x;
        } else if (start >= 0) {
            if (x - start >= 20) out.push_back((start + x) / 2);
            start = -1;
        }
    }
    return out;
}

// The selected row of the topic list: where the selection's orange starts and ends down a line
// at the list's left edge.
std::optional<std::pair<int, int>> selectedRow(const QImage& img) {
    const int x = 3;
    int start = -1;
    for (int y = 0; y < img.height(); ++y) {
        const QColor c = img.pixelColor(x, y);
        const bool on = c.red() > 220 && std::abs(c.green() - 148) < 30 && c.blue() < 50;
        if (on && start < 0) start = y;
        if (!on && start >= 0) return std::make_pair(start, y);
    }
    return std::nullopt;
}

TEST(GuideInTheApplication, KeysAndTheTopBarOpenTheGuideOnTheirTopics) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("import"))
        << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("guida");
    const QString path = app.path(QStringLiteral("guida.json"));
    ASSERT_FALSE(show.write(path));
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("guida"));
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    const QString artefacts = QDir::temp().filePath(QStringLiteral("zevor-guide-app"));
    QDir().mkpath(artefacts);

    // The row the guide shows selected, once it is drawn with `want` rows above it.
    QString guide;
    std::optional<std::pair<int, int>> firstRow;
    auto selectedAfter = [&](const char* what, const std::function<void()>& act, int rowsAbove) {
        SCOPED_TRACE(what);
        const QImage before = guide.isEmpty() ? QImage() : app.grab(guide);
        act();
        ASSERT_TRUE(waitUntil([&] { return !(guide = app.window(QStringLiteral("Guida KIVO Zevor"))).isEmpty(); }, 15000))
            << app.state().toStdString();
        QImage img;
        std::optional<std::pair<int, int>> row;
        const bool drawn = waitUntil([&] {
            img = app.grab(guide);
            row = selectedRow(img);
            if (!row || img.width() < 820 || img.height() < 560) return false;
            if (!firstRow) return row->first < 40;  // the first topic, at the top of the list
            return std::abs(row->first - (firstRow->first + rowsAbove * (firstRow->second - firstRow->first))) <= 4;
        }, 15000);
        img.save(artefacts + QStringLiteral("/") + QString::fromLatin1(what) + QStringLiteral(".png"));
        ASSERT_TRUE(drawn) << (row ? row->first : -1) << " " << (firstRow ? firstRow->first : -1);
        if (!firstRow) firstRow = row;
        (void)before;
    };

    selectedAfter("F1", [&] { app.key(main, QStringLiteral("F1")); }, 0);
    // Live, then the top bar's "?" (the second button from the right): "Zided: preview e program", the third row.
    selectedAfter("live", [&] {
        app.key(main, QStringLiteral("ctrl+3"));
        QImage bar;
        int y = -1;
        ASSERT_TRUE(waitUntil([&] {
            bar = app.grab(main);
            for (int line = 30; line < std::min(140, bar.height()); ++line)
                if (topBarButtons(bar, line).size() >= 4) {
                    y = line + 6;
                    return true;
                }
            return false;
        }));
        const std::vector<int> row = topBarButtons(bar, y);
        ASSERT_GE(row.size(), 2u);
        app.click(main, row[row.size() - 2], y);
    }, 2);
    selectedAfter("ctrl+question", [&] { app.key(main, QStringLiteral("ctrl+question")); }, 0);

    // The top bar's last button opens the tutorial, at least 900 × 600.
    const QImage bar = app.grab(main);
    for (int y = 30; y < std::min(140, bar.height()); ++y) {
        const std::vector<int> row = topBarButtons(bar, y);
        if (row.size() < 4) continue;
        app.click(main, row.back(), y + 6);
        break;
    }
    QString tutorial;
    ASSERT_TRUE(waitUntil([&] { return !(tutorial = app.window(QStringLiteral("Tutorial KIVO Zevor"))).isEmpty(); }, 15000));
    QImage img;
    ASSERT_TRUE(waitUntil([&] {
        img = app.grab(tutorial);
        return img.width() >= 900 && img.height() >= 600;
    }));
    img.save(artefacts + QStringLiteral("/tutorial.png"));
}

}  // namespace
}  // namespace zevor
