/*
 * Converts a cue's top-left fractions into the bottom-up coordinates of the layer tree, and folds
 * a list of modulations into one set of factors and offsets. The functions keep no state between
 * calls.
 */
#include "stage/elements/ElementGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor::ElementGeometry {

Box box(const NormRect& frame, QSizeF stage) {
    const double W = stage.width();
    const double H = stage.height();
    const double x = frame.x * W;
    const double y = frame.y * H;
    const double w = frame.width * W;
    const double h = frame.height * H;
    // Flips y: on a stage 1000 points high, a frame at y 0.1 with height 0.2 has its centre at
    // 1000 − 100 − 100 = 800.
    return {QSizeF(w, h), QPointF(x + w / 2, H - y - h / 2)};
}

QRectF contentsRect(const NormRect& crop) {
    return {crop.x, 1 - crop.y - crop.height, crop.width, crop.height};
}

QRectF playerFrame(QSizeF box, QSizeF video, const NormRect& crop, FitMode fit) {
    const double w = box.width();
    const double h = box.height();
    const double vw = video.width();
    const double vh = video.height();
    const double cw = crop.width * vw;
    const double ch = crop.height * vh;
    // The negated tests refuse NaN as well as zero, before either side is divided by.
    if (!(cw > 0) || !(ch > 0))
        return {};
    double sx = w / cw;
    double sy = h / ch;
    switch (fit) {
    case FitMode::fit: sx = sy = std::min(sx, sy); break;
    case FitMode::fill: sx = sy = std::max(sx, sy); break;
    case FitMode::stretch: break;
    }
    // Centres the scaled crop, then shifts by the part of the picture left of it. A box 100 wide,
    // a video 400 wide and a crop at 0.25 with width 0.5 give sx = 0.5 when stretched and x = 0 −
    // 50.
    const double x = (w - cw * sx) / 2 - vw * crop.x * sx;
    const double top = (h - ch * sy) / 2 - vh * crop.y * sy;  // from the top of the box
    const double y = h - (vh * sy + top);
    return {x, y, vw * sx, vh * sy};
}

Modulated accumulate(const std::vector<Modulation>& mods, double now, const ModulationSource& source) {
    Modulated m;
    for (const Modulation& mod : mods) {
        if (!mod.enabled)
            continue;
        const double v = source.value(mod, now);
        const double a = mod.amount;
        // Amount 1 follows the source, −1 its inverse, 0 leaves the value at 1.
        const double f = a >= 0 ? 1 - (1 - v) * a : 1 + v * a;
        switch (mod.target) {
        case ModTarget::opacity: m.opacity *= f; break;
        // The floor stops a strong negative amount from collapsing or mirroring the picture: value
        // 1 at amount −1 would give 0.
        case ModTarget::scale: m.scale *= std::max(1 + v * a, 0.01); break;
        case ModTarget::rotation: m.rotation += v * a * std::numbers::pi; break;
        case ModTarget::moveX: m.moveX += v * a * 0.5; break;
        case ModTarget::moveY: m.moveY += v * a * 0.5; break;
        case ModTarget::effects: m.effects *= f; break;
        }
    }
    return m;
}

}  // namespace zevor::ElementGeometry
