// The real application under Xvfb: "Timeline" in the side menu makes a
// timeline cue and opens its editor sheet; typed into, given an event from
// the add menu and tried, it draws the event's block and a moving playhead,
// and Return closes it.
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

bool green(QRgb c) { return qGreen(c) > 150 && qRed(c) < 90 && qBlue(c) < 110; }
bool playheadRed(QRgb c) { return qRed(c) > 230 && qGreen(c) > 40 && qGreen(c) < 80 && qBlue(c) > 30 && qBlue(c) < 70; }

int count(const QImage& img, bool (*test)(QRgb)) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += test(img.pixel(x, y));
    return n;
}

// The leftmost column holding a long vertical run of the playhead's red.
int playheadX(const QImage& img) {
    for (int x = 0; x < img.width(); ++x) {
        int run = 0;
        for (int y = 0; y < img.height(); ++y) {
            run = playheadRed(img.pixel(x, y)) ? run + 1 : 0;
            if (run > 60) return x;
        }
    }
    return -1;
}

bool edited(const RealApp& app, const QString& id) {
    for (const auto& w : app.windows())
        if (w.id == id) return w.name.contains(QStringLiteral("modificato"));
    return false;
}

TEST(TimelineInTheApplication, TheSheetBuildsTriesAndClosesATimeline) {
    ASSERT_TRUE(test::haveTool("Xvfb") && test::haveTool("xdotool") && test::haveTool("import"))
        << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    ShowFile show;
    show.name = QStringLiteral("linea");
    show.cues = {test::generator("1")};
    const QString path = app.path(QStringLiteral("linea.json"));
    ASSERT_FALSE(show.write(path));  // no error
    ASSERT_TRUE(app.start({path})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("linea"));
    ASSERT_FALSE(main.isEmpty()) << app.output().toStdString();
    const QString artefacts = qEnvironmentVariable("ZEVOR_ARTEFACTS");

    // "Timeline", the seventh of the add buttons, opens a sheet of its own.
    std::vector<int> buttons;
    ASSERT_TRUE(waitUntil([&] { return (buttons = test::sideMenuButtons(app.grab(main))).size() > 7; }));
    std::set<QString> before;
    for (const auto& w : app.windows()) before.insert(w.id);
    app.click(main, 60, buttons[6]);
    QString sheet;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& w : app.windows())
            if (!before.count(w.id)) sheet = w.id;
        return !sheet.isEmpty();
    })) << app.log().toStdString();
    QImage shot;
    ASSERT_TRUE(waitUntil([&] { return (shot = app.grab(sheet)).width() >= 1000; }));

    // The name field (the header's first, 220 points from x 50): a name, then
    // the duration after Tab.
    app.click(sheet, 150, 25);
    app.type(sheet, QStringLiteral("Apertura"));
    app.key(sheet, QStringLiteral("Tab"));
    app.type(sheet, QStringLiteral("30"));
    app.key(sheet, QStringLiteral("Tab"));
    EXPECT_TRUE(waitUntil([&] { return edited(app, main); })) << "lo show non risulta modificato";

    // "Aggiungi evento" (the footer's first button), its first entry: a GO block at 0.
    // A sheet just mapped can still show what lay under it until it paints.
    EXPECT_TRUE(waitUntil([&] { return count(shot = app.grab(sheet), green) < 200; })) << "a block before any was added";
    // The keys go to the menu once it is on screen: typed before, Return
    // reached the sheet instead. The click is repeated only while no menu came.
    std::set<QString> open;
    for (const auto& w : app.windows()) open.insert(w.id);
    QString menu;
    for (int attempt = 0; attempt < 3 && menu.isEmpty(); ++attempt) {
        app.click(sheet, 60, shot.height() - 26);
        waitUntil([&] {
            for (const auto& w : app.windows())
                if (!open.count(w.id)) menu = w.id;
            return !menu.isEmpty();
        });
    }
    ASSERT_FALSE(menu.isEmpty()) << "il menu «Aggiungi evento» non si è aperto";
    app.keyAnywhere(QStringLiteral("Down"));
    app.keyAnywhere(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return count(shot = app.grab(sheet), green) > 2000; }, 60000)) << "nessun blocco verde";
    if (!artefacts.isEmpty()) shot.save(artefacts + QStringLiteral("/timeline-app-event.png"));
    EXPECT_EQ(playheadX(shot), -1);

    // "Prova", at the header's right: the red playhead appears and moves on.
    app.click(sheet, shot.width() - 50, 27);
    int first = -1, later = -1;
    EXPECT_TRUE(waitUntil([&] { return (first = playheadX(app.grab(sheet))) >= 0; })) << app.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return (later = playheadX(app.grab(sheet))) > first + 10; }))
        << first << " → " << later;
    EXPECT_TRUE(app.log().contains(QStringLiteral("[GO]"))) << app.log().toStdString();
    if (!artefacts.isEmpty()) app.grab(sheet).save(artefacts + QStringLiteral("/timeline-app-running.png"));

    // Return is "Fine": the sheet closes.
    app.key(sheet, QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& w : app.windows())
            if (w.id == sheet) return false;
        return true;
    })) << "il foglio non si è chiuso";

    // Saved: the timeline with its name, duration and one GO at 0.
    QJsonObject saved;
    EXPECT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return false;
        for (const auto& c : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("cues")).toArray())
            if (c.toObject().value(QStringLiteral("name")).toString() == QStringLiteral("Apertura")) saved = c.toObject();
        return !saved.isEmpty();
    })) << app.log().toStdString();
    EXPECT_EQ(saved.value(QStringLiteral("outPoint")).toDouble(), 30);
    const QJsonArray events = saved.value(QStringLiteral("timeline")).toArray();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("time")).toDouble(), 0);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("action")).toString(), QStringLiteral("go"));
}

}  // namespace
}  // namespace zevor
