/*
 * Keeps the standby cue opened as previewClip_ and the cue after it as nextClip_, and carries
 * edited cues into clips already made. A clip fits a cue when id and mediaKey both match; other
 * changes just replace the clip's cue. While media are being read, previewLoading_ or nextLoading_
 * holds the latest values, and the clip is built from those when the read arrives. A queued GO may
 * depend on the preview read, so code that drops that read must hand the GO over.
 */
#include "playback/PlaybackEngineInternals.h"

#include "playback/MediaPlayer.h"
#include "playback/Texts.h"

namespace zevor {

// ---- preview and edits on air -----------------------------------------------------------

void PlaybackEngine::prepare(const std::optional<Cue>& cue) {
    if (!cue || cue->kind == CueKind::blackout || cue->kind == CueKind::timeline) {
        previewLoading_.reset();
        previewReads_.supersede();
        handOverWaitingGo();
        clearPreview();
        return;
    }
    if (previewClip_ && previewClip_->cue.id == cue->id && previewClip_->cue.mediaKey() == cue->mediaKey()) {
        if (previewClip_->cue == *cue) return;
        previewClip_->cue = *cue;
        changed();
        renderAll();
        return;
    }
    if (previewLoading_ && previewLoading_->id == cue->id && previewLoading_->mediaKey() == cue->mediaKey()) {
        previewLoading_ = *cue;  // the read in flight serves; take its latest values
        return;
    }
    clearPreview();
    previewReads_.supersede();
    previewLoading_.reset();
    handOverWaitingGo();
    if (nextClip_ && nextClip_->cue.id == cue->id && nextClip_->cue.mediaKey() == cue->mediaKey()) {
        // Opened while the standby was the cue before: no read, no opening.
        ClipPtr clip = std::exchange(nextClip_, nullptr);
        // The match covers id and media only, so the clip takes the cue's present values.
        clip->cue = *cue;
        setPreviewClip(std::move(clip));
        renderAll();
        return;
    }
    if (!needsMediaLoad(*cue)) {
        const ClipMedia none;
        if (ClipPtr clip = makeClip(*cue, false, &none)) {
            clip->opacity = 1;
            setPreviewClip(std::move(clip));
        }
        renderAll();
        return;
    }
    // Set before the read, because a loader may call back at once and the callback does nothing
    // while this is empty.
    previewLoading_ = *cue;
    loader_.read(
        *cue,
        [this](const ClipMedia& media) {
            if (!previewLoading_) return;
            const Cue latest = *previewLoading_;
            previewLoading_.reset();
            if (ClipPtr clip = makeClip(latest, false, &media)) {
                clip->opacity = 1;
                setPreviewClip(std::move(clip));
            }
            renderAll();
            // Called even when no clip was made: a GO left waiting would hold up every GO queued
            // behind it.
            previewArrivedForGo(media);
        },
        &previewReads_);
}

void PlaybackEngine::prepareNext(const std::optional<Cue>& cue) {
    // Only media that take a read and an opening gain by it; the preview
    // itself is never opened twice.
    const auto same = [&](const Cue& c) { return c.id == cue->id && c.mediaKey() == cue->mediaKey(); };
    // `same` dereferences the cue, so the null test has to come first.
    if (!cue || cue->kind == CueKind::blackout || cue->kind == CueKind::timeline || !needsMediaLoad(*cue) ||
        (previewClip_ && same(previewClip_->cue)) || (previewLoading_ && same(*previewLoading_))) {
        clearNext();
        return;
    }
    if (nextClip_ && same(nextClip_->cue)) {
        nextClip_->cue = *cue;
        return;
    }
    if (nextLoading_ && same(*nextLoading_)) {
        nextLoading_ = *cue;
        return;
    }
    clearNext();
    nextLoading_ = *cue;
    loader_.read(
        *cue,
        [this](const ClipMedia& media) {
            if (!nextLoading_) return;
            const Cue latest = *nextLoading_;
            nextLoading_.reset();
            // Without a clip nextClip_ stays empty, and prepare reads the media anew when this cue
            // becomes the standby.
            if (ClipPtr clip = makeClip(latest, false, &media)) {
                clip->opacity = 1;
                nextClip_ = std::move(clip);
            }
        },
        &nextReads_);
}

void PlaybackEngine::clearNext() {
    nextLoading_.reset();
    nextReads_.supersede();
    if (ClipPtr clip = std::exchange(nextClip_, nullptr)) release(*clip);
}

// The GO waiting for the preview read takes the prepared clip; when the
// preview could not be made it reports why, as a GO does.
void PlaybackEngine::previewArrivedForGo(const ClipMedia& media) {
    // At most one GO waits, as go() lets no second one into this state, so the loop ends at the
    // first found.
    for (auto& g : goQueue_) {
        if (g.state != QueuedGo::State::waitingForPreview) continue;
        if (ClipPtr clip = takePreparedClip(g.cue)) {
            // The error travels with the GO and is set when that GO takes effect, not when the
            // media arrive.
            g.error = std::move(clip->heldError);
            clip->heldError.reset();
            g.clip = std::move(clip);
        } else {
            MadeClip made = buildClip(g.cue, &media);
            g.clip = std::move(made.clip);
            g.error = std::move(made.error);
        }
        g.state = QueuedGo::State::ready;
        break;
    }
    applyReadyGos();
}

// The preview read a GO was waiting for is dropped (the standby moved on):
// the GO reads its media itself rather than being lost.
void PlaybackEngine::handOverWaitingGo() {
    for (auto& g : goQueue_) {
        if (g.state != QueuedGo::State::waitingForPreview) continue;
        // Marked before the read starts, since the read's callback sets the GO to ready and that
        // must not be overwritten.
        g.state = QueuedGo::State::reading;
        readForGo(g.id, g.cue);
    }
}

void PlaybackEngine::clearPreview() {
    if (!previewClip_) return;
    // This copy keeps the clip alive until the function ends. A read in flight is not dropped
    // here; prepare does that.
    ClipPtr clip = previewClip_;
    release(*clip);
    setPreviewClip(nullptr);
    renderAll();
}

void PlaybackEngine::syncLive(const std::vector<Cue>& cues) {
    bool layerChanged = false;
    bool replacedAny = false;
    auto sync = [&](PlaybackClip& clip) {
        for (const auto& c : cues) {
            if (c.id != clip.cue.id) continue;
            // An unchanged cue is skipped, so a call without edits neither reroutes audio nor
            // redraws.
            if (!(c == clip.cue)) {
                if (c.layer != clip.cue.layer) layerChanged = true;
                clip.cue = c;
                audio_.route(clip);
                replacedAny = true;
            }
            return;
        }
    };
    if (previewClip_) sync(*previewClip_);
    if (nextClip_) sync(*nextClip_);
    for (const auto& c : clips_) sync(*c);
    if (layerChanged) resortByLayer();
    if (replacedAny) {
        changed();
        renderAll();
    }
}

// Changes the clips on air only, and one cue may have several there; with none moved, nothing is
// sorted or redrawn.
void PlaybackEngine::setLayer(CueLayer layer, const QUuid& cueID) {
    bool moved = false;
    for (const auto& c : clips_) {
        if (c->cue.id == cueID && c->cue.layer != layer) {
            c->cue.layer = layer;
            moved = true;
        }
    }
    if (!moved) return;
    resortByLayer();
    changed();
    renderAll();
}

// The sort is stable, so clips of equal rank keep their order. Layer 1 ranks 2, a board on top in
// layer 1 ranks 3, and layer 2 ranks 4.
void PlaybackEngine::resortByLayer() {
    std::vector<ClipPtr> sorted = clips_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ClipPtr& a, const ClipPtr& b) { return drawRank(a->cue) < drawRank(b->cue); });
    setClips(std::move(sorted));
}

}  // namespace zevor
