#pragma once
// Where the cue inspector gets its modulation rows: the audio views provide
// them and the application (or the probe) sets the maker once at start-up.
// Without one the section shows its summary only.

#include "model/Modulation.h"

#include <QWidget>

#include <functional>
#include <vector>

namespace zevor::inspectorHooks {

// The rows for `modulations`; `write` takes the whole new list.
using ModulationRowsMaker =
    std::function<QWidget*(std::vector<Modulation> modulations, std::function<void(std::vector<Modulation>)> write)>;

inline ModulationRowsMaker& modulationRows() {
    static ModulationRowsMaker maker;
    return maker;
}

}  // namespace zevor::inspectorHooks
