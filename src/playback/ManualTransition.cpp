/*
 * Runs a crossfade by hand position and ends it with timed ramps. begin() records the replaced
 * clips with their opacities, move() scales from those records, and settle() hands everything over
 * and leaves the object empty.
 */
#include "playback/ManualTransition.h"

namespace zevor {

double ManualTransition::clamped(double position) {
    if (!(position > 0)) return 0;  // also NaN
    return position > 1 ? 1 : position;
}

void ManualTransition::begin(ClipPtr incoming, const std::vector<ClipPtr>& whole, std::vector<ClipPtr> partial,
                             std::vector<QUuid> targets) {
    incoming_ = std::move(incoming);
    partial_ = std::move(partial);
    targets_ = std::move(targets);
    outgoing_.clear();
    for (const auto& c : whole) {
        // A clip already on its way out keeps its own fade and never enters the mix.
        if (c->removeWhenFadedOut) continue;
        c->fade.reset();
        outgoing_.emplace_back(c, c->opacity);
    }
    position_ = 0;
    incoming_->opacity = 0;
    for (auto& [c, startOpacity] : outgoing_) c->opacity = startOpacity;
}

void ManualTransition::move(double position) {
    position_ = clamped(position);
    if (!incoming_) return;
    incoming_->opacity = position_;
    // Scales from the recorded opacity, not the current one, so repeated moves don't compound: 0.8
    // at position 0.25 gives 0.6.
    for (auto& [c, startOpacity] : outgoing_) c->opacity = startOpacity * (1 - position_);
}

ManualTransition::Settle ManualTransition::settle(double now) {
    Settle s;
    // Read first, since clear() resets the position to 0.
    const double p = position_;
    s.incoming = std::move(incoming_);
    s.outgoing = std::move(outgoing_);
    s.partial = std::move(partial_);
    s.targets = std::move(targets_);
    clear();
    if (!s.incoming) return s;
    if (p >= 0.5) {
        s.taken = true;
        // Let go at 0.8, the rest takes 0.2 × 0.25 = 0.05 s.
        s.seconds = (1 - p) * 0.25;
        s.incoming->fade = FadeRamp{p, 1, now, s.seconds};
        for (const auto& [c, startOpacity] : s.outgoing) {
            c->fade = FadeRamp{c->opacity, 0, now, s.seconds};
            s.leaving.push_back(c);
        }
        return s;
    }
    s.seconds = p * 0.25;
    // Let go at 0.4, a clip that began at 0.5 stands at 0.3 and climbs back to 0.5 in 0.1 s.
    for (const auto& [c, startOpacity] : s.outgoing) c->fade = FadeRamp{c->opacity, startOpacity, now, s.seconds};
    s.incoming->fade = FadeRamp{s.incoming->opacity, 0, now, s.seconds};
    s.leaving.push_back(s.incoming);
    return s;
}

void ManualTransition::clear() {
    incoming_.reset();
    position_ = 0;
    outgoing_.clear();
    partial_.clear();
    targets_.clear();
}

}  // namespace zevor
