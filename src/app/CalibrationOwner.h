#pragma once
// The application's one calibration controller and its window "calibration".
// Going away it takes them down in order: the window first (hiding it ends a
// run and gives the camera back while the controller still lives), then the
// controller. Made after the scan server, so the tablet's camera is given
// back before that server goes.

#include "calibration/CalibrationController.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace zevor {

class WindowRegistry;

class CalibrationOwner {
public:
    using ViewMaker = std::function<QWidget*(CalibrationController&)>;

    // Registers the window "calibration", whose content `makeView` builds.
    CalibrationOwner(CalibrationController::Services services, WindowRegistry& windows, ViewMaker makeView);
    ~CalibrationOwner();
    CalibrationOwner(const CalibrationOwner&) = delete;
    CalibrationOwner& operator=(const CalibrationOwner&) = delete;

    CalibrationController& controller() { return *controller_; }

private:
    // Shared with the window's factory, which builds nothing once the owner has gone.
    struct State {
        std::unique_ptr<CalibrationController> controller;
        std::vector<QPointer<QWidget>> views;
    };
    std::shared_ptr<State> state_;
    CalibrationController* controller_;
};

}  // namespace zevor
