#pragma once
// The observers of one media player and the rules every backend fires them
// by, kept once for the libmpv player and the test player alike: the engine's
// tests then run on the rules production runs on. Main thread only.

#include "playback/MediaPlayer.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace zevor {

// The rate a player takes for a requested one: not finite, or backwards where
// the player cannot play backwards, is 0; otherwise the speed is clamped to
// what every player accepts and the direction kept.
inline double playerRate(double requested, bool canPlayReverse) {
    if (!std::isfinite(requested) || requested == 0 || (requested < 0 && !canPlayReverse)) return 0;
    return std::copysign(clampedSpeed(std::abs(requested)), requested);
}

class PlayerObservers {
public:
    using Id = MediaPlayer::ObserverId;
    enum class Kind { end, boundary, periodic };
    struct Observer {
        Kind kind = Kind::end;
        double value = 0;  // boundary time, or periodic interval (at least 1 ms)
        std::function<void()> fn;
        std::function<void(double)> timeFn;
    };

    Id addEnd(std::function<void()> fn);
    Id addBoundary(double seconds, std::function<void()> fn);
    Id addPeriodic(double interval, std::function<void(double)> fn);
    // False for an id this player does not know (removed already, or never made).
    bool remove(Id id);
    const Observer* find(Id id) const;
    int count(Kind kind) const;
    template <class F>
    void forEach(Kind kind, F&& f) const {
        for (const auto& [id, o] : observers_)
            if (o.kind == kind) f(id, o);
    }

    // True when a boundary at `b` is crossed by playback going from `from` to
    // `to`: forwards (from, to], backwards [to, from).
    static bool crosses(double b, double from, double to) {
        return (to > from && b > from && b <= to) || (to < from && b < from && b >= to);
    }
    // Fires the boundaries crossed from `from` to `to`, in the order playback
    // meets them. A callback may remove observers or drop the player: false
    // once `alive` expired (nothing else is touched then).
    bool fireCrossed(double from, double to, const std::weak_ptr<int>& alive);
    // Fires every end observer, oldest first; false once `alive` expired.
    bool fireEnd(const std::weak_ptr<int>& alive);

private:
    Id next_ = 0;
    std::map<Id, Observer> observers_;
};

}  // namespace zevor
