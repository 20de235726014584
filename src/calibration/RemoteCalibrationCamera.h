#pragma once
// The scan tablet's camera as a calibration camera: commands over the active
// tablet's link, previews and numbered shots back through its callbacks.
// Main thread only.

#include "calibration/CalibrationCamera.h"
#include "devicelink/ScanProtocol.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <variant>

namespace zevor {

class RemoteCalibrationCamera final : public CalibrationCamera {
public:
    static constexpr double shotTimeout = 8.0;
    // Tablet pictures with a larger side are refused before they are decoded.
    static constexpr int maxSide = 8192;

    // iPadMissing with no tablet connected, iPadOld when it does not lend its camera.
    static std::variant<std::unique_ptr<RemoteCalibrationCamera>, CalibrationCameraError> make(
        devicelink::ScanCameraLink& link, Scheduler& scheduler);
    ~RemoteCalibrationCamera() override;

    QString name() const override { return name_; }
    std::optional<CalibrationCameraError> start() override;
    void stop() override;
    void nextFrame(FrameCallback done) override;
    void lockExposure() override;
    void unlockExposure() override;

    bool running() const { return running_; }
    bool locked() const { return locked_; }
    std::vector<uint32_t> waitingIDs() const;

    // A picture of the tablet: its size read first, none for data that does not
    // decode or a side above maxSide.
    static std::optional<QImage> decodePicture(const QByteArray& data);

private:
    RemoteCalibrationCamera(devicelink::ScanCameraLink& link, Scheduler& scheduler, QString name);
    void send(devicelink::ScanCameraCommand::Action action, uint32_t id = 0);
    void shot(uint32_t id, const QByteArray& data);
    void failAll();

    devicelink::ScanCameraLink& link_;
    Scheduler& scheduler_;
    QString name_;
    uint32_t nextID_ = 1;
    struct Waiting {
        FrameCallback done;
        Scheduler::TaskId timeout = 0;
    };
    std::map<uint32_t, Waiting> waiting_;
    bool running_ = false;
    bool locked_ = false;
    // The link's callbacks and the time-outs hold the camera through this.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zevor
