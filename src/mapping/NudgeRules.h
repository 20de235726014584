#pragma once
// The fine-adjustment pad's arithmetic: steps in output pixels turned into
// fractions of the output, and the texts of the pad.

#include "model/NormGeometry.h"

#include <QSize>
#include <QString>

namespace zevor::NudgeRules {

inline constexpr int kSteps[] = {1, 5, 20};
QString stepLabel(int pixels);  // "5 px"
bool isStep(int pixels);

struct Direction {
    const char* name;  // probe word
    int dx;
    int dy;
};
inline constexpr Direction kDirections[] = {
    {"up", 0, -1},
    {"left", -1, 0},
    {"right", 1, 0},
    {"down", 0, 1},
};
const Direction* directionNamed(const QString& name);

// One click moves by `pixels` output pixels; a side below one pixel counts
// as one, so a display that reports no size never divides by zero.
NormPoint normalisedStep(int dx, int dy, int pixels, QSize outputSize);

// "Sposta di 5 px"
QString helpText(int pixels);

// The point moved, clamped into the unit square.
NormPoint moved(const NormPoint& p, const NormPoint& step);

}  // namespace zevor::NudgeRules
