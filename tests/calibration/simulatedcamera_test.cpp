// The simulated calibration camera: what it shows of the room and of a
// pattern, its timers, and a whole run of patterns through it decoded back.
#include "calibration/GrayCodeDecoder.h"
#include "calibration/SimulatedCalibrationCamera.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;

namespace {

std::array<int, 3> rgbAt(const QImage& p, int x, int y) {
    const QRgb c = p.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

// Expected level of a scene colour: the colour plus the noise's mean (0.025).
std::array<int, 3> level(double r, double g, double b) {
    // For example 0.16 gives 0.185 * 255 = 47.2, so 47.
    return {int(std::lround((r + 0.025) * 255)), int(std::lround((g + 0.025) * 255)), int(std::lround((b + 0.025) * 255))};
}

void expectNear(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const char* where) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << where << " channel " << i;
}

}  // namespace

TEST(SimulatedCalibrationCamera, ShowsTheRoomAndLiftsWhatThePatternLights) {
    VirtualTime time;
    std::optional<QImage> shown;
    // The camera asks the lambda for the picture when it renders, so assigning to `shown` is
    // enough to change what is projected. `shown` and `time` are declared first and so outlive the
    // camera that refers to them.
    SimulatedCalibrationCamera camera([&] { return shown; }, time);
    EXPECT_EQ(camera.name(), "Camera simulata (prova)");

    const QImage dark = camera.render();
    ASSERT_EQ(dark.size(), QSize(1280, 960));
    // Background, the wall (rows 230..730 from the top, columns 300..1000).
    expectNear(rgbAt(dark, 100, 100), level(0.05, 0.05, 0.06), 8, "background");
    // The wall's red is 47 against the background's 19, so a tolerance of 8 still tells the two
    // apart.
    expectNear(rgbAt(dark, 650, 480), level(0.16, 0.15, 0.13), 8, "wall");
    expectNear(rgbAt(dark, 650, 228), level(0.05, 0.05, 0.06), 8, "just above the wall");

    QImage white(1920, 1080, QImage::Format_Grayscale8);
    white.fill(255);
    shown = white;
    const QImage lit = camera.render();
    // The light is added to the surface colour. Red comes to 0.16 + 0.75 + 0.025 = 0.935, level
    // 238, which stays below clipping.
    expectNear(rgbAt(lit, 650, 480), level(0.16 + 0.75, 0.15 + 0.72, 0.13 + 0.68), 8, "lit wall");
    // Inside the lit picture but off the wall: the lift is the same as on the wall, only the base
    // colour differs.
    expectNear(rgbAt(lit, 250, 200), level(0.05 + 0.75, 0.05 + 0.72, 0.06 + 0.68), 8, "lit background");
    expectNear(rgbAt(lit, 100, 100), level(0.05, 0.05, 0.06), 8, "outside the picture");
    expectNear(rgbAt(lit, 1200, 900), level(0.05, 0.05, 0.06), 8, "outside the picture");

    // Two pictures of the same pattern differ by the moved noise only.
    const QImage again = camera.render();
    int differing = 0, largest = 0;
    for (int y = 0; y < 960; y += 3)
        for (int x = 0; x < 1280; x += 3) {
            // Every third pixel both ways still gives 136,640 samples. The count shows that the
            // noise really moves between pictures, the largest difference that nothing else does.
            const int d = std::abs(qRed(again.pixel(x, y)) - qRed(lit.pixel(x, y)));
            differing += d > 0;
            largest = std::max(largest, d);
        }
    EXPECT_GT(differing, 1000);
    EXPECT_LE(largest, 14);  // 0.05 of full scale, before the blur narrows it
    // The dark, the lit and the repeated picture: direct renders count as frames too.
    EXPECT_EQ(camera.frameCount(), 3);
}

TEST(SimulatedCalibrationCamera, PhotosTakeFortyMillisecondsAndPreviewsComeEveryFifteenHundredths) {
    VirtualTime time;
    // Held by pointer so that the test can destroy it while a photo is still waiting.
    auto camera = std::make_unique<SimulatedCalibrationCamera>([] { return std::nullopt; }, time);
    int previews = 0;
    camera->onPreview = [&](const QImage& p) {
        EXPECT_EQ(p.size(), QSize(1280, 960));
        ++previews;
    };
    std::vector<std::optional<QImage>> photos;
    camera->nextFrame([&](std::optional<QImage> p) { photos.push_back(std::move(p)); });  // works unstarted
    // The two steps bracket the 40 ms: nothing at 39, the photo by 41.
    time.advance(0.039);
    EXPECT_TRUE(photos.empty());
    time.advance(0.002);
    ASSERT_EQ(photos.size(), 1u);
    EXPECT_TRUE(photos[0]);

    ASSERT_EQ(camera->start(), std::nullopt);
    // Previews fall due at 0.15 and 0.30 s. After stop() a further second must bring none.
    time.advance(0.31);
    EXPECT_EQ(previews, 2);
    camera->stop();
    time.advance(1);
    EXPECT_EQ(previews, 2);

    // A camera let go answers its waiting photo with none, once.
    camera->nextFrame([&](std::optional<QImage> p) { photos.push_back(std::move(p)); });
    // The answer comes from the destructor itself, before any time passes. The advance after it
    // shows that the photo's timer does not answer a second time.
    camera.reset();
    ASSERT_EQ(photos.size(), 2u);
    EXPECT_FALSE(photos[1]);
    time.advance(1);
    EXPECT_EQ(photos.size(), 2u);
}

TEST(SimulatedCalibrationCamera, ThePatternsThroughItDecodeToTheLitQuadrilateral) {
    VirtualTime time;
    const GrayCodePlan plan;
    std::optional<QImage> shown;
    SimulatedCalibrationCamera camera([&] { return shown; }, time);
    GrayCodeDecoder::Captures captures;
    const auto frames = plan.frames();
    ASSERT_EQ(frames.size(), 38u);
    for (const auto& f : frames) {
        // The pattern has to be set before render(), and the photo is stored under its own frame,
        // because the decoder looks captures up by frame.
        shown = plan.image(f);
        auto grey = GrayImage::fromImage(camera.render(), 1280);
        ASSERT_TRUE(grey);
        captures[f] = std::move(*grey);
    }
    const auto result = GrayCodeDecoder::decode(plan, captures, 40);
    // decode() returns either a map or an error, so the kind is checked before std::get, which
    // would throw on the wrong one.
    ASSERT_TRUE(std::holds_alternative<CalibrationMap>(result));
    const auto corners = std::get<CalibrationMap>(result).litCorners();
    ASSERT_TRUE(corners);
    const auto expected = SimulatedCalibrationCamera::corners();
    for (int i = 0; i < 4; ++i) {
        // The decoded corners are fractions of the photo and the expected ones are pixels, so they
        // are scaled first. The limit of 8 is a straight-line distance in camera pixels, not a
        // limit per axis.
        const QPointF got((*corners)[i].x() * 1280, (*corners)[i].y() * 960);
        EXPECT_LE(QLineF(got, expected[i]).length(), 8.0)
            << "corner " << i << " at " << got.x() << "," << got.y() << " for " << expected[i].x() << ","
            << expected[i].y();
    }
}
