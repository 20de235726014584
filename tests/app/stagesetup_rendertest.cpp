// The guided stage setup in the running application: "Configura il palco"
// opened on a show without screens, walked through with Tab, Return and
// Escape, a two-projector stage created and saved with Ctrl+S.
#include "app/ColourShow.h"
#include "model/Json.h"
#include "model/ShowFile.h"
#include "support/Probe.h"
#include "support/RealApp.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <iostream>

using namespace zevor::test;
using zevor::Json;
using zevor::ScreenLayout;
using zevor::ShowFile;
using zevor::StageScreen;

namespace {

Json savedShow(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    try {
        return Json::parse(f.readAll().toStdString());
    } catch (const std::exception&) {
        return {};
    }
}

// The wizard's header bar is panel grey at the top left; the home page lies on the background.
bool onWizard(const QImage& shot) { return !shot.isNull() && std::abs(qGray(shot.pixel(4, 4)) - 31) <= 2; }
bool onHome(const QImage& shot) { return !shot.isNull() && std::abs(qGray(shot.pixel(4, 4)) - 18) <= 2; }

// The wizard's progress from its capsules in the header: (current page, pages). The
// current capsule is the wide one; done and current ones are orange, the rest grey.
std::pair<int, int> progress(const QImage& shot) {
    if (!onWizard(shot)) return {-1, -1};
    const auto orange = [](QRgb c) { return qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 170 && qBlue(c) < 60; };
    const auto grey = [](QRgb c) { return std::abs(qGray(c) - 59) <= 4 && qRed(c) == qBlue(c); };
    for (int y = 6; y < 40; ++y) {
        std::vector<int> runs;
        int run = 0;
        for (int x = shot.width() / 2; x < shot.width(); ++x) {
            const QRgb c = shot.pixel(x, y);
            if (orange(c) || grey(c)) {
                ++run;
            } else if (run > 0) {
                // Capsules are 14 or 28 wide; text strokes are thin.
                if (run >= 10) runs.push_back(run);
                run = 0;
            }
        }
        if (runs.size() < 4 || runs.size() > 5) continue;
        int current = -1;
        for (size_t i = 0; i < runs.size(); ++i)
            if (runs[i] >= 22) current = int(i);
        if (current >= 0) return {current, int(runs.size())};
    }
    return {-1, -1};
}

}  // namespace

namespace {

// Prepare mode, then "Configura il palco…" from the side menu: its window ("" when none came).
QString openStageWindow(RealApp& app, const QString& main) {
    QString stage;
    waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+1"));
        app.click(main, 113, 114);
        stage = app.window(QStringLiteral("Configura il palco"));
        return !stage.isEmpty();
    });
    return stage;
}

}  // namespace

TEST(StageSetupInTheApplication, TheWizardCreatesATwoProjectorStageThatIsSaved) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("palco"), {Qt::blue});
    ASSERT_TRUE(app.start({show})) << app.output().toStdString();
    const QString main = app.waitForWindow(QStringLiteral("palco"));
    ASSERT_FALSE(main.isEmpty());

    const QString stage = openStageWindow(app, main);
    ASSERT_FALSE(stage.isEmpty()) << app.log().toStdString();
    QImage shot;
    ASSERT_TRUE(waitUntil([&] {
        shot = app.grab(stage);
        return onWizard(shot);
    })) << "a show without screens opens the guided setup";
    const auto keep = [&](const char* name) {
        if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) app.grab(stage).save(QString::fromLatin1(name));
    };
    keep("stagesetup_screens.png");

    // One key at a time, each awaited on the progress capsules.
    const auto press = [&](const char* key, std::pair<int, int> expected) {
        app.key(stage, QString::fromLatin1(key));
        if (waitUntil([&] { return progress(app.grab(stage)) == expected; })) return true;
        const QImage last = app.grab(stage);
        last.save(QStringLiteral("stagesetup_failed.png"));
        std::cerr << key << ": progress " << progress(last).first << "/" << progress(last).second << "\n";
        return false;
    };
    // Screens page: Tab to the name field, the "Nomi" menu, then the plus button; Space presses it.
    app.key(stage, QStringLiteral("Tab"));
    app.key(stage, QStringLiteral("Tab"));
    app.key(stage, QStringLiteral("Tab"));
    keep("stagesetup_tabs.png");
    ASSERT_TRUE(press("space", {0, 5})) << "two projectors make five pages";
    keep("stagesetup_two.png");
    // On to the combine page, back with Escape, on again; then resolution, displays, summary.
    ASSERT_TRUE(press("Return", {1, 5}));
    ASSERT_TRUE(press("Escape", {0, 5}));
    ASSERT_TRUE(press("Return", {1, 5}));
    ASSERT_TRUE(press("Return", {2, 5}));
    ASSERT_TRUE(press("Return", {3, 5}));
    keep("stagesetup_displays.png");
    ASSERT_TRUE(press("Return", {4, 5}));
    keep("stagesetup_summary.png");
    // "Crea il palco", twice in a row: applied once, then the home page.
    app.key(stage, QStringLiteral("Return"));
    app.key(stage, QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] {
        shot = app.grab(stage);
        return onHome(shot);
    })) << app.log().toStdString();
    keep("stagesetup_home.png");

    ASSERT_TRUE(waitUntil([&] {
        app.key(main, QStringLiteral("ctrl+s"));
        const Json saved = savedShow(show);
        return saved.contains("layout") && saved["layout"].is_object() && saved["layout"]["screens"].size() == 1;
    })) << app.log().toStdString();

    const ProbeResult canon = runProbe({QStringLiteral("canon"), show});
    ASSERT_EQ(canon.exitCode, 0) << canon.err.toStdString();
    const Json j = Json::parse(canon.out.toStdString());
    ASSERT_EQ(j["layout"]["screens"].size(), 1u);
    EXPECT_EQ(j["layout"]["screens"][0]["name"], "Fondale");
    EXPECT_EQ(j["layout"]["canvasWidth"], 3552.0);
    ASSERT_EQ(j["outputs"].size(), 2u) << canon.out.toStdString();
    EXPECT_EQ(j["outputs"][0]["name"], "Fondale — sinistra");
    EXPECT_EQ(j["outputs"][1]["name"], "Fondale — destra");
    EXPECT_EQ(j["outputs"][0]["blend"]["right"], 0.15);
    EXPECT_EQ(j["outputs"][1]["blend"]["left"], 0.15);
}

TEST(StageSetupInTheApplication, AtItsDefaultSizeTheEditorsHeaderShowsItsButtonsWhole) {
    ASSERT_TRUE(haveTool("Xvfb") && haveTool("xdotool") && haveTool("import")) << "servono Xvfb, xdotool e imagemagick";
    RealApp app;
    ASSERT_TRUE(app.hasDisplay());
    const QString show = writeColourShow(app.folder().path(), QStringLiteral("palco"), {Qt::blue});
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
    QString stage = openStageWindow(app, main);
    ASSERT_FALSE(stage.isEmpty()) << app.log().toStdString();
    QImage shot;
    // The home page's first card has an orange border along its left side.
    const auto cards = [](const QImage& img) {
        int orange = 0;
        for (int y = img.height() / 2; y < img.height(); ++y) {
            const QRgb c = img.pixel(25, y);
            orange += qRed(c) > 200 && qGreen(c) > 120 && qGreen(c) < 170 && qBlue(c) < 60;
        }
        return orange > 60;
    };
    ASSERT_TRUE(waitUntil([&] { return onHome(shot = app.grab(stage)) && cards(shot); }))
        << "a show with screens opens the home page";
    EXPECT_EQ(shot.size(), QSize(1000, 680));
    // "Modifica a mano": the last of the four cards along the bottom.
    const double card = (shot.width() - 48 - 3 * 14) / 4.0;
    app.click(stage, int(24 + 3 * (card + 14) + card / 2), shot.height() - 24 - 40);
    // The canvas's OpenGL view makes the window anew: it is looked up again.
    const bool editor = waitUntil([&] {
        stage = app.window(QStringLiteral("Configura il palco"));
        return !stage.isEmpty() && onWizard(shot = app.grabOnScreen(stage));
    });
    if (qEnvironmentVariableIsSet("ZEVOR_KEEP_GRABS")) shot.save(QStringLiteral("stagesetup_editor.png"));
    ASSERT_TRUE(editor) << "the editor's header is panel grey";
    EXPECT_EQ(shot.size(), QSize(1000, 680));

    // The header, above the orange tool of the tool bar. A button is a run of
    // its lighter fill across the row (a label on the panel breaks between
    // letters); a label cut by its button runs into the button's ends.
    int header = 0;
    while (header < shot.height() && !(qRed(shot.pixel(20, header)) > 200 && qBlue(shot.pixel(20, header)) < 60)) ++header;
    ASSERT_GT(header, 30);
    int buttons = 0;
    for (int y = 0; y < header - 8; ++y) {
        int x = 0;
        int here = 0;
        while (x < shot.width()) {
            if (qGray(shot.pixel(x, y)) < 45) {
                ++x;
                continue;
            }
            const int start = x;
            int firstText = -1, lastText = -1;
            for (; x < shot.width() && qGray(shot.pixel(x, y)) >= 45; ++x)
                if (qGray(shot.pixel(x, y)) > 140) {
                    if (firstText < 0) firstText = x;
                    lastText = x;
                }
            const int end = x - 1;
            if (end - start < 40 || firstText < 0) continue;
            ++here;
            EXPECT_GE(firstText - start, 2) << "pulsante tagliato a sinistra in " << start << "…" << end << ", riga " << y;
            EXPECT_GE(end - lastText, 2) << "pulsante tagliato a destra in " << start << "…" << end << ", riga " << y;
        }
        buttons = std::max(buttons, here);
    }
    // "Modelli", "Guida" and "Torna al palco" in a row, the two file buttons in
    // the other or all five in one.
    EXPECT_GE(buttons, 2);
}
