// The real application under Xvfb: the "Programmazione" window opened from
// the side menu shows the show's schedule, and a change made in it marks the
// show edited and is saved with it.
#include "automation/AutomationRig.h"
#include "model/ShowFile.h"
#include "support/RealApp.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace zevor {
namespace {

using test::RealApp;
using test::waitUntil;

// The side menu's buttons: runs of the button fill down a line near the
// column's left edge, as (top, bottom).
std::vector<std::pair<int, int>> sideButtons(const QImage& img) {
    auto fill = [](QRgb c) { return std::abs(qRed(c) - 59) < 10 && std::abs(qGreen(c) - 59) < 10 && std::abs(qBlue(c) - 59) < 10; };
    std::vector<std::pair<int, int>> out;
    const int x = 16;
    int start = -1;
    for (int y = 80; y < img.height() - 60; ++y) {
        if (fill(img.pixel(x, y))) {
            if (start < 0) start = y;
        } else if (start >= 0) {
            if (y - start >= 14) out.emplace_back(start, y - 1);
            start = -1;
        }
    }
    return out;
}

bool edited(const RealApp& app, const QString& id) {
    for (const auto& w : app.windows())
        if (w.id == id) return w.name.contains(QStringLiteral("modificato"));
    return false;
}

QJsonObject savedSchedule(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("schedule")).toObject();
}

TEST(ScheduleInTheApplication, TheWindowOpensFromTheSideMenuAndItsSwitchIsSaved) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("import"))
        << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("orari");
    show.cues = {test::generator("1")};
    ShowSchedule s;
    s.enabled = false;
    ScheduleEntry e;
    e.hour = 9;
    e.minute = 30;
    e.action = ScheduleAction::outputOn;
    s.entries = {e};
    show.schedule = s;
    const QString path = app.path(QStringLiteral("orari.json"));
    ASSERT_FALSE(show.write(path));  // no error
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("orari"));
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    // "Programmazione…" is one of the last buttons of the side menu, among the
    // windows that follow the add buttons: tried from the bottom up, each
    // button's window awaited before the next click.
    QString window;
    ASSERT_TRUE(waitUntil([&] { return sideButtons(app.grab(main)).size() > 4; }));
    const auto buttons = sideButtons(app.grab(main));
    const QStringList below = {QStringLiteral("Libreria media"), QStringLiteral("Programmazione"),
                               QStringLiteral("Audio e tempo")};
    std::set<QString> known;
    for (const auto& w : app.windows()) known.insert(w.id);
    for (auto it = buttons.rbegin(); it != buttons.rend() && window.isEmpty(); ++it) {
        app.click(main, 60, (it->first + it->second) / 2);
        QString opened;
        if (!waitUntil([&] {
                for (const auto& w : app.windows())
                    if (!known.count(w.id) && below.contains(w.name)) opened = w.id;
                return !opened.isEmpty();
            }))
            continue;
        known.insert(opened);
        if (app.window(QStringLiteral("Programmazione")) == opened) window = opened;
        // Another window goes out of the way of the next click.
        else app.move(opened, 1500, 900);
    }
    ASSERT_FALSE(window.isEmpty()) << app.log().toStdString();

    // The window shows the show's entry; "Prossimo orario" reads "—" while the
    // schedule is off.
    const QRect nextLine(130, 48, 500, 20), box(20, 26, 20, 20);
    auto inkIn = [](const QImage& img, QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) n += qGray(img.pixel(x, y)) > 140;
        return n;
    };
    QImage before;
    ASSERT_TRUE(waitUntil([&] {
        before = app.grab(window);
        return before.width() > 600 && inkIn(before, QRect(20, 140, 300, 30)) > 50;  // the entry's row
    }));
    EXPECT_LT(inkIn(before, nextLine), 40);
    EXPECT_FALSE(edited(app, main));

    // "Programmazione attiva": the box is ticked, the next time is written out
    // and the show is edited.
    app.click(window, box.center().x(), box.center().y());
    QImage after;
    EXPECT_TRUE(waitUntil([&] {
        after = app.grab(window);
        return inkIn(after, nextLine) > 150;
    })) << "«Prossimo orario» non è cambiato";
    EXPECT_GT(inkIn(after, box), inkIn(before, box) + 10);
    EXPECT_TRUE(waitUntil([&] { return edited(app, main); })) << "lo show non risulta modificato";
    if (const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS"); !artefacts.isEmpty())
        after.save(artefacts + QStringLiteral("/schedule-app-on.png"));

    // Saved from the main window with the schedule on and its entry kept.
    EXPECT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        return savedSchedule(path).value(QStringLiteral("enabled")).toBool();
    })) << app.log().toStdString();
    const QJsonArray entries = savedSchedule(path).value(QStringLiteral("entries")).toArray();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].toObject().value(QStringLiteral("hour")).toInt(), 9);
    EXPECT_EQ(entries[0].toObject().value(QStringLiteral("minute")).toInt(), 30);
}

}  // namespace
}  // namespace zevor
