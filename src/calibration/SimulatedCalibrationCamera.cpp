#include "calibration/SimulatedCalibrationCamera.h"

#include "calibration/Texts.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace zevor {

namespace {

constexpr int W = SimulatedCalibrationCamera::size.width();
constexpr int H = SimulatedCalibrationCamera::size.height();

// The scene is laid out with the origin at the bottom-left and y upwards;
// pictures have their rows from the top.
constexpr double row(double yUp) { return H - yUp; }

constexpr float background[3] = {0.05f, 0.05f, 0.06f};
constexpr float wall[3] = {0.16f, 0.15f, 0.13f};
constexpr float colourGain[3] = {0.75f, 0.72f, 0.68f};

// Bump: a point at distance r < radius from the centre shows what lies at
// centre + (p - centre) * (1 - scale * (1 - (r / radius)^2)^2): the middle is
// magnified by 1 / (1 - scale), and the effect fades smoothly to nothing at the radius.
constexpr double bumpX = 640, bumpY = row(480), bumpRadius = 520, bumpScale = 0.12;

// Noise: one field of uniform values in [0, 1), drawn once from a fixed seed,
// 500 columns wider than the picture; picture n reads it moved right by
// (n * 37) mod 500 and adds 0.05 times it to red, green and blue alike.
constexpr int noiseShift = 500;
constexpr float noiseLevel = 0.05f;
constexpr uint64_t noiseSeed = 0x5a1d0c0ffee5eedULL;
constexpr double blurSigma = 1.2;

}  // namespace

std::array<QPointF, 4> SimulatedCalibrationCamera::corners() {
    return {QPointF(170, row(800)), QPointF(1130, row(850)), QPointF(1060, row(170)), QPointF(220, row(110))};
}

struct SimulatedCalibrationCamera::Renderer {
    cv::Mat scene;  // CV_32FC3, RGB
    cv::Mat noise;  // CV_32FC1, H x (W + noiseShift), already scaled
    QSize mapsFor;
    cv::Mat mapA, mapB;  // fixed-point remap tables from the picture's pixels to the camera's

    Renderer() {
        scene.create(H, W, CV_32FC3);
        scene.setTo(cv::Scalar(background[0], background[1], background[2]));
        scene(cv::Rect(300, int(row(230 + 500)), 700, 500)).setTo(cv::Scalar(wall[0], wall[1], wall[2]));
        noise.create(H, W + noiseShift, CV_32FC1);
        cv::RNG rng(noiseSeed);
        rng.fill(noise, cv::RNG::UNIFORM, 0.0, double(noiseLevel));
    }

    void makeMaps(QSize source) {
        if (mapsFor == source) return;
        const auto c = corners();
        const cv::Point2f from[4] = {{0, 0}, {float(source.width()), 0}, {float(source.width()), float(source.height())},
                                     {0, float(source.height())}};
        const cv::Point2f to[4] = {{float(c[0].x()), float(c[0].y())}, {float(c[1].x()), float(c[1].y())},
                                   {float(c[2].x()), float(c[2].y())}, {float(c[3].x()), float(c[3].y())}};
        const cv::Matx33d back = cv::Matx33d(cv::getPerspectiveTransform(to, from));
        cv::Mat mx(H, W, CV_32FC1), my(H, W, CV_32FC1);
        for (int y = 0; y < H; ++y) {
            float* px = mx.ptr<float>(y);
            float* py = my.ptr<float>(y);
            for (int x = 0; x < W; ++x) {
                double qx = x + 0.5, qy = y + 0.5;
                const double dx = qx - bumpX, dy = qy - bumpY;
                const double t = (dx * dx + dy * dy) / (bumpRadius * bumpRadius);
                if (t < 1) {
                    const double f = 1 - bumpScale * (1 - t) * (1 - t);
                    qx = bumpX + dx * f;
                    qy = bumpY + dy * f;
                }
                const double w = back(2, 0) * qx + back(2, 1) * qy + back(2, 2);
                const double u = (back(0, 0) * qx + back(0, 1) * qy + back(0, 2)) / w;
                const double v = (back(1, 0) * qx + back(1, 1) * qy + back(1, 2)) / w;
                px[x] = float(u - 0.5);
                py[x] = float(v - 0.5);
            }
        }
        cv::convertMaps(mx, my, mapA, mapB, CV_16SC2);
        mapsFor = source;
    }

    QImage render(const std::optional<QImage>& shown, int frame) {
        cv::Mat lit;  // CV_8UC1 or CV_8UC3 (RGB), camera-sized
        QImage picture;
        if (shown && !shown->isNull()) {
            const bool grey = shown->format() == QImage::Format_Grayscale8;
            picture = grey ? *shown : shown->convertToFormat(QImage::Format_RGB888);
            const cv::Mat in(picture.height(), picture.width(), grey ? CV_8UC1 : CV_8UC3,
                             const_cast<uchar*>(picture.constBits()), size_t(picture.bytesPerLine()));
            makeMaps(picture.size());
            cv::remap(in, lit, mapA, mapB, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        }
        const int shift = (frame * 37) % noiseShift;
        cv::Mat summed(H, W, CV_8UC3);
        const float k[3] = {colourGain[0] / 255.f, colourGain[1] / 255.f, colourGain[2] / 255.f};
        for (int y = 0; y < H; ++y) {
            const float* s = scene.ptr<float>(y);
            const float* n = noise.ptr<float>(y) + (noiseShift - shift);
            uchar* o = summed.ptr<uchar>(y);
            const uchar* l = lit.empty() ? nullptr : lit.ptr<uchar>(y);
            const int channels = lit.empty() ? 0 : lit.channels();
            for (int x = 0; x < W; ++x) {
                float r = s[3 * x], g = s[3 * x + 1], b = s[3 * x + 2];
                if (channels == 1) {
                    r += l[x] * k[0];
                    g += l[x] * k[1];
                    b += l[x] * k[2];
                } else if (channels == 3) {
                    r += l[3 * x] * k[0];
                    g += l[3 * x + 1] * k[1];
                    b += l[3 * x + 2] * k[2];
                }
                o[3 * x] = cv::saturate_cast<uchar>((r + n[x]) * 255.f);
                o[3 * x + 1] = cv::saturate_cast<uchar>((g + n[x]) * 255.f);
                o[3 * x + 2] = cv::saturate_cast<uchar>((b + n[x]) * 255.f);
            }
        }
        cv::Mat blurred;
        cv::GaussianBlur(summed, blurred, cv::Size(0, 0), blurSigma, blurSigma, cv::BORDER_REPLICATE);
        QImage out(W, H, QImage::Format_RGB32);
        for (int y = 0; y < H; ++y) {
            const uchar* b = blurred.ptr<uchar>(y);
            auto* o = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < W; ++x) o[x] = qRgb(b[3 * x], b[3 * x + 1], b[3 * x + 2]);
        }
        return out;
    }
};

SimulatedCalibrationCamera::SimulatedCalibrationCamera(Source source, Scheduler& scheduler)
    : source_(std::move(source)), scheduler_(scheduler), renderer_(std::make_unique<Renderer>()) {}

SimulatedCalibrationCamera::~SimulatedCalibrationCamera() {
    stop();
    // Every request is answered once, even when the camera goes first.
    auto waiting = std::exchange(waiting_, {});
    for (auto& [task, done] : waiting) scheduler_.cancel(task);
    for (auto& [task, done] : waiting) done(std::nullopt);
}

QString SimulatedCalibrationCamera::name() const { return calibrationTexts::simulatedCameraName; }

std::optional<CalibrationCameraError> SimulatedCalibrationCamera::start() {
    if (timer_) return std::nullopt;
    // The timer is cancelled before the camera goes, so it may hold it plainly.
    timer_ = scheduler_.every(previewInterval, [this] {
        QImage picture = render();
        if (onPreview && !picture.isNull()) onPreview(picture);
    });
    return std::nullopt;
}

void SimulatedCalibrationCamera::stop() {
    if (timer_) scheduler_.cancel(timer_);
    timer_ = 0;
}

void SimulatedCalibrationCamera::nextFrame(FrameCallback done) {
    auto task = std::make_shared<Scheduler::TaskId>(0);
    *task = scheduler_.after(photoDelay, [this, task] {
        auto it = waiting_.find(*task);
        if (it == waiting_.end()) return;
        FrameCallback answer = std::move(it->second);
        waiting_.erase(it);
        answer(render());
    });
    waiting_.emplace(*task, std::move(done));
}

QImage SimulatedCalibrationCamera::render() {
    const std::optional<QImage> shown = source_ ? source_() : std::nullopt;
    ++frameCount_;
    return renderer_->render(shown, frameCount_);
}

}  // namespace zevor
