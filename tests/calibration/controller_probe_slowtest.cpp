// `zevor-probe run` driving the calibration controller with the simulated
// camera: the run's phases and result in `dump`, apply into the output.
#include "support/Probe.h"

#include <gtest/gtest.h>

using namespace zevor::test;

TEST(CalibrationControllerProbe, SimulatedRunAppliesAGridAndResetClearsTheMap) {
    // The order of the commands fixes what each dump shows: the first comes straight after start,
    // with the run still on its first frame, the second after the run has ended and a 3 by 3 grid
    // was applied, the third after a refused quad, the last after the reset.
    const QString script = writeTempFile(
        "calib.txt",
        "{\"action\":\"outputVisible\",\"flag\":true}\ncalibration camera simulatore\ncalibration settle 0.2\n"
        "calibration start\ndump\ncalibration wait\ncalibration grid 3\ncalibration apply\ndump\n"
        "calibration quad 0.3 0.3 0.7 0.3 0.3 0.7 0.7 0.7\ncalibration apply\ndump\ncalibration reset\ndump\n");
    const ProbeResult r = runProbe({"run", "new", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    // 38 is the white and the black frame plus a normal and an inverted photo for each of 9 column
    // and 9 row bits: 2 + 2 × 18.
    EXPECT_EQ(dumps[0]["calibration"]["phase"], "capturing 1/38");
    EXPECT_TRUE(dumps[0]["calibrationPattern"].is_object());
    const auto& done = dumps[1]["calibration"];
    EXPECT_EQ(done["phase"], "done");
    EXPECT_EQ(done["settle"], 0.2);
    EXPECT_EQ(done["appliedMessage"], "Applicato: griglia 3×3 sull'uscita.");
    EXPECT_GT(done["map"]["validCount"].get<int>(), 100000);
    EXPECT_EQ(done["grid"].size(), 9u);
    EXPECT_TRUE(dumps[1]["calibrationPattern"].is_null());
    const auto& mapping = dumps[1]["outputs"][0]["mapping"];
    EXPECT_EQ(mapping["warp"]["kind"], "mesh");
    // The crossed quad is refused and the mapping stays.
    EXPECT_EQ(dumps[2]["calibration"]["appliedMessage"],
              "Il riquadro non è valido: controlla che i 4 angoli non si incrocino.");
    EXPECT_TRUE(dumps[2]["calibration"]["grid"].is_null());
    // Compared with the whole mapping of the second dump, so a refusal that wrote even one field
    // would show.
    EXPECT_EQ(dumps[2]["outputs"][0]["mapping"], mapping);
    EXPECT_EQ(dumps[3]["calibration"]["phase"], "idle");
    EXPECT_TRUE(dumps[3]["calibration"]["map"].is_null());
}
