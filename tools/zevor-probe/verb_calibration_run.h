#pragma once
// The calibration controller's lines of `calibration` in a script.
#include "Script.h"

#include <functional>
#include <memory>
#include <optional>

namespace zevor {
class CalibrationController;
struct CalibrationCameraSources;
}

namespace probe {

// The run's calibration controller; made at the first call with `make` (null before).
std::shared_ptr<zevor::CalibrationController> calibrationControllerOf(ScriptContext& ctx, bool make);

// More `calibration` lines from other files: none when the words are not theirs, else the line's outcome.
using CalibrationLine = std::function<std::optional<std::optional<QString>>(ScriptContext&, const QStringList& words,
                                                                            QTextStream& out)>;
bool registerCalibrationLine(CalibrationLine line);
// Cameras other files add to the controller's list (filled in before the controller is made).
using CalibrationCameraHook = std::function<void(ScriptContext&, zevor::CalibrationCameraSources&)>;
bool registerCalibrationCameras(CalibrationCameraHook hook);

// None when `words[0]` is not one of the controller's subcommands; else the line's outcome.
std::optional<std::optional<QString>> calibrationRunVerb(ScriptContext& ctx, const QStringList& words, QTextStream& out);

}  // namespace probe
