#pragma once
// The cameras a calibration run photographs with: one of this computer, the
// scan tablet's or the simulated one, behind one interface used on the main thread.

#include "platform/Time.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor {

namespace media {
class CaptureBackend;
}
namespace devicelink {
class ScanCameraLink;
}

enum class CalibrationCameraError { notFound, denied, cannotOpen, iPadMissing, iPadOld };
QString text(CalibrationCameraError error);

class CalibrationCamera {
public:
    using FrameCallback = std::function<void(std::optional<QImage>)>;

    virtual ~CalibrationCamera() = default;
    virtual QString name() const = 0;
    // Opens the camera and starts it.
    virtual std::optional<CalibrationCameraError> start() = 0;
    // Stops it and gives back what start() took.
    virtual void stop() = 0;
    // One picture taken after the call; `done` is called exactly once, on the
    // main thread, with none when the camera cannot give one.
    virtual void nextFrame(FrameCallback done) = 0;
    // Freezes exposure and white balance where the camera can; unlock returns them to automatic.
    virtual void lockExposure() = 0;
    virtual void unlockExposure() = 0;

    // Live pictures while the camera runs, on the main thread; empty: no previews.
    std::function<void(const QImage&)> onPreview;
};

// Where the cameras come from: this computer's capture devices, the scan
// tablet's link and, for the simulated camera, the picture shown for calibration.
struct CalibrationCameraSources {
    media::CaptureBackend* devices = nullptr;
    devicelink::ScanCameraLink* tablet = nullptr;
    Scheduler* scheduler = nullptr;
    const MediaClock* clock = nullptr;
    std::function<std::optional<QImage>()> shownPattern = {};
    // Cameras a tool adds of its own (the probe's synthetic one): asked for on every
    // list and make, listed after the capture devices.
    struct Extra;
    std::function<std::vector<Extra>()> extra = {};
};

struct CalibrationCameraInfo {
    static inline const QString simulatorID = QStringLiteral("simulatore");
    static inline const QString tabletID = QStringLiteral("ipad");

    QString id;
    QString name;

    // The tablet first (when one is connected), the capture devices in their
    // order, the simulated camera last when asked for.
    static std::vector<CalibrationCameraInfo> available(bool includeSimulator, const CalibrationCameraSources& sources);

    bool operator==(const CalibrationCameraInfo&) const = default;
};

struct CalibrationCameraSources::Extra {
    CalibrationCameraInfo info;
    std::function<std::unique_ptr<CalibrationCamera>()> make;
};

// The camera of a list entry, or why there is none (not started yet).
struct OpenedCalibrationCamera {
    std::unique_ptr<CalibrationCamera> camera;
    std::optional<CalibrationCameraError> error;
};
OpenedCalibrationCamera makeCalibrationCamera(const QString& id, const CalibrationCameraSources& sources);

}  // namespace zevor
