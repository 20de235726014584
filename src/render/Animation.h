#pragma once
// Explicit animations of layer properties on the media clock. An animation
// never changes the layer's own (model) value: while it runs, the renderer
// draws the interpolated value; before its begin it draws the model value
// (or `from` with fillBackwards); once it is over it is dropped and the
// model value shows again.

#include "render/Transform3D.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace zevor::render {

enum class TimingFunction { linear, easeIn, easeOut, easeInEaseOut, standard };

// The timing curve at t in 0…1 (cubic Bézier curves with the usual control
// points: easeIn 0.42,0 / 1,1; easeOut 0,0 / 0.58,1; easeInEaseOut 0.42,0 /
// 0.58,1; standard 0.25,0.1 / 0.25,1).
double timingValue(TimingFunction f, double t);

enum class AnimatedProperty {
    opacity,   // double
    position,  // QPointF
    transform, // Transform3D, interpolated entry by entry
    contents,  // cross-fade from the contents captured when the animation was added
};

using AnimationValue = std::variant<double, QPointF, Transform3D>;

struct AnimationTrack {
    AnimatedProperty property = AnimatedProperty::opacity;
    AnimationValue from = 0.0;
    AnimationValue to = 0.0;
};

// One animation, or a group of tracks sharing one timing.
struct Animation {
    std::vector<AnimationTrack> tracks;
    double begin = 0;        // media-clock seconds
    double duration = 0.25;  // seconds
    TimingFunction timing = TimingFunction::standard;
    bool fillBackwards = false;  // before begin, show `from`

    // Progress 0…1 after the timing curve; none outside the animation's effect
    // (before begin without fillBackwards, or after the end).
    std::optional<double> progress(double now) const;
    bool finished(double now) const { return now >= begin + duration; }

    static Animation basic(AnimatedProperty property, AnimationValue from, AnimationValue to,
                           double begin, double duration,
                           TimingFunction timing = TimingFunction::standard);
};

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t);

}  // namespace zevor::render
