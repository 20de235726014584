#pragma once
// The run's modulation engine, for other probe files (the render verb).
#include "Script.h"
#include "control/Services.h"

namespace zevor {
class ModulationEngine;
}

namespace probe {
// The same engine, for the views of `grab`.
zevor::ModulationEngine* modulationEngineOf(ScriptContext& ctx);
// Made on the run's clock at the first use; null without the audio library.
const zevor::ModulationService* modulationOf(ScriptContext& ctx);
}  // namespace probe
