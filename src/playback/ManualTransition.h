#pragma once
// The T-bar's mix: the incoming clip at the bar's position, each clip it
// replaces at its opacity when the move began × (1 − position), and how the
// mix settles when the bar is let go. Holds clips; taking them on and off
// the air is the engine's.

#include "playback/PlaybackClip.h"

#include <QUuid>

#include <utility>
#include <vector>

namespace zevor {

class ManualTransition {
public:
    using Outgoing = std::vector<std::pair<ClipPtr, double>>;  // clip, opacity when the move began

    bool active() const { return bool(incoming_); }
    const ClipPtr& incoming() const { return incoming_; }
    double position() const { return position_; }
    const Outgoing& outgoing() const { return outgoing_; }
    const std::vector<ClipPtr>& partial() const { return partial_; }
    const std::vector<QUuid>& targets() const { return targets_; }

    // A move begins at 0: `incoming` hidden, the replaced clips (those already
    // leaving are skipped) held where they stand, their fades stopped.
    void begin(ClipPtr incoming, const std::vector<ClipPtr>& whole, std::vector<ClipPtr> partial,
               std::vector<QUuid> targets);
    // The bar at `position` (clamped to 0 … 1, NaN is 0); the opacities follow.
    void move(double position);
    // Stores the position without a mix (the clip is still being read).
    void hold(double position) { position_ = clamped(position); }

    // Letting go: past the middle the incoming clip finishes its fade in a
    // quarter of what is left and the replaced ones leave; before it the mix
    // returns over a quarter of the way made and the incoming clip leaves.
    struct Settle {
        bool taken = false;
        double seconds = 0;
        ClipPtr incoming;
        Outgoing outgoing;
        std::vector<ClipPtr> partial;
        std::vector<QUuid> targets;
        // Leave the air once their ramp ends (or at once when `seconds` is 0).
        std::vector<ClipPtr> leaving;
    };
    // Sets the settling ramps from media time `now` and ends the move.
    Settle settle(double now);
    // Ends the move without settling (a panic).
    void clear();

    static double clamped(double position);

private:
    ClipPtr incoming_;
    double position_ = 0;
    Outgoing outgoing_;
    std::vector<ClipPtr> partial_;
    std::vector<QUuid> targets_;
};

}  // namespace zevor
