/*
 * Simulates playback by arithmetic: the position follows from a base position, the clock time it
 * was taken at and the rate. Calls that change the rate or a range first rebase, then change the
 * value, then reschedule() arms a single timer for the nearest event; onTimer() runs what is due
 * and arms the next. Nothing moves until finishLoad() has made the player ready. Callbacks may
 * destroy the player, so a weak reference to life_ is checked before members are touched again.
 */
#include "playback/FakeMediaPlayer.h"

#include "platform/Time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zevor {

namespace {

// Tolerance for rounding when times or positions are compared.
constexpr double kEps = 1e-9;
constexpr double kNever = std::numeric_limits<double>::infinity();

QString num(double v) { return QString::number(v, 'g', 6); }
QString onOff(bool v) { return v ? QStringLiteral("on") : QStringLiteral("off"); }

}  // namespace

void FakeFrameSource::pushFrame(const QImage& image) {
    // Picture and serial are set before the callback, so a callback that reads them gets the new
    // frame.
    image_ = image;
    ++serial_;
    if (onFrame_) onFrame_();
}

FakeMediaPlayer::FakeMediaPlayer(MediaClock& clock, Scheduler& scheduler, Script s)
    : script(std::move(s)), clock_(clock), scheduler_(scheduler) {
    baseTime_ = clock_.now();
}

FakeMediaPlayer::~FakeMediaPlayer() {
    // Both tasks hold a plain pointer to this player. The registry is shared with the backend, so
    // a player that outlives its backend can still take itself off the list.
    if (timerArmed_) scheduler_.cancel(timerTask_);
    if (loadArmed_) scheduler_.cancel(loadTask_);
    if (registry_) std::erase(*registry_, this);
}

int FakeMediaPlayer::callCount(const QString& prefix) const {
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const QString& c) { return c.startsWith(prefix); }));
}

int FakeMediaPlayer::endObserverCount() const { return observers_.count(PlayerObservers::Kind::end); }

// ---- item --------------------------------------------------------------------

void FakeMediaPlayer::load(const QString& path) {
    record("load " + path);
    // Of two loads in a row only the later one reports. The rate is not reset, so a play() made
    // while loading takes effect once the player is ready.
    if (loadArmed_) scheduler_.cancel(loadTask_);
    path_ = path;
    status_ = Status::loading;
    error_.clear();
    duration_.reset();
    size_ = {};
    // A loop range's first pass starts at its start.
    basePos_ = loopRange_ ? std::max(0.0, loopRange_->start) : 0.0;
    baseTime_ = clock_.now();
    // The status is loading now, so this only disarms the timer of the previous item.
    reschedule();
    loadArmed_ = true;
    loadTask_ = scheduler_.after(script.loadDelay, [this, life = std::weak_ptr<int>(life_)] {
        if (life.expired()) return;
        loadArmed_ = false;
        finishLoad();
    });
}

// Reads the script when the delay is over, not when load() was called, so a test can still change
// it in between.
void FakeMediaPlayer::finishLoad() {
    if (script.failure) {
        status_ = Status::failed;
        error_ = *script.failure;
        if (onStatus_) onStatus_(status_);
        return;
    }
    status_ = Status::ready;
    duration_ = script.duration;
    size_ = script.pictureSize;
    canReverse_ = script.canPlayReverse;
    // A backwards rate may have been set before the new item's ability to reverse was known.
    if (rate_ < 0 && !canReverse_) rate_ = 0;
    // Loading time must not count as played time: with play() right after load() and a delay of 2
    // s, the position would otherwise start at 2 instead of 0.
    baseTime_ = clock_.now();
    restartPeriodic();
    reschedule();
    // The status comes last, so its handler finds duration and size already reported. The local
    // copy stays valid if a handler destroys the player.
    const std::weak_ptr<int> life = life_;
    if (onDuration_) onDuration_(duration_);
    if (life.expired()) return;
    if (onSize_ && !size_.isEmpty()) onSize_(size_);
    if (life.expired()) return;
    if (onStatus_) onStatus_(status_);
}

// ---- transport ---------------------------------------------------------------

void FakeMediaPlayer::setDefaultRate(double rate) {
    record("setDefaultRate " + num(rate));
    defaultRate_ = clampedSpeed(rate);
}

void FakeMediaPlayer::play() {
    record("play");
    const double r = defaultRate_;
    const bool wasMoving = moving();
    rebase();
    rate_ = r;
    // Only a start from standstill restarts the intervals; a play() while moving keeps their
    // rhythm.
    if (!wasMoving && moving()) restartPeriodic();
    // At (or past) the stop the play goes nowhere: the end was reported already.
    if (rate_ > 0 && status_ == Status::ready && stopsForwardAt(basePos_, forwardStop(), loopRange_ || loopWhole_))
        rate_ = 0;
    reschedule();
}

void FakeMediaPlayer::pause() {
    record("pause");
    // Has to come before the rate is cleared, because a still player reports basePos_. Based at 2
    // s and played for 3 s at rate 1, it pauses at 5; without this it would fall back to 2.
    rebase();
    rate_ = 0;
    reschedule();
}

void FakeMediaPlayer::setRate(double rate) {
    record("setRate " + num(rate));
    const bool wasMoving = moving();
    rebase();
    rate_ = playerRate(rate, canReverse_);
    if (!wasMoving && moving()) restartPeriodic();
    if (rate_ > 0 && status_ == Status::ready && stopsForwardAt(basePos_, forwardStop(), loopRange_ || loopWhole_))
        rate_ = 0;
    reschedule();
}

void FakeMediaPlayer::seek(double seconds) {
    record("seek " + num(seconds));
    const std::optional<double> p = playerSeekTarget(seconds, duration_);
    // A target that cannot be used leaves playhead and timer alone, though the call is recorded.
    if (!p) return;
    basePos_ = *p;
    baseTime_ = clock_.now();
    reschedule();
}

double FakeMediaPlayer::currentTime() const {
    if (!moving()) return basePos_;
    // From base 2 at clock 10 with rate 1.5, clock 14 gives 2 + 1.5 × 4 = 8. The result is not
    // clamped to the stop; onTimer() puts the playhead there.
    return basePos_ + rate_ * (clock_.now() - baseTime_);
}

void FakeMediaPlayer::rebase() {
    // The position has to be taken first, since currentTime() still needs the old baseTime_.
    basePos_ = currentTime();
    baseTime_ = clock_.now();
}

std::optional<double> FakeMediaPlayer::forwardStop() const {
    std::optional<double> stop = duration_;
    // With a duration of 10, an out point of 8 gives 8 and one of 12 gives 10.
    if (endTime_) stop = std::min(stop.value_or(kNever), *endTime_);
    return stop;
}

// ---- ranges ------------------------------------------------------------------

void FakeMediaPlayer::setEndTime(std::optional<double> seconds) {
    record("setEndTime " + (seconds ? num(*seconds) : QStringLiteral("none")));
    rebase();
    endTime_ = playerEndTime(seconds);
    reschedule();
}

void FakeMediaPlayer::setLoopRange(std::optional<MediaTimeRange> range) {
    record("setLoopRange " + (range ? num(range->start) + "-" + num(range->end) : QStringLiteral("none")));
    rebase();
    loopRange_ = playerLoopRange(range);
    reschedule();
}

void FakeMediaPlayer::setLoopWhole(bool on) {
    record("setLoopWhole " + onOff(on));
    rebase();
    loopWhole_ = on;
    reschedule();
}

void FakeMediaPlayer::setHoldLastFrame(bool on) {
    record("setHoldLastFrame " + onOff(on));
    hold_ = on;
}

// ---- sound -------------------------------------------------------------------

void FakeMediaPlayer::setVolume(double linear) {
    record("setVolume " + num(linear));
    volume_ = playerVolume(linear);
}

void FakeMediaPlayer::setMuted(bool muted) {
    record("setMuted " + onOff(muted));
    muted_ = muted;
}

void FakeMediaPlayer::setAudioDevice(const std::optional<QString>& deviceId) {
    record("setAudioDevice " + deviceId.value_or(QStringLiteral("none")));
    device_ = deviceId;
}

// ---- observers ---------------------------------------------------------------

// Boundaries and periodic calls are timed from the playhead as it stands.
void FakeMediaPlayer::beforeObserverAdded(PlayerObservers::Kind kind) {
    if (kind != PlayerObservers::Kind::end) rebase();
}

void FakeMediaPlayer::observerAdded(ObserverId id, PlayerObservers::Kind kind) {
    if (kind == PlayerObservers::Kind::end) return;
    // The first call is due one interval from now; if the player is standing still,
    // restartPeriodic() counts anew when it starts.
    if (kind == PlayerObservers::Kind::periodic) nextDue_[id] = clock_.now() + observers_.find(id)->value;
    reschedule();
}

void FakeMediaPlayer::restartPeriodic() {
    const double now = clock_.now();
    observers_.forEach(PlayerObservers::Kind::periodic,
                       [&](ObserverId id, const PlayerObservers::Observer& o) { nextDue_[id] = now + o.value; });
}

// ---- time --------------------------------------------------------------------

// The next thing that happens while moving, as a clock time: a boundary crossed,
// the loop end, the stop, the start (backwards) or a periodic call.
namespace {
enum class EventKind { none, boundary, limit, periodic };
}

// Replaces the armed timer with one for the earliest event, worked out from the current base. It
// has to run after each change of base, rate, range or observers, or the timer fires for a state
// that is gone.
void FakeMediaPlayer::reschedule() {
    if (timerArmed_) {
        scheduler_.cancel(timerTask_);
        timerArmed_ = false;
    }
    if (!moving()) return;
    double due = kNever;
    const double p0 = basePos_, t0 = baseTime_;
    if (rate_ > 0) {
        // A loop range outranks the rest, and a whole loop ignores the out point. With duration 10
        // and out point 8 the limit is 8, or 10 with loopWhole_.
        const double stop = loopWhole_ ? duration_.value_or(kNever) : forwardStop().value_or(kNever);
        const double limit = loopRange_ ? loopRange_->end : stop;
        // From position 4 at clock 100 with rate 2, a limit of 10 is due at 100 + 6 / 2 = 103. A
        // limit already behind the playhead is due at once.
        if (std::isfinite(limit)) due = std::min(due, t0 + std::max(0.0, limit - p0) / rate_);
        observers_.forEach(PlayerObservers::Kind::boundary, [&](ObserverId, const PlayerObservers::Observer& o) {
            // A boundary at the playhead itself does not count, so one that has just fired is not
            // armed again; one exactly on the limit does.
            if (o.value > p0 + kEps && o.value <= limit + kEps)
                due = std::min(due, t0 + (o.value - p0) / rate_);
        });
    } else {
        const double lower = loopRange_ ? loopRange_->start : 0.0;
        due = std::min(due, t0 + std::max(0.0, p0 - lower) / -rate_);
        observers_.forEach(PlayerObservers::Kind::boundary, [&](ObserverId, const PlayerObservers::Observer& o) {
            if (o.value < p0 - kEps && o.value >= lower - kEps)
                due = std::min(due, t0 + (p0 - o.value) / -rate_);
        });
    }
    for (const auto& [id, at] : nextDue_) due = std::min(due, at);
    if (!std::isfinite(due)) return;
    timerArmed_ = true;
    // An overdue event gets a delay of 0 rather than a negative one.
    timerTask_ = scheduler_.after(std::max(0.0, due - clock_.now()), [this, life = std::weak_ptr<int>(life_)] {
        if (life.expired()) return;
        timerArmed_ = false;
        onTimer();
    });
}

void FakeMediaPlayer::onTimer() {
    // Runs every event due now, one at a time, re-reading the state after each
    // callback (a callback may seek, pause or change the rate).
    const std::weak_ptr<int> life = life_;
    // The cap ends the loop even if events stay due at the same instant; reschedule() then arms
    // the timer for the rest.
    for (int guard = 0; guard < 10000 && moving(); ++guard) {
        const double now = clock_.now();
        const double p0 = basePos_, t0 = baseTime_;
        double bestDue = kNever;
        EventKind kind = EventKind::none;
        ObserverId which = 0;
        double target = 0;  // media position of a boundary / limit event
        auto consider = [&](double d, EventKind k, ObserverId id, double pos) {
            // The earliest event wins, and on a tie a boundary goes first: one at 10 s in a 10 s
            // item has to fire before the limit wraps or stops the playhead, after which it would
            // no longer be ahead.
            if (d < bestDue - kEps || (std::abs(d - bestDue) <= kEps && k == EventKind::boundary &&
                                       kind != EventKind::boundary)) {
                bestDue = d;
                kind = k;
                which = id;
                target = pos;
            }
        };
        double limit;
        if (rate_ > 0) {
            const double stop = loopWhole_ ? duration_.value_or(kNever) : forwardStop().value_or(kNever);
            limit = loopRange_ ? loopRange_->end : stop;
            observers_.forEach(PlayerObservers::Kind::boundary, [&](ObserverId id, const PlayerObservers::Observer& o) {
                if (o.value > p0 + kEps && o.value <= limit + kEps)
                    consider(t0 + (o.value - p0) / rate_, EventKind::boundary, id, o.value);
            });
            if (std::isfinite(limit)) consider(t0 + std::max(0.0, limit - p0) / rate_, EventKind::limit, 0, limit);
        } else {
            limit = loopRange_ ? loopRange_->start : 0.0;
            observers_.forEach(PlayerObservers::Kind::boundary, [&](ObserverId id, const PlayerObservers::Observer& o) {
                if (o.value < p0 - kEps && o.value >= limit - kEps)
                    consider(t0 + (p0 - o.value) / -rate_, EventKind::boundary, id, o.value);
            });
            consider(t0 + std::max(0.0, p0 - limit) / -rate_, EventKind::limit, 0, limit);
        }
        for (const auto& [id, at] : nextDue_) consider(at, EventKind::periodic, id, 0);
        if (kind == EventKind::none || bestDue > now + kEps) break;

        // The base takes the event's own due time, so a late timer loses nothing. If a loop from 2
        // to 4 ends at clock 50 and the timer runs at 50.3, the playhead is at 2.3.
        const double at = std::min(bestDue, now);
        if (kind == EventKind::periodic) {
            const PlayerObservers::Observer* o = observers_.find(which);
            // Counts on from the due time, so calls do not drift and missed ones are made up: with
            // interval 0.5, due at 3 and now 4.2, it fires for 3, 3.5 and 4, then waits for 4.5.
            // The step is taken before the call because the callback may remove its own observer.
            nextDue_[which] += o->value;
            auto fn = o->timeFn;
            if (fn) fn(currentTime());
            if (life.expired()) return;
            continue;
        }
        // Sets the exact position instead of a computed one, so rounding cannot make the same
        // boundary due again.
        basePos_ = target;
        baseTime_ = at;
        if (kind == EventKind::boundary) {
            // A copy, so the function outlives an observer that removes itself while it runs.
            auto fn = observers_.find(which)->fn;
            if (fn) fn();
            if (life.expired()) return;
            continue;
        }
        // The limit.
        if (rate_ > 0 && loopRange_) {
            // Wraps without firing the end observers; baseTime_ already holds the moment of the
            // wrap.
            basePos_ = loopRange_->start;
            continue;
        }
        if (rate_ > 0 && loopWhole_) {
            basePos_ = 0;
            continue;
        }
        // Backwards to the start: stops there, no end. Forwards: paused on the
        // last picture and the end observers fire.
        const bool forward = rate_ > 0;
        // Cleared before the end observers run, so they see a stopped player and may start it
        // again, in which case the loop carries on.
        rate_ = 0;
        // Once the player is gone no member may be touched, not even by the reschedule() below.
        if (forward && !observers_.fireEnd(life)) return;
    }
    reschedule();
}

// ---- backend -----------------------------------------------------------------

std::unique_ptr<MediaPlayer> FakeMediaBackend::createPlayer(bool video) {
    // The script is copied, so later changes to defaults affect only players made afterwards.
    auto p = std::make_unique<FakeMediaPlayer>(clock_, scheduler_, defaults);
    p->video = video;
    p->registry_ = live_;
    // The list holds plain pointers; the caller owns the player, whose destructor removes the
    // entry.
    live_->push_back(p.get());
    ++created_;
    return p;
}

}  // namespace zevor
