#pragma once
// A camera that pretends to look at a wall lit by the projector: the picture
// shown for calibration in perspective on a dark room, with a lens bump, the
// camera's colour, sensor noise and blur. For trying calibration without a camera.

#include "calibration/CalibrationCamera.h"

#include <QPointF>
#include <QSize>

#include <array>
#include <map>
#include <memory>

namespace zevor {

class SimulatedCalibrationCamera final : public CalibrationCamera {
public:
    using Source = std::function<std::optional<QImage>()>;

    static constexpr QSize size{1280, 960};
    static constexpr double previewInterval = 0.15;
    static constexpr double photoDelay = 0.04;
    // Where the shown picture's corners land, in picture pixels from the top-left
    // (top-left, top-right, bottom-right, bottom-left).
    static std::array<QPointF, 4> corners();

    SimulatedCalibrationCamera(Source source, Scheduler& scheduler);
    ~SimulatedCalibrationCamera() override;

    QString name() const override;
    std::optional<CalibrationCameraError> start() override;
    void stop() override;
    void nextFrame(FrameCallback done) override;
    void lockExposure() override {}
    void unlockExposure() override {}

    bool running() const { return timer_ != 0; }
    int waitingCount() const { return int(waiting_.size()); }
    int frameCount() const { return frameCount_; }
    // A new picture of what the source shows now (Format_RGB32).
    QImage render();

private:
    struct Renderer;
    Source source_;
    Scheduler& scheduler_;
    Scheduler::TaskId timer_ = 0;
    std::map<Scheduler::TaskId, FrameCallback> waiting_;
    std::unique_ptr<Renderer> renderer_;
    int frameCount_ = 0;
};

}  // namespace zevor
