/*
 * Lists the cameras a calibration can use and turns an id from that list back into a camera
 * object. Both functions read the same CalibrationCameraSources, and a source that is not set adds
 * nothing to the list. When making a camera, the extras are searched first, then the two fixed
 * ids, and any other id is taken for a capture device. The camera comes back unstarted, so the
 * caller still has to call start().
 */
#include "calibration/CalibrationCamera.h"

#include "calibration/DeviceCalibrationCamera.h"
#include "calibration/RemoteCalibrationCamera.h"
#include "calibration/SimulatedCalibrationCamera.h"
#include "calibration/Texts.h"
#include "devicelink/ScanCameraLink.h"
#include "media/capture/CaptureBackend.h"

namespace zevor {

QString text(CalibrationCameraError error) {
    switch (error) {
    case CalibrationCameraError::notFound: return calibrationTexts::cameraNotFound;
    case CalibrationCameraError::denied: return calibrationTexts::cameraDenied;
    case CalibrationCameraError::cannotOpen: return calibrationTexts::cameraCannotOpen;
    case CalibrationCameraError::iPadMissing: return calibrationTexts::tabletMissing;
    case CalibrationCameraError::iPadOld: return calibrationTexts::tabletOld;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about an unhandled error.
    return {};
}

std::vector<CalibrationCameraInfo> CalibrationCameraInfo::available(bool includeSimulator,
                                                                    const CalibrationCameraSources& sources) {
    std::vector<CalibrationCameraInfo> list;
    // The tablet is listed only while its link reports a device name.
    if (sources.tablet)
        if (const auto name = sources.tablet->deviceName())
            list.push_back({tabletID, *name + calibrationTexts::tabletCameraSuffix});
    if (sources.devices)
        for (const auto& d : sources.devices->videoDevices())
            // The two fixed ids name other cameras; a device that happened to carry one stays off the list.
            if (d.id != tabletID && d.id != simulatorID) list.push_back({d.id, d.name});
    if (sources.extra)
        for (const auto& e : sources.extra()) list.push_back(e.info);
    if (includeSimulator) list.push_back({simulatorID, calibrationTexts::simulatedCameraName});
    return list;
}

namespace {

// Splits the variant into the two fields of the result, so exactly one is set; the unique_ptr<T>
// converts to the interface type here.
template <class T>
OpenedCalibrationCamera opened(std::variant<std::unique_ptr<T>, CalibrationCameraError> made) {
    if (auto* error = std::get_if<CalibrationCameraError>(&made)) return {nullptr, *error};
    return {std::move(std::get<std::unique_ptr<T>>(made)), std::nullopt};
}

}  // namespace

OpenedCalibrationCamera makeCalibrationCamera(const QString& id, const CalibrationCameraSources& sources) {
    // Checked before anything else because the tablet, simulated and device branches all
    // dereference the scheduler; extras are refused without it too.
    if (!sources.scheduler) return {nullptr, CalibrationCameraError::notFound};
    if (sources.extra)
        for (const auto& e : sources.extra())
            if (e.info.id == id && e.make) {
                // An extra without a make function is passed over, and its id goes on to the
                // branches below.
                auto camera = e.make();
                if (!camera) return {nullptr, CalibrationCameraError::cannotOpen};
                return {std::move(camera), std::nullopt};
            }
    if (id == CalibrationCameraInfo::simulatorID)
        return {std::make_unique<SimulatedCalibrationCamera>(sources.shownPattern, *sources.scheduler), std::nullopt};
    if (id == CalibrationCameraInfo::tabletID) {
        if (!sources.tablet) return {nullptr, CalibrationCameraError::iPadMissing};
        return opened(RemoteCalibrationCamera::make(*sources.tablet, *sources.scheduler));
    }
    // Any id left over counts as a device id, and opening a device needs the clock as well.
    if (!sources.devices || !sources.clock) return {nullptr, CalibrationCameraError::notFound};
    return opened(DeviceCalibrationCamera::make(*sources.devices, id, *sources.scheduler, *sources.clock));
}

}  // namespace zevor
