#pragma once
// A camera of this computer (a V4L2 device through the capture backend) as a
// calibration camera. Its frames arrive on the backend's thread and reach the
// main thread through a weak handle, so a late frame after the camera is gone
// finds nothing.

#include "calibration/CalibrationCamera.h"
#include "media/capture/CaptureBackend.h"

#include <memory>
#include <variant>

namespace zevor {

class DeviceCalibrationCamera final : public CalibrationCamera {
public:
    // A device that stops sending (unplugged mid-run) answers a photo request with none after this.
    static constexpr double frameTimeout = 5.0;

    // notFound when the backend lists no device with that id.
    static std::variant<std::unique_ptr<DeviceCalibrationCamera>, CalibrationCameraError> make(
        media::CaptureBackend& backend, const QString& id, Scheduler& scheduler, const MediaClock& clock);
    ~DeviceCalibrationCamera() override;

    QString name() const override { return name_; }
    QString id() const { return id_; }
    std::optional<CalibrationCameraError> start() override;
    void stop() override;
    void nextFrame(FrameCallback done) override;
    void lockExposure() override;
    void unlockExposure() override;

    bool running() const;
    int waitingCount() const;

private:
    struct State;
    DeviceCalibrationCamera(media::CaptureBackend& backend, QString id, QString name, Scheduler& scheduler,
                            const MediaClock& clock);
    void setLocked(bool locked);

    media::CaptureBackend& backend_;
    QString id_;
    QString name_;
    std::shared_ptr<State> state_;
};

}  // namespace zevor
