/*
 * Samples an opacity fade by turning the clock time into a clamped share of the ramp and easing
 * it.
 */
#include "playback/FadeRamp.h"

#include <algorithm>
#include <cmath>

namespace zevor {

double smoothstep(double t) {
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    // For t = 0.25 this gives 0.0625 × 2.5 = 0.15625.
    return t * t * (3 - 2 * t);
}

double sanitizedDuration(double seconds) {
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

double FadeRamp::valueAt(double now) const {
    // Also catches a NaN duration.
    if (!(duration > 0)) return to;
    const double t = std::clamp((now - start) / duration, 0.0, 1.0);
    return from + (to - from) * smoothstep(t);
}

}  // namespace zevor
