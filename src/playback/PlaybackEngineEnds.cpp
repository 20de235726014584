/*
 * Decides what happens when something on air runs out, and turns the pages of document clips.
 * Players, image sequences and the timer for stills report to elementReachedEnd or clipReachedEnd,
 * which apply the cue's end action and use the finished flags to act on an end only once. The
 * callbacks hold the engine's alive token, the clip and the element weakly, so a late one does
 * nothing. Paging keeps two numbers, the page counted and the page shown, and a cancelled or
 * failed read sets the first back to the second.
 */
#include "playback/PlaybackEngineInternals.h"

#include "playback/ClipEnds.h"
#include "playback/DocumentPages.h"
#include "playback/MediaLoading.h"
#include "playback/MediaPlayer.h"
#include "playback/Texts.h"

#include <QFileInfo>

namespace zevor {

// ---- end of media and pages ---------------------------------------------------------------------

void PlaybackEngine::attachEndHandling(const ClipPtr& clip) {
    // Weak, because the clip owns the players that store these callbacks; a strong pointer would
    // keep the clip alive through itself.
    std::weak_ptr<PlaybackClip> weakClip = clip;
    std::weak_ptr<bool> alive = alive_;
    installStatusHandler(clip);
    for (auto& e : clip->elements) {
        std::weak_ptr<ClipElement> weakElement = e;
        if (e->player) {
            // The player was loaded when the clip was made, so it can already have failed by the
            // time the clip starts.
            if (e->player->status() == MediaPlayer::Status::failed) {
                setLastError(playbackTexts::cueError(clip->cue.number, e->player->errorText()));
            }
        }
        // Image sequences have no player here and get their end callback in start.
        if (e->looping || !e->player) continue;
        const Cue* ec = clip->elementCue(*e);
        if (!ec) continue;
        auto reached = [this, alive, weakClip, weakElement] {
            if (!alive.lock()) return;
            ClipPtr c = weakClip.lock();
            auto el = weakElement.lock();
            if (c && el) elementReachedEnd(c, el.get());
        };
        e->observers.push_back(e->player->addEndObserver(reached));
        if (ec->endAction == EndAction::pingPong) {
            const double speed = clampedSpeed(ec->speed);
            std::weak_ptr<ClipElement> we = e;
            // The second half of ping-pong: the end observer sends the player backwards, and this
            // mark sends it forwards again. With an in point of 2 it sits at 2.05. The rate test
            // ignores the forward pass over the same mark.
            e->startBoundaryToken = e->player->addBoundaryObserver(ec->inPoint + 0.05, [we, speed] {
                auto el = we.lock();
                if (el && el->player && el->player->rate() < 0) el->player->setRate(speed);
            });
        }
        // The out point is the player's end time, so its end observer covers it.
    }
    const Cue& c = clip->cue;
    // Stills have no player to report an end, so the out point serves as a duration: 8 ends the
    // clip 8 seconds after its start. A timer left from an earlier start is cancelled first, or it
    // would end the clip too soon.
    if ((c.kind == CueKind::image || c.kind == CueKind::text || c.kind == CueKind::generator) && c.outPoint > 0 &&
        !repeats(c.endAction)) {
        if (clip->imageTimer) s_.scheduler->cancel(*clip->imageTimer);
        clip->imageTimer = s_.scheduler->after(c.outPoint, [this, alive, weakClip] {
            if (!alive.lock()) return;
            if (ClipPtr cl = weakClip.lock()) clipReachedEnd(cl);
        });
    }
}

// Ends are ignored for a clip that is off air or fading out for removal, and for an element
// already finished. elementEnd then picks the step from the end action, from whether the clip is a
// composition, and from what the player is doing and can do.
void PlaybackEngine::elementReachedEnd(const ClipPtr& clip, ClipElement* element) {
    if (!onAir(clip.get()) || clip->removeWhenFadedOut || element->finished) return;
    const Cue* ec = clip->elementCue(*element);
    if (!ec) return;
    MediaPlayer* p = element->player.get();
    const ElementEnd step = elementEnd(ec->endAction, clip->cue.kind == CueKind::composition, p != nullptr,
                                       p && p->rate() < 0, p && p->canPlayReverse());
    switch (step) {
    case ElementEnd::ignore: return;
    // No finished flag is set here or for a replay, so the next end is handled again.
    case ElementEnd::playBackwards: p->setRate(-clampedSpeed(ec->speed)); return;
    case ElementEnd::replayFromIn:
        if (p) {
            p->seek(ec->inPoint);
            p->play();
        }
        return;
    case ElementEnd::hide:
    case ElementEnd::hold:
        if (p) p->pause();
        if (step == ElementEnd::hide) {
            element->hidden = true;
            renderAll();
        }
        element->finished = true;
        // The clip counts as finished only once finishedByElements agrees, and its flag keeps the
        // cue from being reported twice.
        if (!clip->finished && finishedByElements(*clip)) {
            clip->finished = true;
            changed();
            if (onCueFinished) onCueFinished(Cue(clip->cue));
        }
        return;
    case ElementEnd::clipEnds:
        element->finished = true;
        clipReachedEnd(clip);
        return;
    }
}

// A cue that goes on leaves here untouched and unfinished. Otherwise the players pause and the
// clip stays, fades out or is removed at once. The cue is copied first, so the report at the end
// does not depend on what became of the clip.
void PlaybackEngine::clipReachedEnd(const ClipPtr& clip) {
    if (!onAir(clip.get()) || clip->removeWhenFadedOut || clip->finished) return;
    const ClipEnd end = clipEnd(clip->cue);
    if (end.kind == ClipEnd::Kind::goesOn) return;
    const Cue finishedCue = clip->cue;
    for (const auto& e : clip->elements)
        if (e->player) e->player->pause();
    clip->finished = true;
    if (end.kind == ClipEnd::Kind::clears) {
        if (end.seconds > 0) {
            // Starts from the present opacity, so a clip caught at 0.4 while fading in goes from
            // 0.4 to 0 without a jump.
            clip->fade = FadeRamp{clip->opacity, 0, s_.clock->now(), end.seconds};
            clip->removeWhenFadedOut = true;
        } else {
            remove(clip);
        }
    }
    changed();
    if (onCueFinished) onCueFinished(finishedCue);
}

// Returns false when the page stays as it is. On page 5 of 5 a step of 1 asks for 6 and fails, as
// does a step of -1 on page 1. An unknown page count is taken as 0 and refuses every target.
bool PlaybackEngine::turnPage(int step) {
    ClipPtr clip = newestClip();
    if (!clip || !clip->documentPath || clip->elements.empty()) return false;
    const QString path = *clip->documentPath;
    const int target = clip->page + step;
    // Page counts are cached after the first read, which the clip's making did;
    // the main thread never counts them itself.
    if (target < 1 || target > DocumentPages::knownPageCount(path).value_or(0)) return false;
    // A page that could not be drawn is not tried again: the turn fails, so a
    // GO goes on to the standby cue instead of being eaten by it.
    if (clip->unreadablePages.count(target)) return false;
    // With the image at hand, the page number moves only after the image has proved good, so
    // nothing has to be set back.
    if (DocumentPages::isCached(path, target, kRasterPixels)) {
        QImage image = DocumentPages::image(path, target, kRasterPixels);
        if (image.isNull()) {
            pageUnreadable(*clip, target);
            return false;
        }
        clip->page = target;
        changed();
        showPage(*clip, target, step, std::move(image));
        return true;
    }
    // Not prefetched: rendered on the worker. The page counts as turned at
    // once, so that quick turns add up; the last one shows.
    clip->page = target;
    changed();
    auto image = std::make_shared<QImage>();
    // cancelPending supersedes this generation, which is how the callback learns of a cancel.
    const uint64_t generation = pageReads_.generation();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<PlaybackClip> weakClip = clip;
    // The worker function touches nothing but the shared image; clip and engine are used only in
    // the second function.
    s_.loader->run([image, path, target] { *image = DocumentPages::image(path, target, kRasterPixels); },
                   [this, alive, weakClip, image, target, step, generation] {
                       if (!alive.lock()) return;
                       ClipPtr c = weakClip.lock();
                       // Two quick turns from page 3 count 4 and then 5. The result for 4 finds 5
                       // counted and is dropped.
                       if (!c || !onAir(c.get()) || c->page != target) return;
                       if (generation != pageReads_.generation()) {
                           // Cancelled: the page counted is the page shown.
                           c->page = c->shownPage;
                           changed();
                           return;
                       }
                       if (image->isNull()) {
                           // If 3 is shown and 5 turns out unreadable, the count returns to 3, not
                           // to the skipped 4.
                           c->page = c->shownPage;
                           changed();
                           pageUnreadable(*c, target);
                           return;
                       }
                       showPage(*c, target, step, std::move(*image));
                   });
    return true;
}

// Needs a clip with at least one element, which turnPage has checked, because the page is drawn in
// the first one.
void PlaybackEngine::showPage(PlaybackClip& clip, int page, int step, QImage image) {
    clip.elements.front()->image = std::move(image);
    clip.shownPage = page;
    // Prefetches in the direction of travel: arriving at 4 forwards fetches 5, backwards 3.
    if (clip.documentPath) DocumentPages::prefetch(*clip.documentPath, step < 0 ? page - 1 : page + 1);
    ++pageTick_;
    emit pageTickChanged();
    renderAll();
}

// The record is kept in the clip, and turnPage consults it before trying a page.
void PlaybackEngine::pageUnreadable(PlaybackClip& clip, int page) {
    clip.unreadablePages.insert(page);
    setLastError(playbackTexts::unreadablePage(page, QFileInfo(clip.documentPath.value_or(QString())).fileName()));
}

// Gives the page counted, which can run ahead of the picture during a read, and the page count, or
// 0 if that is unknown.
std::optional<std::pair<int, int>> PlaybackEngine::onAirPage() const {
    ClipPtr clip = newestClip();
    if (!clip || !clip->documentPath) return std::nullopt;
    return std::make_pair(clip->page, DocumentPages::knownPageCount(*clip->documentPath).value_or(0));
}

}  // namespace zevor
