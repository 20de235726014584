#pragma once
// An opacity ramp of a clip, timed on the media clock. The tick samples it with
// the time it measured, so a late or early timer changes where a sample falls
// on the curve, never the curve itself.

namespace zevor {

// 3t² − 2t³ for t in 0 … 1 (t is clamped first).
double smoothstep(double t);

// A fade or transition time as the engine uses it: NaN, infinities and
// negative values mean "at once" (0).
double sanitizedDuration(double seconds);

struct FadeRamp {
    double from = 0;
    double to = 1;
    double start = 0;     // media-clock seconds
    double duration = 0;  // seconds; 0 or less jumps straight to `to`

    // The opacity at media time `now`.
    double valueAt(double now) const;
    // True once `now` is at or past the end of the ramp.
    bool endedAt(double now) const { return !(now < start + duration); }

    bool operator==(const FadeRamp&) const = default;
};

}  // namespace zevor
