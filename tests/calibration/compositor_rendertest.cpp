// The stripe pictures shown through the real compositor on a warped projector
// output, photographed by the synthetic camera and decoded: the map must give
// back the camera's known homography (needs X and OpenGL: runs under xvfb).
#include "CalibrationFixtures.h"

#include "calibration/SyntheticCamera.h"
#include "playback/EngineOverlays.h"
#include "render/OffscreenRenderer.h"
#include "support/stage/StageRig.h"

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace zevor;
using namespace zevor::test;

namespace {

render::OffscreenRenderer& renderer() {
    static auto* r = new render::OffscreenRenderer;
    return *r;
}

constexpr int kCameraW = 1280, kCameraH = 960;

// Where the corners of the projector picture (pixel edges) land in the camera:
// about 70 % of the frame, tilted and in perspective.
const std::vector<cv::Point2f> kCameraCorners = {{70, 140}, {1210, 100}, {1230, 860}, {50, 820}};

cv::Matx33d cameraHomography() {
    const std::vector<cv::Point2f> picture = {{-0.5f, -0.5f}, {1919.5f, -0.5f}, {1919.5f, 1079.5f}, {-0.5f, 1079.5f}};
    return cv::Matx33d(cv::getPerspectiveTransform(picture, kCameraCorners));
}

cv::Point2d apply(const cv::Matx33d& h, cv::Point2d p) {
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1);
    return {v[0] / v[2], v[1] / v[2]};
}

class CompositorToCamera : public ::testing::Test, public StageRig {
protected:
    void SetUp() override {
        if (!renderer().isValid()) GTEST_SKIP() << renderer().errorText().toStdString();
    }
};

TEST_F(CompositorToCamera, DecodedMapGivesBackTheCamerasHomography) {
    screens(1);
    OutputConfig out(QStringLiteral("Proiettore"));
    const std::vector<NormPoint> corners = {{0.05, 0.02}, {0.97, 0.06}, {0.93, 0.95}, {0.02, 0.9}};
    out.mapping.corners = corners;
    out.mapping.warp.kind = WarpKind::mesh;
    out.mapping.warp.mesh = WarpMesh(5, 5, corners, 2);
    out.mapping.warp.mesh->points[12].x += 0.04;  // a bent middle
    engine->setOutputs({out});
    engine->go(StageRig::colour("#C08040"));

    auto view = StageRig::view(StageSource::program(), {1920, 1080}, out.id);
    view->isProjector = true;

    const cv::Matx33d h = cameraHomography();
    SyntheticCamera camera;
    for (int i = 0; i < 9; ++i) camera.homography[size_t(i)] = h.val[i];
    camera.size = {kCameraW, kCameraH};
    camera.gain = 0.7;
    camera.offset = 20;
    camera.blurSigma = 1;
    camera.noiseSigma = 4;
    camera.seed = 58;

    const GrayCodePlan plan;
    GrayCodeDecoder::Captures captures;
    std::uint64_t shot = 0;
    for (const GrayCodeFrame& frame : plan.frames()) {
        SCOPED_TRACE(frame.name().toStdString());
        engine->setCalibrationPattern(CalibrationPattern{out.id, plan.image(frame)});
        const QImage shown = renderer().render(*view->rootLayer(), {1920, 1080}, 1.0, time.now());
        ASSERT_EQ(shown.size(), QSize(1920, 1080));
        const auto grey = GrayImage::fromImage(shown, 1920);
        ASSERT_TRUE(grey);
        // The output shows the picture itself, not bent by the warp.
        const GrayImage expected = plan.pattern(frame);
        size_t differing = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i)
            differing += std::abs(int(grey->pixels[i]) - int(expected.pixels[i])) > 8;
        ASSERT_LT(differing, expected.pixels.size() / 1000);
        captures[frame] = camera.photograph(*grey, shot++);
    }
    engine->setCalibrationPattern(std::nullopt);

    const auto result = GrayCodeDecoder::decode(plan, captures, 25);
    ASSERT_TRUE(std::holds_alternative<CalibrationMap>(result));
    const CalibrationMap& map = std::get<CalibrationMap>(result);
    ASSERT_EQ(map.width, kCameraW);
    ASSERT_EQ(map.height, kCameraH);
    const auto plain = referenceDecode(plan, captures, 25);
    ASSERT_TRUE(std::holds_alternative<CalibrationMap>(plain));
    EXPECT_TRUE(sameMap(map, std::get<CalibrationMap>(plain)));

    // Every camera pixel at least 3 pixels inside the photographed picture.
    const cv::Matx33d inverse = h.inv();
    size_t inside = 0, decoded = 0, withinCell = 0, withinThree = 0;
    std::vector<cv::Point2f> cameraPoints, projectorPoints;
    for (int y = 0; y < kCameraH; ++y)
        for (int x = 0; x < kCameraW; ++x) {
            if (cv::pointPolygonTest(kCameraCorners, cv::Point2f(float(x), float(y)), true) < 3) continue;
            ++inside;
            const auto& p = map.points[size_t(y) * kCameraW + size_t(x)];
            if (!p.decoded()) continue;
            ++decoded;
            const cv::Point2d truth = apply(inverse, {double(x), double(y)});  // projector pixel index
            const double dx = std::abs(p.x * 1920.0 - 0.5 - truth.x), dy = std::abs(p.y * 1080.0 - 0.5 - truth.y);
            withinCell += dx <= 4 && dy <= 4;
            withinThree += dx <= 12 && dy <= 12;
            if (x % 4 == 0 && y % 4 == 0) {
                cameraPoints.emplace_back(float(x), float(y));
                projectorPoints.emplace_back(p.x * 1920.0f - 0.5f, p.y * 1080.0f - 0.5f);
            }
        }
    ASSERT_GT(inside, size_t(0.6 * kCameraW * kCameraH));
    // What stays undecoded lies on the edges of the coarse stripes, where the
    // blurred normal and inverted photos differ by less than an eighth of the
    // contrast: about 3.7 % of the picture at this blur, with or without noise.
    EXPECT_GE(double(decoded) / double(inside), 0.96);
    EXPECT_GE(double(withinCell) / double(decoded), 0.95);
    EXPECT_GE(double(withinThree) / double(decoded), 0.995);
    RecordProperty("decoded", std::to_string(double(decoded) / double(inside)));
    RecordProperty("withinCell", std::to_string(double(withinCell) / double(decoded)));
    RecordProperty("withinThree", std::to_string(double(withinThree) / double(decoded)));

    // The projector position at a 5 × 5 grid of inner points.
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const double fx = 0.1 + 0.2 * i, fy = 0.1 + 0.2 * j;
            const cv::Point2d c = apply(h, {fx * 1920 - 0.5, fy * 1080 - 0.5});
            const auto p = map.projector(QPointF(c.x / kCameraW, c.y / kCameraH), 4);
            ASSERT_TRUE(p) << i << "," << j;
            EXPECT_NEAR(p->x * 1920, fx * 1920, 4) << i << "," << j;
            EXPECT_NEAR(p->y * 1080, fy * 1080, 4) << i << "," << j;
        }

    // A homography fitted to the decoded points maps the picture's corners back.
    const cv::Mat fitted = cv::findHomography(cameraPoints, projectorPoints, cv::RANSAC, 3.0);
    ASSERT_FALSE(fitted.empty());
    const cv::Matx33d f(fitted);
    const std::vector<cv::Point2d> pictureCorners = {{-0.5, -0.5}, {1919.5, -0.5}, {1919.5, 1079.5}, {-0.5, 1079.5}};
    double worstBack = 0, worstLit = 0;
    for (size_t k = 0; k < 4; ++k) {
        const cv::Point2d back = apply(f, cv::Point2d(kCameraCorners[k]));
        worstBack = std::max({worstBack, std::abs(back.x - pictureCorners[k].x), std::abs(back.y - pictureCorners[k].y)});
        EXPECT_NEAR(back.x, pictureCorners[k].x, 2) << k;
        EXPECT_NEAR(back.y, pictureCorners[k].y, 2) << k;
    }

    // The extreme lit points are the photographed corners.
    const auto lit = map.litCorners();
    ASSERT_TRUE(lit);
    for (size_t k = 0; k < 4; ++k) {
        worstLit = std::max({worstLit, std::abs((*lit)[k].x() * kCameraW - kCameraCorners[k].x),
                             std::abs((*lit)[k].y() * kCameraH - kCameraCorners[k].y)});
        EXPECT_NEAR((*lit)[k].x() * kCameraW, kCameraCorners[k].x, 4) << k;
        EXPECT_NEAR((*lit)[k].y() * kCameraH, kCameraCorners[k].y, 4) << k;
    }
    RecordProperty("cornerErrorProjectorPixels", std::to_string(worstBack));
    RecordProperty("litCornerErrorCameraPixels", std::to_string(worstLit));
}

}  // namespace
