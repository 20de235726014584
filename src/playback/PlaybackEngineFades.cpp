/*
 * Puts clips on air and takes them off again, by timed fades, by dropping single screens or by
 * hand with the T-bar. A clip that gives up only some of its screens is not faded; those screens
 * are taken from its list, at once or when the fade time is over. Delayed actions are kept in
 * pending_, so that cancelPending can call them off. A manual move runs through beginManual,
 * moveManual and endManual, with manual_ holding its state and manualLoading_ marking the time in
 * which its media is still being read.
 */
#include "playback/PlaybackEngineInternals.h"

#include "playback/ImageSequencePlayer.h"
#include "playback/MediaPlayer.h"

namespace zevor {

using engineParts::contains;

// ---- start, leave and fades ----------------------------------------------------------

void PlaybackEngine::start(const ClipPtr& clip, double fadeIn) {
    if (frozen_) setFrozen(false);
    const double f = sanitizedDuration(fadeIn);
    // A fade of 2 seconds starts at opacity 0 with a ramp to 1. Without a fade the clip is opaque
    // at once, and an old ramp is cleared so that it cannot go on changing the opacity.
    clip->opacity = f > 0 ? 0 : 1;
    if (f > 0)
        clip->fade = FadeRamp{0, 1, s_.clock->now(), f};
    else
        clip->fade.reset();
    clip->startedAt = s_.wall->now();
    clip->startSequence = ++nextStartSequence_;
    // Comes before attachEndHandling, since the end handlers ignore a clip that is not on air.
    insertByRank(clip);
    audio_.openLiveSources(*clip);
    attachEndHandling(clip);
    audio_.route(*clip);
    audio_.applyVolumes(*clip);
    // Played only after routing and volumes are set, because makeElement left the players muted.
    for (auto& e : clip->elements)
        if (e->player) e->player->play();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    for (auto& e : clip->elements) {
        if (!e->sequence) continue;
        std::weak_ptr<ClipElement> weakElement = e;
        // Set before the sequence starts, so that even a very short one finds its end handler in
        // place.
        e->sequence->setOnEnd([this, alive, weakClip, weakElement] {
            if (!alive.lock()) return;
            ClipPtr c = weakClip.lock();
            auto el = weakElement.lock();
            if (c && el) elementReachedEnd(c, el.get());
        });
        e->sequence->start();
    }
    renderAll();
}

// Waiting holds the clips only weakly and does not prolong their life. The skip flag is read when
// the time is up, so its owner can still call the drop off during the wait; with no delay it is
// not consulted.
void PlaybackEngine::leave(const std::vector<QUuid>& screens, std::vector<ClipPtr> clips, double after,
                           std::shared_ptr<const bool> skip) {
    if (clips.empty()) return;
    std::vector<std::weak_ptr<PlaybackClip>> weak(clips.begin(), clips.end());
    if (after > 0) {
        schedule(after, [this, screens, weak, skip] {
            if (!skip || !*skip) dropScreens(screens, weak);
        });
    } else {
        dropScreens(screens, weak);
    }
}

void PlaybackEngine::dropScreens(const std::vector<QUuid>& screens,
                                 const std::vector<std::weak_ptr<PlaybackClip>>& clips) {
    std::vector<ClipPtr> emptied;
    for (const auto& w : clips) {
        ClipPtr c = w.lock();
        // A clip with an empty list is on every screen and has no single one to drop.
        if (!c || c->screens.empty()) continue;
        std::erase_if(c->screens, [&](const QUuid& id) { return contains(screens, id); });
        // A clip that lost its last screen leaves the air; an empty list would
        // otherwise put it on every screen.
        if (c->screens.empty() && onAir(c.get())) emptied.push_back(c);
    }
    for (const auto& c : emptied) remove(c);
    changed();
    renderAll();
}

// If cancelPending comes before the action has run, onCancel runs in its place.
void PlaybackEngine::schedule(double after, std::function<void()> action, std::function<void()> onCancel) {
    auto ran = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = alive_;
    // The ran flag is set before the action, so an action that calls cancelPending itself is not
    // taken for a cancelled one.
    const Scheduler::TaskId id = s_.scheduler->after(after, [alive, ran, action = std::move(action)] {
        if (!alive.lock()) return;
        *ran = true;
        action();
    });
    pending_.push_back(Pending{id, ran, std::move(onCancel)});
}

void PlaybackEngine::cancelPending() {
    // Page reads still under way will find their generation outdated and go back to the page
    // shown.
    pageReads_.supersede();
    std::vector<Pending> items;
    // Emptied before the loop, so that an onCancel may schedule something new without disturbing
    // the iteration or being cancelled with the rest.
    items.swap(pending_);
    for (auto& p : items) {
        s_.scheduler->cancel(p.task);
        if (!*p.ran && p.onCancel) p.onCancel();
    }
    // GOs still waiting for their media were given before this cancel.
    if (!applyingGos_) dropQueuedGos();
    // Clearing the flag makes the callback in beginManual drop its result when the read completes.
    if (manualLoading_) {
        manualLoading_ = false;
        changeManual([this] { manual_.hold(0); });
    }
}

// An empty list means everything on air and does not wait behind the GOs.
void PlaybackEngine::fadeOut(const std::vector<QUuid>& screens, double seconds) {
    // Behind the GOs still reading: it fades what they put on air.
    if (!screens.empty() && deferBehindGos([this, screens, seconds] { fadeOut(screens, seconds); })) return;
    fadeOutNow(screens, sanitizedDuration(seconds));
}

// For named screens, the whole clips fade while the partial ones keep their opacity and lose those
// screens after d seconds; pending actions stay. Without screens, all pending actions are
// cancelled and every clip fades.
void PlaybackEngine::fadeOutNow(const std::vector<QUuid>& screens, double d) {
    if (!screens.empty()) {
        Outgoing out = outgoing(screens, std::nullopt);
        for (const auto& c : out.whole) fadeOutClip(c, d);
        leave(screens, std::move(out.partial), d);
        return;
    }
    cancelPending();
    // Loops over a copy, so changes to the list of clips cannot upset the iteration.
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all) fadeOutClip(c, d);
}

void PlaybackEngine::fadeOutTargets(double seconds) { fadeOut(validTargets(), seconds); }

void PlaybackEngine::stopAll() {
    // First, so that no delayed action brings a clip back after the removal.
    cancelPending();
    // A panic ends a T-bar move too, so the next one can begin.
    changeManual([this] { manual_.clear(); });
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all) remove(c);
    renderAll();
}

void PlaybackEngine::removeScreen(const QUuid& id) {
    std::vector<QUuid> targets = targetScreens_;
    std::erase(targets, id);
    setTargetScreens(std::move(targets));
    const std::vector<ClipPtr> all = clips_;
    for (const auto& c : all) {
        // A clip with an empty list passes untouched. One that loses its last screen here must be
        // removed, because an empty list would spread it over all screens.
        if (!contains(c->screens, id)) continue;
        std::erase(c->screens, id);
        if (c->screens.empty()) remove(c);
    }
    changed();
    renderAll();
}

// ---- T-bar ----------------------------------------------------------------------------------

bool PlaybackEngine::beginManual(const Cue& cue) {
    // Only one manual move can run or load at a time.
    if (manual_.active() || manualLoading_ || cue.kind == CueKind::blackout || cue.kind == CueKind::timeline) return false;
    ClipPtr clip = takePreparedClip(cue);
    if (!clip && !needsMediaLoad(cue)) {
        // An empty media set, not null, keeps buildClip from loading anything on this thread.
        const ClipMedia none;
        clip = makeClip(cue, true, &none);
    }
    if (clip) {
        beginManualWith(clip);
        return true;
    }
    // The cue needed no media and still gave no clip, so there is nothing to wait for.
    if (!needsMediaLoad(cue)) return false;
    // The standby cue is normally prepared; an unprepared one is read on the
    // worker as for GO, and the T-bar follows the moves made meanwhile.
    manualLoading_ = true;
    changeManual([this] { manual_.hold(0); });
    manualReads_.supersede();
    loader_.read(
        cue,
        [this, cue](const ClipMedia& media) {
            // Released or cancelled (stop all) meanwhile; begun again: superseded.
            if (!manualLoading_) return;
            manualLoading_ = false;
            ClipPtr made = makeClip(cue, true, &media);
            if (!made) {
                changeManual([this] { manual_.hold(0); });
                return;
            }
            // Saved before the move begins, then applied again, so the mix catches up with a bar
            // moved during the read.
            const double position = manual_.position();
            beginManualWith(made);
            if (position > 0) moveManual(position);
        },
        &manualReads_);
    // Also right if the read calls back before returning: then the flag is already cleared, and
    // active tells whether a clip was made.
    return manualLoading_ || manual_.active();
}

void PlaybackEngine::beginManualWith(const ClipPtr& clip) {
    // After a read, the caller has cleared manualLoading_ by now, so this does not reset the held
    // position.
    cancelPending();
    if (clip->heldError) {
        setLastError(std::move(clip->heldError));
        clip->heldError.reset();
    }
    const Cue& cue = clip->cue;
    const std::vector<QUuid> targets = destinations(&cue);
    clip->screens = targets;
    // Worked out before start, so the new clip cannot be counted among those it replaces.
    Outgoing out = replaced(cue, targets);
    // No timed fade, because the T-bar's position drives the transition.
    start(clip, 0);
    changeManual([&] { manual_.begin(clip, out.whole, std::move(out.partial), targets); });
    renderAll();
}

// While the media is being read the position is only remembered, and there is nothing new to draw.
void PlaybackEngine::moveManual(double position) {
    if (!manualLoading_ && !manual_.active()) return;
    changeManual([&] {
        if (manualLoading_)
            manual_.hold(position);
        else
            manual_.move(position);
    });
    if (!manualLoading_) renderAll();
}

// True only if the new clip took the air.
bool PlaybackEngine::endManual() {
    if (manualLoading_) {
        // Let go before the clip was read: nothing took the air.
        manualLoading_ = false;
        changeManual([this] { manual_.hold(0); });
        return false;
    }
    if (!manual_.active()) return false;
    ManualTransition::Settle settle;
    // Settling decides which side leaves and how many seconds that still takes. With time left,
    // the leaving clips are marked for removal after their fade; with none they go at once. Partly
    // replaced clips lose their screens only if the new clip was taken, and otherwise keep them.
    changeManual([&] { settle = manual_.settle(s_.clock->now()); });
    for (const auto& c : settle.leaving) {
        if (settle.seconds > 0)
            c->removeWhenFadedOut = true;
        else
            remove(c);
    }
    if (settle.taken && !settle.partial.empty()) leave(settle.targets, std::move(settle.partial), settle.seconds);
    changed();
    return settle.taken;
}

}  // namespace zevor
