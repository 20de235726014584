// The stage setup through zevor-probe: the worked example built, a preview
// written, the sheet and the wizard driven from a new show to a built stage.
#include "model/Json.h"
#include "support/Probe.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zevor::test;
using zevor::Json;

namespace {

// Runs a script on a new show and returns the last of its dumps, so a script may dump midway and
// the caller still gets the final state. Without a dump the result is a null Json, which is why
// the callers that read it assert the exit code first.
Json runScript(const QByteArray& script, int& exitCode, QString& err) {
    const QString file = writeTempFile(QStringLiteral("script.txt"), script);
    const auto r = runProbe({QStringLiteral("run"), QStringLiteral("new"), file});
    exitCode = r.exitCode;
    err = r.err;
    const auto dumps = probeDumps(r.out);
    return dumps.empty() ? Json() : dumps.back();
}

}  // namespace

TEST(StageSetupProbe, BuildPrintsTheWorkedExampleAndRefusesAnUnknownMode) {
    // Two projectors but one display in the list: the first projector takes display 7 and the
    // second, with no entry of its own, is expected to be windowed.
    const QString plan = writeTempFile(
        QStringLiteral("plan.json"),
        R"({"canvases":[{"name":"Fondale","projectors":2,"combine":"horizontal","overlap":15}],"displays":[7]})");
    const auto r = runProbe({QStringLiteral("stage"), QStringLiteral("build"), plan});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const Json j = Json::parse(r.out.toStdString());
    // The plan gives no resolution and 1920 × 1080 per projector applies. An overlap of 15 % is
    // 0.15 × 1920 = 288 px, so the canvas is 2 × 1920 − 288 = 3552 px wide.
    EXPECT_EQ(j["canvas"]["width"], 3552.0);
    EXPECT_EQ(j["canvas"]["height"], 1080.0);
    ASSERT_EQ(j["outputs"].size(), 2u);
    EXPECT_EQ(j["outputs"][0]["name"], "Fondale — sinistra");
    EXPECT_EQ(j["outputs"][0]["displayID"], 7);
    EXPECT_EQ(j["outputs"][0]["blend"]["right"], 0.15);
    // Regions are fractions of the canvas. The second projector begins where the overlap begins,
    // at 1920 − 288 = 1632 px.
    EXPECT_DOUBLE_EQ(j["outputs"][1]["region"]["x"].get<double>(), 1632.0 / 3552.0);
    EXPECT_EQ(j["outputs"][1]["windowed"], true);
    EXPECT_EQ(j["nextName"], "LED centrale");
    EXPECT_TRUE(j["problem"].is_null());

    const QString bad = writeTempFile(QStringLiteral("bad.json"), R"({"canvases":[{"name":"A","combine":"diagonal"}]})");
    const auto refused = runProbe({QStringLiteral("stage"), QStringLiteral("build"), bad});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("modo sconosciuto"))) << refused.err.toStdString();
}

TEST(StageSetupProbe, PreviewWritesAPictureAndPrintsThePlacement) {
    const QString plan = writeTempFile(QStringLiteral("preview.json"), R"({"canvases":[{"projectors":2}]})");
    // An empty file gives the probe a path to write over; the size check below fails if it stays
    // empty.
    const QString png = writeTempFile(QStringLiteral("preview.png"), "");
    const auto r = runProbe({QStringLiteral("stage"), QStringLiteral("preview"), plan, QStringLiteral("600x400"), png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // 3552 × 1080 in 600 × 370: the width decides.
    EXPECT_TRUE(r.out.contains(QStringLiteral("tela 0 93.78378378378")));
    // The scale is 600 / 3552, which makes the canvas 182.43 high and leaves (370 − 182.43) / 2 =
    // 93.78 above it. The caption follows 8 below the lower edge: 93.78 + 182.43 + 8 = 284.22.
    // Both numbers are cut short in the search, so the last printed digits don't matter.
    EXPECT_TRUE(r.out.contains(QStringLiteral("didascalia 0 284.216216216")));
    // The band runs from x = 1632 / 3552 × 600 ≈ 276 to 324, so x = 300 is inside it and x = 100
    // is in the first projector's own part.
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(600, 400));
    // The overlap band in the middle is lighter than either projector's own part.
    EXPECT_GT(qGray(img.pixel(300, 240)), qGray(img.pixel(100, 240)));
}

TEST(StageSetupProbe, SheetAddsATrimmedScreenAndShowsItsState) {
    int code = 0;
    QString err;
    // The first dump is taken with the sheet still open and is not looked at; what is checked
    // comes from the one after Return.
    const Json d = runScript("stage add Fondale 2 horizontal 15\n"
                             "sheet open\n"
                             "sheet name \"  Palco\\t\"\n"
                             "sheet projectors 3\n"
                             "sheet combine vertical\n"
                             "dump\n"
                             "sheet key Return\n"
                             "dump\n",
                             code, err);
    ASSERT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(d["addScreenSheet"].is_null()) << "the sheet closed on Return";
    ASSERT_EQ(d["layout"]["screens"].size(), 2u);
    EXPECT_EQ(d["layout"]["screens"][1]["name"], "Palco");
    // Two outputs of Fondale and three of Palco. The existing ones keep their places, so index 2
    // is the first new one, and three projectors are numbered where two would be called left and
    // right.
    ASSERT_EQ(d["outputs"].size(), 5u);
    EXPECT_EQ(d["outputs"][2]["name"], "Palco 1");
    EXPECT_FALSE(d["outputs"][0].contains("id"));
}

TEST(StageSetupProbe, WizardFromANewShowToABuiltStage) {
    int code = 0;
    QString err;
    // The second projector brings in the combine page, which is where the overlap is set. Four
    // Returns reach the summary and the fifth builds the stage.
    const Json d = runScript("stagewindow open\n"
                             "wizard projectors 0 +\n"
                             "wizard key Return\n"
                             "wizard overlap 0 10\n"
                             "wizard key Return\n"
                             "wizard resolution 2\n"
                             "wizard key Return\n"
                             "wizard key Return\n"
                             "dump\n"
                             "wizard key Return\n"
                             "dump\n",
                             code, err);
    ASSERT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(d["wizard"].is_null());
    EXPECT_EQ(d["stageWindow"]["mode"], "home");
    // Resolution 2 in the script means 1920 × 1200 here: 2 × 1920 less 10 % of 1920 is 3648.
    EXPECT_EQ(d["stageWindow"]["summary"], "1 schermo · 2 proiettori · tela 3648 × 1200 px");
    ASSERT_EQ(d["outputs"].size(), 2u);
    EXPECT_EQ(d["outputs"][1]["name"], "Fondale — destra");
    EXPECT_EQ(d["outputs"][1]["blend"]["left"], 0.1);
}

TEST(StageSetupProbe, BadWizardLinesEndTheRunWithAnItalianMessage) {
    struct Case {
        const char* script;
        const char* message;
    };
    // In the third case the wizard is open, but its one screen has a single projector and so has
    // no combine card.
    const Case cases[] = {
        {"wizard key Return\n", "la configurazione guidata non è aperta"},
        {"stagewindow card add\n", "non è aperta"},
        {"stagewindow open\nwizard combine 0 horizontal\n", "schermo senza scheda"},
        {"stagewindow open\nwizard resolution 9\n", "non è nella pagina"},
        {"sheet key Return\n", "non è aperto"},
    };
    for (const auto& c : cases) {
        int code = 0;
        QString err;
        runScript(c.script, code, err);
        EXPECT_EQ(code, 1) << c.script;
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.message))) << c.script << " → " << err.toStdString();
    }
}
