/*
 * Turns a direction and a pixel count into a shift in fractions of the output with normalisedStep,
 * which moved then adds to a point.
 */
#include "mapping/NudgeRules.h"

#include <algorithm>

namespace zevor::NudgeRules {

QString stepLabel(int pixels) { return QString::number(pixels) + QStringLiteral(" px"); }

bool isStep(int pixels) { return std::find(std::begin(kSteps), std::end(kSteps), pixels) != std::end(kSteps); }

const Direction* directionNamed(const QString& name) {
    for (const auto& d : kDirections)
        if (name == QLatin1String(d.name)) return &d;
    return nullptr;
}

NormPoint normalisedStep(int dx, int dy, int pixels, QSize outputSize) {
    const double w = std::max(1, outputSize.width()), h = std::max(1, outputSize.height());
    // Each axis is divided by its own side: 5 px right on 1920 × 1080 gives 5 / 1920, about
    // 0.0026, and 0 down.
    return {dx * double(pixels) / w, dy * double(pixels) / h};
}

QString helpText(int pixels) { return QStringLiteral("Sposta di ") + QString::number(pixels) + QStringLiteral(" px"); }

NormPoint moved(const NormPoint& p, const NormPoint& step) {
    // The axes are clamped separately, so a point at one edge can still slide along it.
    return {std::clamp(p.x + step.x, 0.0, 1.0), std::clamp(p.y + step.y, 0.0, 1.0)};
}

}  // namespace zevor::NudgeRules
