#pragma once
// Cue 1: a solid colour whose opacity a square oscillator of `rate` cycles a
// second switches fully on for the first half of each cycle and off after.
#include "model/Cue.h"

#include <QString>

namespace zevor::test {

inline Cue blinkingCue(const QString& colour, double rate) {
    Cue c;
    c.number = "1";
    c.kind = CueKind::generator;
    c.transition = TransitionKind::cut;
    GeneratorSpec g;
    g.style = GeneratorStyle::solid;
    g.color1 = colour;
    c.generator = g;
    Modulation m;
    m.source = ModSource::lfo;
    m.target = ModTarget::opacity;
    m.shape = LFOShape::square;
    m.amount = 1;
    m.rate = rate;
    m.syncToBPM = false;
    c.modulations = {m};
    return c;
}

}  // namespace zevor::test
