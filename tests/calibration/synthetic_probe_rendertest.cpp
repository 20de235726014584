// A whole calibration run in `zevor-probe run` with the synthetic camera
// looking at output 1 as its projector receives it (drawn through OpenGL, so
// under xvfb): after the run and apply, the output's corners land within one
// code cell of the true projector points of the chosen camera quad.
#include "support/Probe.h"

#include <QPointF>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace zevor::test;

namespace {

// Projector pixels of a 1920 × 1080 output to camera pixels of a 1280 × 960 photo.
constexpr std::array<double, 9> kH = {0.5, 0.02, 160, -0.01, 0.55, 200, 0.00001, 0.00002, 1};

// A projector point (fraction of the output) to a camera point (fraction of the photo);
// pixel centres at whole numbers on both sides.
QPointF toCamera(QPointF p) {
    const double px = p.x() * 1920 - 0.5, py = p.y() * 1080 - 0.5;
    const double w = kH[6] * px + kH[7] * py + kH[8];
    const double cx = (kH[0] * px + kH[1] * py + kH[2]) / w, cy = (kH[3] * px + kH[4] * py + kH[5]) / w;
    return {(cx + 0.5) / 1280, (cy + 0.5) / 960};
}

}  // namespace

TEST(CalibrationSyntheticRun, AppliedCornersLandWithinOneCodeCell) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "serve un display X (xvfb-run)";
    // The true projector points of the chosen quad, and the quad the camera sees of them.
    const std::array<QPointF, 4> truth = {QPointF(0.15, 0.12), QPointF(0.83, 0.18), QPointF(0.88, 0.86),
                                          QPointF(0.1, 0.8)};
    QByteArray quad;
    for (const QPointF& p : truth) {
        const QPointF c = toCamera(p);
        quad += ' ' + QByteArray::number(c.x(), 'f', 9) + ' ' + QByteArray::number(c.y(), 'f', 9);
    }
    QByteArray h;
    for (double v : kH) h += ' ' + QByteArray::number(v, 'g', 12);
    const QString script = writeTempFile(
        "synthetic.txt", "{\"action\":\"outputVisible\",\"flag\":true}\ncalibration camera synthetic" + h +
                             " noise 2 blur 0.8\ncalibration settle 0.15\ncalibration start\ncalibration wait\n"
                             "calibration quad" + quad + "\ncalibration apply\ndump\n");
    const ProbeResult r = runProbe({"run", "new", script}, {}, 240000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 1u);
    const auto& calib = dumps[0]["calibration"];
    ASSERT_EQ(calib["phase"], "done") << calib.dump();
    EXPECT_EQ(calib["appliedMessage"], "Applicato: 4 angoli sull'uscita.");
    const auto& corners = dumps[0]["outputs"][0]["mapping"]["corners"];
    ASSERT_EQ(corners.size(), 4u) << dumps[0]["outputs"].dump();
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(corners[i]["x"].get<double>(), truth[i].x(), 1.0 / 480);
        EXPECT_NEAR(corners[i]["y"].get<double>(), truth[i].y(), 1.0 / 270);
    }
}
