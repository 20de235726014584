#pragma once
// Where element nodes read the current value of a modulation: the same
// question the controller asks, so one interface serves both. The modulation
// engine implements it; tests drive nodes with a fake.

#include "control/Services.h"

namespace zevor {

using ModulationSource = ModulationService;

}  // namespace zevor
