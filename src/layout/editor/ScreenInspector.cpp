/*
 * Pure functions that convert between the pixels and texts of a form and the 0 to 1 fractions a
 * screen stores. Field edits run through withPixels, which uses committedFraction and then
 * normalised, so one edit can shift other parts of the frame too.
 */
#include "layout/editor/ScreenInspector.h"

#include <algorithm>
#include <cmath>

namespace zevor::screenInspector {

long long roundedHalfAway(double v) { return std::isfinite(v) ? std::llround(v) : 0; }

long long shownPixels(double value, double size) { return roundedHalfAway(value * size); }

double committedFraction(double pixels, double size) {
    if (!std::isfinite(pixels)) return 0;
    // 960 on a side of 1920 gives 0.5; a side that is not finite or is below 1 counts as 1, which
    // avoids dividing by zero.
    return pixels / std::max(std::isfinite(size) ? size : 1.0, 1.0);
}

NormRect normalised(NormRect f) {
    auto finiteOr = [](double v, double d) { return std::isfinite(v) ? v : d; };
    NormRect r;
    r.width = std::clamp(finiteOr(f.width, 1), 0.005, 1.0);
    r.height = std::clamp(finiteOr(f.height, 1), 0.005, 1.0);
    // The sides must be settled first, since they limit the origin: x 0.9 with width 0.3 becomes
    // 0.7.
    r.x = std::min(1 - r.width, std::max(0.0, finiteOr(f.x, 0)));
    r.y = std::min(1 - r.height, std::max(0.0, finiteOr(f.y, 0)));
    return r;
}

NormRect withPixels(NormRect f, FrameField field, double pixels, double w, double h) {
    switch (field) {
    case FrameField::x: f.x = committedFraction(pixels, w); break;
    case FrameField::y: f.y = committedFraction(pixels, h); break;
    case FrameField::width: f.width = committedFraction(pixels, w); break;
    case FrameField::height: f.height = committedFraction(pixels, h); break;
    }
    // Widening can move the origin: at x 0.5, 1440 px of 1920 gives width 0.75 and pulls x back to
    // 0.25.
    return normalised(f);
}

QString percentText(double opacity) { return QString::number(roundedHalfAway(opacity * 100)) + QStringLiteral("%"); }

// NaN passes through clamp unchanged and is then turned into 0 by the rounding.
double storedFeather(double value) { return double(roundedHalfAway(std::clamp(value, 0.0, 200.0))); }

QString featherText(double feather) { return QString::number(roundedHalfAway(feather)) + QStringLiteral(" px"); }

QString colorEntry(int index) { return QStringLiteral("●  ") + QString::number(index + 1); }

QString header(const StageScreen& s) { return QStringLiteral("«") + s.name + QStringLiteral("»"); }

std::array<bool, 4> orderEnabled(int index, int count) {
    const int last = count - 1;
    // A lone screen is both top and bottom, so all four buttons are off.
    const bool top = index >= last;
    const bool bottom = index <= 0;
    return {!top, !top, !bottom, !bottom};
}

int orderTarget(Order order, int index, int count) {
    switch (order) {
    case Order::front: return count - 1;
    case Order::forward: return index + 1;
    case Order::backward: return index - 1;
    case Order::back: return 0;
    }
    return index;
}

StageScreen duplicate(const StageScreen& s, int screenCount) {
    StageScreen copy = s;
    copy.id = QUuid::createUuid();
    copy.name = s.name + QStringLiteral(" copia");
    // Width 0.8 at x 0.19 moves to 0.2, not 0.21; a full-canvas screen has no room, so its copy
    // lies exactly over it.
    copy.frame.x = std::min(1 - s.frame.width, s.frame.x + 0.02);
    copy.frame.y = std::min(1 - s.frame.height, s.frame.y + 0.02);
    copy.colorIndex = screenCount;
    return copy;
}

std::vector<NormPoint> fourCorners() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }

// Two points enclose no area, so a shape that short counts as none.
bool isShaped(const StageScreen& s) { return s.shape && s.shape->size() > 2; }

}  // namespace zevor::screenInspector
