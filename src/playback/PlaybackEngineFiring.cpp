#include "playback/PlaybackEngineInternals.h"

#include "playback/MediaPlayer.h"
#include "playback/Texts.h"

namespace zevor {

using engineParts::contains;

namespace {

bool isBoardOnTop(const Cue& c) { return c.kind == CueKind::board && c.layerOnTop; }

double transitionTime(const Cue& cue) {
    if (cue.transition == TransitionKind::cut) return 0;
    return sanitizedDuration(cue.transitionDuration);
}

}  // namespace

// ---- GO ------------------------------------------------------------------------------

int PlaybackEngine::drawRank(const Cue& cue) {
    const int index = int(cue.layer) - 1;
    return 2 + 2 * index + (isBoardOnTop(cue) ? 1 : 0);
}

PlaybackEngine::Outgoing PlaybackEngine::outgoing(const std::vector<QUuid>& screens,
                                                  std::optional<CueLayer> layer) const {
    Outgoing out;
    for (const auto& c : clips_) {
        if (layer && c->cue.layer != *layer) continue;
        if (screens.empty()) {
            out.whole.push_back(c);
            continue;
        }
        if (c->screens.empty()) continue;
        size_t inside = 0;
        for (const auto& s : c->screens)
            if (contains(screens, s)) ++inside;
        if (inside == c->screens.size())
            out.whole.push_back(c);
        else if (inside > 0)
            out.partial.push_back(c);
    }
    return out;
}

PlaybackEngine::Outgoing PlaybackEngine::replaced(const Cue& cue, const std::vector<QUuid>& targets) const {
    if (cue.layerOnTop) return {};
    Outgoing out;
    if (layersStack_) {
        out = outgoing(targets, cue.layer);
    } else {
        out = outgoing(targets, std::nullopt);
        auto onTop = [](const ClipPtr& c) { return c->cue.layerOnTop; };
        std::erase_if(out.whole, onTop);
        std::erase_if(out.partial, onTop);
    }
    auto board = [](const ClipPtr& c) { return isBoardOnTop(c->cue); };
    std::erase_if(out.whole, board);
    std::erase_if(out.partial, board);
    return out;
}

// ---- GO in the order given --------------------------------------------------------
//
// Every GO joins a queue and takes effect when it and every GO before it are
// ready, so a GO whose media are still being read never lands after a later
// one: the end state is that of the GOs run one after the other.

void PlaybackEngine::go(const Cue& cue) {
    setLastError(std::nullopt);
    if (cue.kind == CueKind::timeline) return;
    QueuedGo g;
    g.id = ++nextGoId_;
    g.cue = cue;
    if (cue.kind == CueKind::blackout) {
        g.state = QueuedGo::State::ready;
    } else if (ClipPtr clip = takePreparedClip(cue)) {
        g.state = QueuedGo::State::ready;
        g.error = std::move(clip->heldError);
        clip->heldError.reset();
        g.clip = std::move(clip);
    } else if (previewLoading_ && previewLoading_->id == cue.id && previewLoading_->mediaKey() == cue.mediaKey() &&
               !waitingForPreview()) {
        // Its media are being read for the preview already: it is ready when they arrive.
        g.state = QueuedGo::State::waitingForPreview;
    } else if (!needsMediaLoad(cue)) {
        const ClipMedia none;
        MadeClip made = buildClip(cue, &none);
        g.state = QueuedGo::State::ready;
        g.clip = std::move(made.clip);
        g.error = std::move(made.error);
    } else {
        g.state = QueuedGo::State::reading;
    }
    const bool read = g.state == QueuedGo::State::reading;
    const uint64_t id = g.id;
    enqueue(std::move(g));
    // Queued first: a loader may finish at once (tests, probes).
    if (read) readForGo(id, cue);
    applyReadyGos();
}

PlaybackEngine::QueuedGo* PlaybackEngine::queuedGo(uint64_t id) {
    for (auto& g : goQueue_)
        if (g.id == id) return &g;
    return nullptr;
}

bool PlaybackEngine::waitingForPreview() const {
    for (const auto& g : goQueue_)
        if (g.state == QueuedGo::State::waitingForPreview) return true;
    return false;
}

void PlaybackEngine::readForGo(uint64_t id, const Cue& cue) {
    // Files are read on a worker; the GO is ready when they are there, unless
    // stop all (or another cancel) dropped it in between.
    loader_.read(cue, [this, id](const ClipMedia& media) {
        QueuedGo* g = queuedGo(id);
        if (!g) return;
        MadeClip made = buildClip(g->cue, &media);
        g->clip = std::move(made.clip);
        g->error = std::move(made.error);
        g->state = QueuedGo::State::ready;
        applyReadyGos();
    });
}

void PlaybackEngine::enqueue(QueuedGo g) {
    if (!applyingGos_) {
        goQueue_.push_back(std::move(g));
        return;
    }
    // Given while a GO takes effect (something it set off): next in line,
    // ahead of the GOs given after that one.
    const auto at = goQueue_.begin() + std::ptrdiff_t(std::min(nestedAt_, goQueue_.size()));
    goQueue_.insert(at, std::move(g));
    ++nestedAt_;
}

bool PlaybackEngine::deferBehindGos(std::function<void()> action) {
    if (goQueue_.empty() || applyingGos_) return false;
    QueuedGo g;
    g.id = ++nextGoId_;
    g.state = QueuedGo::State::ready;
    g.action = std::move(action);
    goQueue_.push_back(std::move(g));
    return true;
}

void PlaybackEngine::applyReadyGos() {
    // A GO taking effect may start another (auto-follow): it joins the queue
    // and this loop applies it in turn.
    if (applyingGos_) return;
    applyingGos_ = true;
    while (!goQueue_.empty() && goQueue_.front().state == QueuedGo::State::ready) {
        QueuedGo g = std::move(goQueue_.front());
        goQueue_.pop_front();
        nestedAt_ = 0;
        takeEffect(g);
    }
    applyingGos_ = false;
}

void PlaybackEngine::takeEffect(QueuedGo& g) {
    if (g.action) {
        g.action();
        return;
    }
    setLastError(std::nullopt);
    if (g.cue.kind == CueKind::blackout) {
        // A blackout is the fade-out of its destinations, in its place in the queue.
        fadeOutNow(destinations(&g.cue), transitionTime(g.cue));
        return;
    }
    if (g.error) setLastError(*g.error);
    if (g.clip) goWithClip(g.cue, std::move(g.clip));
}

void PlaybackEngine::dropQueuedGos() {
    std::deque<QueuedGo> dropped;
    dropped.swap(goQueue_);
    for (auto& g : dropped)
        if (g.clip) release(*g.clip);
}

void PlaybackEngine::goWithClip(const Cue& cue, ClipPtr clip) {
    // A movie that is known not to play changes nothing on air.
    if (const MediaPlayer* failed = failedPlayer(*clip)) {
        setLastError(playbackTexts::cueError(clip->cue.number, failed->errorText()));
        release(*clip);
        return;
    }
    const double d = transitionTime(cue);
    const std::vector<QUuid> targets = destinations(&cue);
    clip->screens = targets;
    Outgoing out = replaced(cue, targets);
    const bool watch = opensLater(*clip);
    if (watch) watchOpening(clip, out);
    const std::shared_ptr<const bool> skip = watch ? clip->openWatch->restored : nullptr;
    switch (cue.kind == CueKind::blackout ? TransitionKind::cut : cue.transition) {
    case TransitionKind::cut:
        for (const auto& c : out.whole) {
            if (watch && heldForRestore(c))
                retire(c);
            else
                remove(c);
        }
        leave(targets, std::move(out.partial), 0, skip);
        start(clip, 0);
        break;
    case TransitionKind::crossfade:
        for (const auto& c : out.whole) fadeOutClip(c, d);
        leave(targets, std::move(out.partial), d, skip);
        start(clip, d);
        break;
    case TransitionKind::fadeThroughBlack: {
        const double h = d * 0.5;
        for (const auto& c : out.whole) fadeOutClip(c, h);
        leave(targets, std::move(out.partial), h, skip);
        if (h > 0) {
            // Until this step runs the clip is held here only; a cancel
            // releases it (see cancelPending).
            schedule(
                h,
                [this, clip, h] {
                    if (failedPlayer(*clip)) {
                        // It failed before its turn came: it never takes the air.
                        release(*clip);
                        return;
                    }
                    start(clip, h);
                },
                [this, clip] { release(*clip); });
        } else {
            start(clip, 0);
        }
        break;
    }
    }
}

// ---- movies still opening --------------------------------------------------------------

bool PlaybackEngine::opensLater(const PlaybackClip& clip) {
    if (clip.cue.kind != CueKind::video) return false;
    for (const auto& e : clip.elements)
        if (e->player && (e->player->status() == MediaPlayer::Status::loading ||
                          e->player->status() == MediaPlayer::Status::empty))
            return true;
    return false;
}

const MediaPlayer* PlaybackEngine::failedPlayer(const PlaybackClip& clip) {
    if (clip.cue.kind != CueKind::video) return nullptr;
    for (const auto& e : clip.elements)
        if (e->player && e->player->status() == MediaPlayer::Status::failed) return e->player.get();
    return nullptr;
}

void PlaybackEngine::watchOpening(const ClipPtr& clip, const Outgoing& out) {
    auto w = std::make_shared<PlaybackClip::OpenWatch>();
    for (const auto& c : out.whole)
        if (!c->removeWhenFadedOut) w->replaced.push_back({c, c->opacity, c->screens});
    for (const auto& c : out.partial) w->replaced.push_back({c, c->opacity, c->screens});
    clip->openWatch = w;
    watching_.push_back(clip);
    installStatusHandler(clip);
    // A movie that neither opens nor fails for this long lets the old clips go.
    constexpr double kOpenWatchSeconds = 10;
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    std::weak_ptr<PlaybackClip::OpenWatch> weakWatch = w;
    w->timeout = s_.scheduler->after(kOpenWatchSeconds, [this, alive, weakClip, weakWatch] {
        if (!alive.lock()) return;
        ClipPtr c = weakClip.lock();
        auto watch = weakWatch.lock();
        if (!c || !watch || c->openWatch != watch) return;
        watch->timeout.reset();
        endWatch(*c);
    });
}

void PlaybackEngine::installStatusHandler(const ClipPtr& clip) {
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    for (auto& e : clip->elements) {
        if (!e->player) continue;
        e->player->setOnStatus([this, alive, weakClip](MediaPlayer::Status st) {
            if (!alive.lock()) return;
            ClipPtr c = weakClip.lock();
            if (!c) return;
            if (c->openWatch) {
                if (st == MediaPlayer::Status::failed)
                    openingResolved(c, true);
                else if (st == MediaPlayer::Status::ready && !opensLater(*c))
                    openingResolved(c, false);
                return;
            }
            // A movie that cannot be opened must not sit on air unreported.
            if (st != MediaPlayer::Status::failed || !onAir(c.get())) return;
            for (const auto& el : c->elements)
                if (el->player && el->player->status() == MediaPlayer::Status::failed) {
                    setLastError(playbackTexts::cueError(c->cue.number, el->player->errorText()));
                    return;
                }
        });
    }
}

void PlaybackEngine::openingResolved(const ClipPtr& clip, bool failed) {
    // A movie that opened, or one already leaving the air (faded out, stopped):
    // what it replaced is not wanted back.
    if (!failed || clip->removeWhenFadedOut) {
        endWatch(*clip);
        if (failed) {
            if (const MediaPlayer* p = failedPlayer(*clip))
                setLastError(playbackTexts::cueError(clip->cue.number, p->errorText()));
        }
        return;
    }
    const std::shared_ptr<PlaybackClip::OpenWatch> w = clip->openWatch;
    clip->openWatch.reset();
    if (w) {
        *w->restored = true;  // its deferred screen steps do nothing now
        if (w->timeout) s_.scheduler->cancel(*w->timeout);
    }
    std::erase_if(watching_, [&](const std::weak_ptr<PlaybackClip>& x) {
        ClipPtr c = x.lock();
        return !c || c == clip;
    });
    if (const MediaPlayer* p = failedPlayer(*clip))
        setLastError(playbackTexts::cueError(clip->cue.number, p->errorText()));
    // What the movie replaced takes the air back as it stood.
    if (w) {
        for (const auto& r : w->replaced) {
            const auto at = std::find(retired_.begin(), retired_.end(), r.clip);
            const bool wasRetired = at != retired_.end();
            if (!wasRetired && !onAir(r.clip.get())) continue;  // gone meanwhile (stop all, another GO)
            r.clip->fade.reset();
            r.clip->removeWhenFadedOut = false;
            r.clip->opacity = r.opacity;
            r.clip->screens = r.screens;
            if (wasRetired) {
                retired_.erase(at);
                insertByRank(r.clip);
            }
            audio_.applyVolumes(*r.clip);
        }
    }
    if (onAir(clip.get())) remove(clip);
    changed();
    renderAll();
}

void PlaybackEngine::endWatch(PlaybackClip& clip) {
    const std::shared_ptr<PlaybackClip::OpenWatch> w = clip.openWatch;
    if (!w) return;
    clip.openWatch.reset();
    if (w->timeout) s_.scheduler->cancel(*w->timeout);
    std::erase_if(watching_, [&](const std::weak_ptr<PlaybackClip>& x) {
        ClipPtr c = x.lock();
        return !c || c.get() == &clip;
    });
    for (const auto& r : w->replaced) {
        auto at = std::find(retired_.begin(), retired_.end(), r.clip);
        if (at == retired_.end()) continue;
        const ClipPtr gone = *at;
        retired_.erase(at);
        release(*gone);
    }
}

bool PlaybackEngine::heldForRestore(const ClipPtr& clip) const {
    for (const auto& x : watching_) {
        ClipPtr c = x.lock();
        if (!c || !c->openWatch) continue;
        for (const auto& r : c->openWatch->replaced)
            if (r.clip == clip) return true;
    }
    return false;
}

void PlaybackEngine::retire(const ClipPtr& clip) {
    const ClipPtr keep = clip;
    std::vector<ClipPtr> rest;
    rest.reserve(clips_.size());
    for (const auto& c : clips_)
        if (c != keep) rest.push_back(c);
    setClips(std::move(rest));
    keep->fade.reset();
    // Off the air it keeps playing, silent, ready to come back.
    for (auto& e : keep->elements) {
        if (e->player) e->player->setVolume(0);
        if (e->liveAudio) e->liveAudio->setVolume(0);
    }
    retired_.push_back(keep);
    renderAll();
}

void PlaybackEngine::insertByRank(const ClipPtr& clip) {
    const int rank = drawRank(clip->cue);
    std::vector<ClipPtr> next = clips_;
    auto at = std::find_if(next.begin(), next.end(), [&](const ClipPtr& c) { return drawRank(c->cue) > rank; });
    next.insert(at, clip);
    setClips(std::move(next));
}

}  // namespace zevor
