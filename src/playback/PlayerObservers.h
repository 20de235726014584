#pragma once
// The observers of one media player and the rules every backend fires them
// by, with the playhead rules (rates, end times, loop ranges, seeks, volume,
// the stop), kept once for the libmpv player and the test player alike: the
// engine's tests then run on the rules production runs on. Main thread only.

#include "playback/MediaPlayer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zevor {

// The rate a player takes for a requested one: not finite, or backwards where
// the player cannot play backwards, is 0; otherwise the speed is clamped to
// what every player accepts and the direction kept.
inline double playerRate(double requested, bool canPlayReverse) {
    if (!std::isfinite(requested) || requested == 0 || (requested < 0 && !canPlayReverse)) return 0;
    return std::copysign(clampedSpeed(std::abs(requested)), requested);
}

// Playhead rules, the same for every player:
// An end time is a finite time after the start, else there is none.
inline std::optional<double> playerEndTime(std::optional<double> seconds) {
    return seconds && std::isfinite(*seconds) && *seconds > 0 ? seconds : std::nullopt;
}
// A loop range that ends after it starts, else none.
inline std::optional<MediaTimeRange> playerLoopRange(std::optional<MediaTimeRange> range) {
    if (range && !(std::isfinite(range->start) && std::isfinite(range->end) && range->end > range->start))
        return std::nullopt;
    return range;
}
// Where a seek lands: from 0 to the duration when known; none (no seek) for
// a time that is not finite.
inline std::optional<double> playerSeekTarget(double seconds, std::optional<double> duration) {
    if (!std::isfinite(seconds)) return std::nullopt;
    double p = std::max(0.0, seconds);
    if (duration && std::isfinite(*duration)) p = std::min(p, *duration);
    return p;
}
// The linear gain a player plays at: 0 … 1, 0 for NaN.
inline double playerVolume(double linear) { return std::isfinite(linear) ? std::clamp(linear, 0.0, 1.0) : 0.0; }
// Playing forwards stops at `stop` (the out point, or the end of the media)
// unless looping; positions as players report them are matched within 0.1 ms.
inline bool stopsForwardAt(double position, std::optional<double> stop, bool looping) {
    return !looping && stop && position >= *stop - 1e-4;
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

// What every player keeps the same way: the observers, the status, size and
// duration callbacks and the settings as last given. A backend follows
// observers coming and going through the hooks (timers to arm, a playhead to
// settle) and applies each setting itself.
class ObservedPlayer : public MediaPlayer {
public:
    ObserverId addEndObserver(std::function<void()> fn) final;
    ObserverId addBoundaryObserver(double seconds, std::function<void()> fn) final;
    ObserverId addPeriodicObserver(double interval, std::function<void(double)> fn) final;
    void removeObserver(ObserverId id) final;
    void setOnStatus(std::function<void(Status)> fn) final { onStatus_ = std::move(fn); }
    void setOnSize(std::function<void(QSize)> fn) final { onSize_ = std::move(fn); }
    void setOnDuration(std::function<void(std::optional<double>)> fn) final { onDuration_ = std::move(fn); }

    // The settings as last given (by the playhead rules above).
    double defaultRate() const final { return defaultRate_; }
    std::optional<double> endTime() const final { return endTime_; }
    std::optional<MediaTimeRange> loopRange() const final { return loopRange_; }
    bool loopWhole() const final { return loopWhole_; }
    bool holdLastFrame() const final { return hold_; }
    double volume() const final { return volume_; }
    bool muted() const final { return muted_; }
    std::optional<QString> audioDevice() const final { return device_; }

protected:
    // Around the addition of an observer of `kind`, and after the removal of one
    // this player had.
    virtual void beforeObserverAdded(PlayerObservers::Kind kind) { (void)kind; }
    virtual void observerAdded(ObserverId id, PlayerObservers::Kind kind) {
        (void)id;
        (void)kind;
    }
    virtual void observerRemoved(ObserverId id) { (void)id; }

    PlayerObservers observers_;
    double defaultRate_ = 1.0;
    std::optional<double> endTime_;
    std::optional<MediaTimeRange> loopRange_;
    bool loopWhole_ = false;
    bool hold_ = true;
    double volume_ = 1.0;
    bool muted_ = false;
    std::optional<QString> device_;
    std::function<void(Status)> onStatus_;
    std::function<void(QSize)> onSize_;
    std::function<void(std::optional<double>)> onDuration_;
};

}  // namespace zevor
