/*
 * Gathers requests for drawing into frames spaced by the refresh period. Layer changes, arrivals
 * and new presenters call requestFrame(), which starts a single-shot timer unless one is running;
 * its timeout enters runFrame(). A frame runs the preparations, then the presenters in draw order,
 * then the followers, and schedules another if something asked for it meanwhile. Lists may change
 * during a frame: removed entries are nulled and swept at its end. OncePerFrame builds on the
 * followers to fold many requests into one call.
 */
#include "render/FrameClock.h"

#include "render/Layer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zevor::render {

namespace {

// Monotonic seconds for pacing and for measuring frames (display timing, not
// show time: tests drive show time separately).
double monotonic() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return double(t.nsecsElapsed()) * 1e-9;
}

void wake() { FrameClock::shared().requestFrame(); }

}  // namespace

// Never deleted, so an object destroyed during static teardown can still remove its hook.
FrameClock& FrameClock::shared() {
    static FrameClock* clock = new FrameClock;
    return *clock;
}

FrameClock::FrameClock() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runFrame(); });
    // A rate outside 20 to 500 Hz leaves the period as it was; 50 Hz gives 0.02 s.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* s = app->primaryScreen(); s && s->refreshRate() >= 20 && s->refreshRate() <= 500)
            period_ = 1.0 / s->refreshRate();
    Layer::setOnChange(&wake);
}

void FrameClock::setRefreshPeriod(double seconds) {
    if (std::isfinite(seconds) && seconds > 0.001) period_ = seconds;
}

void FrameClock::requestFrame() {
    // A running frame notes the request and decides at its end whether to schedule; an active
    // timer already covers it.
    if (inFrame_) {
        again_ = true;
        return;
    }
    if (timer_.isActive()) return;
    schedule();
}

void FrameClock::schedule() {
    if (!QCoreApplication::instance()) return;
    // At once after a pause; else one refresh after the last frame began.
    double delay = 0;
    // With a period of 0.016 s, a frame begun at 10.000 and a request at 10.010 give a delay of 6
    // ms. An overdue frame gets 0.
    if (lastStart_ >= 0) delay = std::max(0.0, lastStart_ + period_ - monotonic());
    timer_.start(int(std::lround(delay * 1000)));
}

double FrameClock::now() { return monotonic(); }

void FrameClock::frameArrived(const void* origin) {
    // Keeps the time of the earliest arrival in the batch; later ones leave it alone.
    if (arrived_.empty()) firstArrival_ = monotonic();
    if (std::find(arrived_.begin(), arrived_.end(), origin) == arrived_.end()) arrived_.push_back(origin);
    requestFrame();
}

bool FrameClock::arrivedThisFrame(const void* origin) const {
    return std::find(current_.begin(), current_.end(), origin) != current_.end();
}

FrameClock::HookId FrameClock::addPreparation(std::function<void()> fn) {
    const HookId id = nextHook_++;
    preparations_.emplace_back(id, std::move(fn));
    return id;
}

FrameClock::HookId FrameClock::addFollower(std::function<void()> fn) {
    const HookId id = nextHook_++;
    followers_.emplace_back(id, std::move(fn));
    return id;
}

void FrameClock::removePreparation(HookId id) {
    // Both lists draw ids from one counter, so an id matches in one of them at most. Erasing here
    // would shift the entries runFrame() is stepping through by index.
    for (auto* hooks : {&preparations_, &followers_}) {
        auto it = std::find_if(hooks->begin(), hooks->end(), [id](const auto& p) { return p.first == id; });
        if (it != hooks->end()) it->second = nullptr;  // compacted after the frame
    }
}

void FrameClock::addPresenter(FramePresenter* p) {
    if (std::find(presenters_.begin(), presenters_.end(), p) == presenters_.end()) presenters_.push_back(p);
    requestFrame();
}

void FrameClock::removePresenter(FramePresenter* p) {
    std::replace(presenters_.begin(), presenters_.end(), p, static_cast<FramePresenter*>(nullptr));
    // During a frame the empty slot stays, since order_ refers to presenters by index.
    if (!inFrame_) presenters_.erase(std::remove(presenters_.begin(), presenters_.end(), nullptr), presenters_.end());
}

bool FrameClock::claimPacing(const void* owner) {
    if (pacer_ && pacer_ != owner) return false;
    pacer_ = owner;
    return true;
}

void FrameClock::releasePacing(const void* owner) {
    if (pacer_ == owner) pacer_ = nullptr;
}

void FrameClock::runFrame() {
    if (inFrame_) return;
    timer_.stop();
    inFrame_ = true;
    again_ = false;
    const double start = monotonic();
    lastStart_ = start;
    ++frames_;
    // Arrivals from here on collect in arrived_ for the next frame, while arrivedThisFrame()
    // answers from this batch until it is cleared.
    current_.swap(arrived_);
    arrived_.clear();
    currentArrival_ = firstArrival_;

    // Trees first, each at most once, so every window draws the same state.
    for (size_t i = 0; i < preparations_.size(); ++i)
        if (auto fn = preparations_[i].second) fn();
    // Changes made while preparing are drawn now, not in another frame.
    again_ = false;

    bool more = false;
    // By draw order; of equal order the window that waits for the vertical blank swaps last.
    order_.clear();
    // A presenter added while others present is not in this list; its request for a frame brings
    // it into the next one.
    for (size_t i = 0; i < presenters_.size(); ++i)
        if (FramePresenter* p = presenters_[i]) order_.push_back({p->drawOrder(), p->pacesFrames(), i});
    // false sorts before true: (0, pacing), (0, not pacing), (1, not pacing) are drawn second,
    // first, third.
    std::stable_sort(order_.begin(), order_.end(), [](const Place& a, const Place& b) {
        return std::tie(a.drawOrder, a.paces) < std::tie(b.drawOrder, b.paces);
    });
    for (const Place& t : order_) {
        FramePresenter* p = presenters_[t.index];
        // An earlier presenter may have removed this one.
        if (!p) continue;
        p->presentFrame();
        // presentFrame() may remove its own presenter, so the slot is compared before p is used
        // again.
        if (presenters_[t.index] == p && p->wantsNextFrame()) more = true;
    }
    // Changes made from here on are drawn in the next frame.
    for (size_t i = 0; i < followers_.size(); ++i)
        if (auto fn = followers_[i].second) fn();
    current_.clear();
    for (auto* hooks : {&preparations_, &followers_})
        hooks->erase(std::remove_if(hooks->begin(), hooks->end(), [](const auto& p) { return !p.second; }),
                     hooks->end());
    presenters_.erase(std::remove(presenters_.begin(), presenters_.end(), nullptr), presenters_.end());
    lastFrameSeconds_ = monotonic() - start;
    inFrame_ = false;
    // Arrivals are checked on their own because the reset of again_ after the preparations also
    // wipes the request made by a frameArrived() during them.
    if (more || again_ || !arrived_.empty()) schedule();
}

// Runs a requested frame ahead of a late timer, once a full period has passed since the last one
// began. False means nothing was requested, it is too early, or a frame is running.
bool FrameClock::runDueFrame() {
    if (inFrame_ || !timer_.isActive()) return false;
    if (lastStart_ >= 0 && monotonic() < lastStart_ + period_) return false;
    runFrame();
    return true;
}

OncePerFrame::OncePerFrame(std::function<void()> fn) : fn_(std::move(fn)) {
    hook_ = FrameClock::shared().addFollower([this] { flush(); });
}

// The hook captures this, so it must go first; removePreparation() searches the followers too.
OncePerFrame::~OncePerFrame() { FrameClock::shared().removePreparation(hook_); }

void OncePerFrame::request() {
    if (pending_) return;
    pending_ = true;
    FrameClock::shared().requestFrame();
}

void OncePerFrame::flush() {
    if (!pending_) return;
    // Cleared before the call, so fn_ can request itself again for the next frame.
    pending_ = false;
    fn_();
}

}  // namespace zevor::render
