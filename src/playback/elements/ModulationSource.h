#pragma once
// Where element nodes read the current value of a modulation. The modulation
// engine implements it; tests drive nodes with a fake.

#include "model/Modulation.h"

namespace zevor {

class ModulationSource {
public:
    virtual ~ModulationSource() = default;
    // The source's value for `m` at `now` (media-clock seconds), 0…1.
    virtual double value(const Modulation& m, double now) const = 0;
};

}  // namespace zevor
