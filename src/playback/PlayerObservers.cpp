/*
 * Stores a player's callbacks by id and fires the end and boundary ones; periodic ones are only
 * kept here for the backend to run. Firing first collects the ids due, then looks each one up
 * again before its call, because a callback may remove observers or drop the player.
 * ObservedPlayer passes its calls on to this store and tells the backend through hooks.
 */
#include "playback/PlayerObservers.h"

#include <algorithm>
#include <vector>

namespace zevor {

PlayerObservers::Id PlayerObservers::addEnd(std::function<void()> fn) {
    // The kinds share one counter, so an id alone is enough to remove an observer, and map order
    // is the order of adding.
    const Id id = ++next_;
    observers_[id] = Observer{Kind::end, 0, std::move(fn), {}};
    return id;
}

PlayerObservers::Id PlayerObservers::addBoundary(double seconds, std::function<void()> fn) {
    const Id id = ++next_;
    observers_[id] = Observer{Kind::boundary, seconds, std::move(fn), {}};
    return id;
}

PlayerObservers::Id PlayerObservers::addPeriodic(double interval, std::function<void(double)> fn) {
    const Id id = ++next_;
    // An interval of 0, a negative one or one that is not finite becomes 0.001; 0.25 stays 0.25.
    const double every = std::isfinite(interval) ? std::max(interval, 0.001) : 0.001;
    observers_[id] = Observer{Kind::periodic, every, {}, std::move(fn)};
    return id;
}

bool PlayerObservers::remove(Id id) { return observers_.erase(id) > 0; }

// The pointer holds until that observer is removed; adding others does not move it.
const PlayerObservers::Observer* PlayerObservers::find(Id id) const {
    auto it = observers_.find(id);
    return it == observers_.end() ? nullptr : &it->second;
}

int PlayerObservers::count(Kind kind) const {
    return int(std::count_if(observers_.begin(), observers_.end(),
                             [kind](const auto& kv) { return kv.second.kind == kind; }));
}

// Going from 1 to 3 with boundaries at 1, 2 and 3 fires 2, then 3; going back from 3 to 1 fires 2,
// then 1.
bool PlayerObservers::fireCrossed(double from, double to, const std::weak_ptr<int>& alive) {
    std::vector<std::pair<double, Id>> crossed;
    for (const auto& [id, o] : observers_)
        if (o.kind == Kind::boundary && crosses(o.value, from, to)) crossed.push_back({o.value, id});
    if (crossed.empty()) return true;
    // Backwards, the later times come first.
    std::stable_sort(crossed.begin(), crossed.end(), [forward = to > from](const auto& a, const auto& b) {
        return forward ? a.first < b.first : a.first > b.first;
    });
    for (const auto& [at, id] : crossed) {
        const Observer* o = find(id);  // a callback may have removed it
        if (!o || !o->fn) continue;
        // Called through a copy, since the callback may remove its own observer and destroy the
        // stored function while it runs.
        auto fn = o->fn;
        fn();
        if (alive.expired()) return false;
    }
    return true;
}

bool PlayerObservers::fireEnd(const std::weak_ptr<int>& alive) {
    // An end observer added by one of these callbacks is not in the list and waits for the next
    // end.
    std::vector<Id> ends;
    for (const auto& [id, o] : observers_)
        if (o.kind == Kind::end) ends.push_back(id);
    for (Id id : ends) {
        const Observer* o = find(id);
        if (!o || !o->fn) continue;
        auto fn = o->fn;
        fn();
        if (alive.expired()) return false;
    }
    return true;
}

MediaPlayer::ObserverId ObservedPlayer::addEndObserver(std::function<void()> fn) {
    // This hook runs before the store changes and observerAdded after it, when the new id can be
    // found.
    beforeObserverAdded(PlayerObservers::Kind::end);
    const ObserverId id = observers_.addEnd(std::move(fn));
    observerAdded(id, PlayerObservers::Kind::end);
    return id;
}

MediaPlayer::ObserverId ObservedPlayer::addBoundaryObserver(double seconds, std::function<void()> fn) {
    beforeObserverAdded(PlayerObservers::Kind::boundary);
    const ObserverId id = observers_.addBoundary(seconds, std::move(fn));
    observerAdded(id, PlayerObservers::Kind::boundary);
    return id;
}

MediaPlayer::ObserverId ObservedPlayer::addPeriodicObserver(double interval, std::function<void(double)> fn) {
    beforeObserverAdded(PlayerObservers::Kind::periodic);
    const ObserverId id = observers_.addPeriodic(interval, std::move(fn));
    observerAdded(id, PlayerObservers::Kind::periodic);
    return id;
}

void ObservedPlayer::removeObserver(ObserverId id) {
    // The hook runs only for an id that was present, and by then the observer is gone from the
    // store.
    if (observers_.remove(id)) observerRemoved(id);
}

}  // namespace zevor
