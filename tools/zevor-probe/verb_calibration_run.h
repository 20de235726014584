#pragma once
// The calibration controller's lines of `calibration` in a script.
#include "Script.h"

#include <optional>

namespace probe {

// None when `words[0]` is not one of the controller's subcommands; else the line's outcome.
std::optional<std::optional<QString>> calibrationRunVerb(ScriptContext& ctx, const QStringList& words, QTextStream& out);

}  // namespace probe
