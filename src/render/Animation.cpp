/*
 * Works out how far an animation has run at a given time and blends values by that fraction.
 * progress() turns the clock into a linear fraction and bends it through timingValue(), giving a
 * number of the kind interpolate() takes as t. No state is kept between calls, so times may be
 * queried in any order.
 */
#include "render/Animation.h"

#include <algorithm>
#include <cmath>

namespace zevor::render {

namespace {

// y of the cubic Bézier (0,0) (x1,y1) (x2,y2) (1,1) at the x = t, solved for the
// curve parameter by Newton steps with a bisection fallback.
double bezier(double x1, double y1, double x2, double y2, double t) {
    // The end points are fixed at 0 and 1, so the first Bézier term vanishes and the last is plain
    // s³. dx is the derivative of cx.
    auto cx = [&](double s) { return 3 * (1 - s) * (1 - s) * s * x1 + 3 * (1 - s) * s * s * x2 + s * s * s; };
    auto cy = [&](double s) { return 3 * (1 - s) * (1 - s) * s * y1 + 3 * (1 - s) * s * s * y2 + s * s * s; };
    auto dx = [&](double s) {
        return 3 * (1 - s) * (1 - s) * x1 + 6 * (1 - s) * s * (x2 - x1) + 3 * s * s * (1 - x2);
    };
    double s = t;
    for (int k = 0; k < 8; ++k) {
        const double err = cx(s) - t;
        if (std::abs(err) < 1e-7) return cy(s);
        const double d = dx(s);
        // A nearly flat slope would make err / d explode, so bisection takes over.
        if (std::abs(d) < 1e-6) break;
        s = std::clamp(s - err / d, 0.0, 1.0);
    }
    // Halving needs cx to rise with s, which holds while x1 and x2 lie in 0…1. Forty halvings
    // narrow the interval to about 1e-12.
    double lo = 0, hi = 1;
    s = t;
    for (int k = 0; k < 40; ++k) {
        if (cx(s) < t) lo = s;
        else hi = s;
        s = (lo + hi) / 2;
    }
    return cy(s);
}

}  // namespace

double timingValue(TimingFunction f, double t) {
    t = std::clamp(t, 0.0, 1.0);
    switch (f) {
    case TimingFunction::linear: return t;
    case TimingFunction::easeIn: return bezier(0.42, 0, 1, 1, t);
    case TimingFunction::easeOut: return bezier(0, 0, 0.58, 1, t);
    case TimingFunction::easeInEaseOut: return bezier(0.42, 0, 0.58, 1, t);
    case TimingFunction::standard: return bezier(0.25, 0.1, 0.25, 1, t);
    }
    return t;
}

// The active span includes begin and excludes the end. With begin 10, duration 2 and linear
// timing, 11 gives 0.5 and 12 gives none.
std::optional<double> Animation::progress(double now) const {
    if (now < begin) {
        if (fillBackwards) return 0.0;
        return std::nullopt;
    }
    if (now >= begin + duration) return std::nullopt;
    if (duration <= 0) return std::nullopt;
    return timingValue(timing, (now - begin) / duration);
}

Animation Animation::basic(AnimatedProperty property, AnimationValue from, AnimationValue to,
                           double begin, double duration, TimingFunction timing) {
    Animation a;
    a.tracks.push_back({property, std::move(from), std::move(to)});
    a.begin = begin;
    a.duration = duration;
    a.timing = timing;
    return a;
}

AnimationValue interpolate(const AnimationValue& from, const AnimationValue& to, double t) {
    // Values of different kinds cannot be blended, so `from` holds until t reaches 1.
    if (from.index() != to.index()) return t < 1 ? from : to;
    if (auto* a = std::get_if<double>(&from)) return *a + (std::get<double>(to) - *a) * t;
    if (auto* a = std::get_if<QPointF>(&from)) return *a + (std::get<QPointF>(to) - *a) * t;
    const auto& a = std::get<Transform3D>(from);
    const auto& b = std::get<Transform3D>(to);
    // Matrices blend element by element, without separating rotation from scale: 1 to 3 at t =
    // 0.25 gives 1.5.
    auto l = [t](double x, double y) { return x + (y - x) * t; };
    return Transform3D{l(a.m11, b.m11), l(a.m12, b.m12), l(a.m13, b.m13), l(a.m14, b.m14),
                       l(a.m21, b.m21), l(a.m22, b.m22), l(a.m23, b.m23), l(a.m24, b.m24),
                       l(a.m31, b.m31), l(a.m32, b.m32), l(a.m33, b.m33), l(a.m34, b.m34),
                       l(a.m41, b.m41), l(a.m42, b.m42), l(a.m43, b.m43), l(a.m44, b.m44)};
}

}  // namespace zevor::render
