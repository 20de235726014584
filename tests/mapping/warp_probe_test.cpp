// The warp sections, surfaces and masks through `zevor-probe run`: a script
// adds surfaces and masks, edits and nudges their points, and each dump shows
// the stored change; words that cannot act are errors.

#include "support/Probe.h"

#include <gtest/gtest.h>

using namespace zevor::test;
using nlohmann::json;

namespace {

// Without `code` a non-zero exit fails the test here, with the probe's error text as the message.
// Passing `code` hands that check to the caller, as the error cases need. The check is an EXPECT,
// so the dumps printed so far still come back, and callers must test their number before indexing.
std::vector<json> run(const QByteArray& script, int* code = nullptr, QString* err = nullptr) {
    const QString file = writeTempFile(QStringLiteral("warp.txt"), script);
    const auto r = runProbe({QStringLiteral("run"), QStringLiteral("new"), file});
    if (code) *code = r.exitCode;
    if (err) *err = r.err;
    if (!code) EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return probeDumps(r.out);
}

// One script runs through all three modes and carries state between them: the step of 20 px set
// for the corners still applies to the surface and mask nudges later on.
TEST(WarpProbe, SurfacesAndMasksEditedAndNudged) {
    const auto d = run("mapping open\n"
                       "mapping switch advanced on\n"
                       "dump\n"
                       "mapping corner 2\n"
                       "mapping step 20\n"
                       "mapping nudge left\n"
                       "dump\n"
                       "mapping mode surfaces\n"
                       "mapping surface add \"Al centro\"\n"
                       "mapping surface add \"Al centro\"\n"
                       "mapping surface name 1 \"Porta sinistra\"\n"
                       "mapping nudge up\n"
                       "mapping surface rect 2\n"
                       "dump\n"
                       "mapping mode masks\n"
                       "mapping mask add \"Lato destro\"\n"
                       "mapping click 1000 0\n"
                       "mapping mask point add\n"
                       "mapping nudge up\n"
                       "mapping mask toggle 1\n"
                       "dump\n");
    ASSERT_EQ(d.size(), 4u);
    const auto& fresh = d[0]["mapping"];
    EXPECT_EQ(fresh["cornerRows"][0], "1. Alto sinistra  0.0%  0.0%");
    EXPECT_EQ(fresh["cornerSelected"], 1);
    // Nothing is warped yet, so there is nothing to reset; the same state makes `mapping reset` an
    // error in the last test.
    EXPECT_EQ(fresh["resetEnabled"], false);
    EXPECT_EQ(fresh["nudgeLabel"], "pt. 1");
    EXPECT_EQ(fresh["nudgeHelp"], "Sposta di 1 px");
    EXPECT_EQ(fresh["controls"]["kindPicker"], true);
    EXPECT_EQ(fresh["controls"]["kind"], "4 angoli");
    EXPECT_EQ(fresh["surfaces"], json::array());
    EXPECT_TRUE(fresh["maskButtons"].is_null());

    const auto& nudged = d[1]["mapping"];
    // 20 px of the 1920 px width is about 0.0104, so the right corner moves from 1 to 0.9896,
    // shown as 99.0%.
    EXPECT_EQ(nudged["cornerRows"][1], "2. Alto destra  99.0%  0.0%");
    EXPECT_EQ(nudged["cornerSelected"], 2);
    EXPECT_EQ(nudged["resetEnabled"], true);
    EXPECT_EQ(nudged["nudgeHelp"], "Sposta di 20 px");
    EXPECT_EQ(d[1]["dirty"], true);

    const auto& surfaces = d[2]["mapping"]["surfaces"];
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0]["name"], "Porta sinistra");
    // Both were added from the same menu item, so the second got a number. Renaming row 1 did not
    // move the selection: the nudge after it still acted on this surface.
    EXPECT_EQ(surfaces[1]["name"], "Centro 2");
    EXPECT_EQ(surfaces[1]["cues"], "0 cue");
    EXPECT_EQ(surfaces[1]["selected"], true);
    // Its first corner went up by 20 of 1080 pixels; the rectangle around it lifts the top edge.
    EXPECT_NEAR(surfaces[1]["corners"][0][1].get<double>(), 0.25 - 20.0 / 1080, 1e-12);
    EXPECT_NEAR(surfaces[1]["corners"][1][1].get<double>(), 0.25 - 20.0 / 1080, 1e-12);
    EXPECT_EQ(surfaces[1]["corners"][2], json::array({0.7, 0.75}));
    EXPECT_EQ(surfaces[0]["corners"][0], json::array({0.3, 0.25})) << "the other surface stays";
    EXPECT_EQ(d[2]["mapping"]["controls"]["kind"], "4 angoli");
    // Corner 2 was selected in the corners mode, so this label also shows that the surface's
    // editing began again at its first point.
    EXPECT_EQ(d[2]["mapping"]["nudgeLabel"], "pt. 1");

    const auto& m = d[3]["mapping"];
    ASSERT_EQ(m["masks"].size(), 1u);
    const auto& mask = m["masks"][0];
    EXPECT_EQ(mask["name"], "Lato destro");
    EXPECT_EQ(mask["enabled"], false);
    EXPECT_EQ(mask["countText"], "5 punti");
    // Point 2 pressed at the picture's top right, then the midpoint after it, nudged up.
    EXPECT_EQ(mask["points"][1], json::array({1.0, 0.0}));
    // The midpoint of (1, 0) and (1, 1) is (1, 0.5), and 20 of 1080 px up gives a y of about
    // 0.4815. The new point must be the selected one for the nudge to reach it.
    EXPECT_NEAR(mask["points"][2][1].get<double>(), 0.5 - 20.0 / 1080, 1e-12);
    // The stored index counts from 0 while the labels count from 1, so index 2 is "pt. 3" and
    // "Togli punto 3".
    EXPECT_EQ(m["selectedPoint"], 2);
    EXPECT_EQ(m["nudgeLabel"], "pt. 3");
    EXPECT_EQ(m["maskButtons"]["removeLabel"], "Togli punto 3");
    EXPECT_EQ(m["maskButtons"]["removeEnabled"], true);
    EXPECT_TRUE(m["controls"].is_null());
}

TEST(WarpProbe, MeshAndPolygonControls) {
    const auto d = run("mapping open\n"
                       "mapping switch advanced on\n"
                       "mapping setkind mesh\n"
                       "mapping mesh columns 7\n"
                       "mapping mesh rows 6\n"
                       "dump\n"
                       "mapping mesh curvature 1\n"
                       "dump\n"
                       "mapping setkind polygon\n"
                       "mapping polygon shape \"Triangolo\"\n"
                       "mapping polygon add\n"
                       "mapping polygon side image\n"
                       "dump\n");
    ASSERT_EQ(d.size(), 3u);
    const auto& mesh = d[0]["mapping"]["controls"];
    EXPECT_EQ(mesh["columns"], 7);
    EXPECT_EQ(mesh["rows"], 6);
    // 7 columns and 6 rows of points enclose 6 × 5 = 30 cells, and a curved mesh cuts each cell
    // into 2 × 2: 120 pieces. The linear mesh in the next dump keeps one piece per cell, hence 30.
    EXPECT_EQ(mesh["pieces"], 120);
    EXPECT_EQ(mesh["piecesWarning"], true);
    EXPECT_TRUE(d[0]["mapping"]["cornerRows"].empty());
    EXPECT_EQ(d[1]["mapping"]["controls"]["pieces"], 30);
    EXPECT_EQ(d[1]["mapping"]["controls"]["curvature"], "Spigoli (lineare)");
    const auto& poly = d[2]["mapping"];
    // The triangle's 3 points plus the added one. The new point goes in after point 1 and becomes
    // the selection, which is why the remove label names point 2.
    EXPECT_EQ(poly["controls"]["points"], 4);
    EXPECT_EQ(poly["controls"]["removeLabel"], "Togli punto 2");
    EXPECT_EQ(poly["showingSource"], true);
    EXPECT_EQ(poly["warp"]["polygon"]["points"].size(), 4u);
}

TEST(WarpProbe, WordsThatCannotActAreErrors) {
    // Each script ends with the word that must fail, and the lines before it only set up the state
    // for it. `what` names the case in a failure message.
    struct Case {
        QByteArray script;
        const char* what;
    } cases[] = {
        {"mapping open\nmapping reset\n", "a reset of an unwarped output"},
        {"mapping open\nmapping nudge sideways\n", "an unknown direction"},
        {"mapping open\nmapping step 3\n", "a step not offered"},
        {"mapping open\nmapping corner 5\n", "a fifth corner"},
        {"mapping open\nmapping mesh columns 4\n", "a mesh word on a corner pin"},
        {"mapping open\nmapping switch advanced on\nmapping mode masks\nmapping mask select 1\n", "no mask rows"},
        {"mapping open\nmapping switch advanced on\nmapping mode masks\nmapping mask add \"Cerchio\"\n",
         "an item the menu lacks"},
    };
    for (const auto& c : cases) {
        int code = 0;
        QString err;
        // Just the exit code and the presence of an error text are checked, not which line stopped
        // the script, so a set-up line that fails would let its case pass for the wrong reason.
        run(c.script + "dump\n", &code, &err);
        EXPECT_NE(code, 0) << c.what;
        EXPECT_FALSE(err.isEmpty()) << c.what;
    }
}

}  // namespace
