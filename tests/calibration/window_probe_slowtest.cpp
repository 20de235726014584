// `zevor-probe run` driving the calibration window: its texts through every
// phase, a handle dragged on the canvas, Return applying, the locale of its
// numbers, the settings read at start-up, and `grab calibration`.
#include "support/Probe.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zevor::test;

namespace {

// Matches whole elements: a text must be equal in full, and a button object must have the same
// keys and values, so the label and its enabled flag are checked together. A null or empty list
// gives false, which is why the absence checks below stand beside checks that do find something in
// the same dump.
bool has(const nlohmann::json& texts, const nlohmann::json& text) {
    for (const auto& t : texts)
        if (t == text) return true;
    return false;
}

}  // namespace

// The script dumps seven times and the checks read the dumps by position: window open, camera
// chosen with the output on, capturing, finished, dragged and applied, English numbers, window
// closed. A dump added in the middle shifts every index after it.
TEST(CalibrationWindowProbe, TextsFollowEveryPhaseAndADraggedHandleIsApplied) {
    const QString script = writeTempFile(
        "window.txt",
        "setting calibrationSettle 0.2\nsetting calibrationSimulator true\nlocale it_IT\n"
        "calibration window open\ndump\n"
        "{\"action\":\"outputVisible\",\"flag\":true}\ncalibration camera simulatore\ndump\n"
        "calibration start\nadvance 0.25\ndump\n"
        "calibration wait\ndump\n"
        "calibration canvas size 800 700\ncalibration canvas drag 0 40 30\ncalibration canvas drag 1 4 4\n"
        "calibration key Return\ndump\n"
        "locale en_US\ndump\ncalibration window close\ndump\n");
    const ProbeResult r = runProbe({"run", "new", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 7u);

    // Outputs off: the warning row and the start button disabled; the stored wait read at start-up.
    const auto& off = dumps[0]["calibrationWindow"];
    EXPECT_TRUE(has(off["texts"], "L'uscita è spenta.")) << off.dump();
    // The stored 0.2 is shown with two decimals and the Italian comma; dump 5 finds the same value
    // as 0.20 once the locale is en_US.
    EXPECT_TRUE(has(off["texts"], "0,20 s"));
    EXPECT_TRUE(has(off["buttons"], nlohmann::json{{"text", "Avvia calibrazione"}, {"enabled", false}}));
    const auto& ready = dumps[1]["calibrationWindow"];
    EXPECT_FALSE(has(ready["texts"], "L'uscita è spenta."));
    EXPECT_TRUE(has(ready["buttons"], nlohmann::json{{"text", "Avvia calibrazione"}, {"enabled", true}}));
    EXPECT_TRUE(has(ready["texts"], "Anteprima della camera: inquadra tutta la superficie."));

    const auto& capturing = dumps[2]["calibrationWindow"];
    // The script advances 0.25 with a wait of 0.2: more than one wait but less than two (0.4), so
    // the run stands at the second photo.
    EXPECT_EQ(dumps[2]["calibration"]["phase"], "capturing 2/38");
    EXPECT_TRUE(has(capturing["texts"], "Foto 2 di 38…")) << capturing.dump();
    EXPECT_TRUE(has(capturing["buttons"], nlohmann::json{{"text", "Annulla"}, {"enabled", true}}));
    EXPECT_FALSE(has(capturing["texts"], "Avvia calibrazione"));
    EXPECT_TRUE(dumps[2]["calibration"]["locked"].get<bool>());  // after the white photo

    const auto& done = dumps[3]["calibration"];
    EXPECT_EQ(done["phase"], "done");
    EXPECT_FALSE(done["locked"].get<bool>());
    const auto& phases = done["phases"];
    ASSERT_EQ(phases.size(), 41u) << phases.dump();  // idle, 38 captures, decoding, done
    EXPECT_EQ(phases[0], "idle");
    // The idle phase takes index 0, so photo n of 38 is found at phases[n].
    EXPECT_EQ(phases[1], "capturing 1/38");
    EXPECT_EQ(phases[38], "capturing 38/38");
    EXPECT_EQ(phases[39], "decoding");
    EXPECT_EQ(phases[40], "done");
    const auto& result = dumps[3]["calibrationWindow"];
    for (const char* t : {"Rifai la calibrazione", "Torna alla camera", "Applica al mapping", "Riquadro = zona illuminata",
                          "Mostra zona illuminata", "4 angoli"})
        EXPECT_TRUE(has(result["texts"], t)) << t;

    // The drag moved corner 0 by its offset; the short one (under 10 points) moved nothing.
    const auto& before = done["quad"];
    const auto& after = dumps[4]["calibration"]["quad"];
    // Only the direction is checked: 40 right and 30 down must raise both coordinates of corner 0.
    EXPECT_GT(after[0][0].get<double>(), before[0][0].get<double>());
    EXPECT_GT(after[0][1].get<double>(), before[0][1].get<double>());
    // An offset of (4, 4) is about 5.7 points long, so corner 1 must stay exactly equal.
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(dumps[4]["calibration"]["appliedMessage"], "Applicato: 4 angoli sull'uscita.");
    EXPECT_TRUE(has(dumps[4]["calibrationWindow"]["texts"], "Applicato: 4 angoli sull'uscita."));
    EXPECT_EQ(dumps[4]["outputs"][0]["mapping"]["warp"]["kind"], "corners");

    EXPECT_TRUE(has(dumps[5]["calibrationWindow"]["texts"], "0.20 s"));
    EXPECT_TRUE(dumps[6]["calibrationWindow"].is_null());
}

TEST(CalibrationWindowProbe, GrabDrawsTheWindowAndListsItsTexts) {
    const QString script = writeTempFile("grab.txt", "setting calibrationSimulator true\ncalibration camera simulatore\n");
    // Created empty beforehand, so the PNG signature read at the end can only come from the
    // probe's run.
    const QString png = writeTempFile("calibration.png", "");
    const ProbeResult r = runProbe({"grab", "calibration", "new", "--script", script, "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].endsWith("calibration.png"));
    EXPECT_TRUE(lines.contains("Proiettore e camera"));
    EXPECT_TRUE(lines.contains("‹Avvia calibrazione› disattivato")) << r.out.toStdString();  // outputs off
    EXPECT_TRUE(lines.contains("Camera simulata (prova)"));
    QFile f(png);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The hex escape ends at P, which is no hex digit, so the literal is the byte 0x89 followed by
    // PNG.
    EXPECT_TRUE(f.readAll().startsWith("\x89PNG"));
}
