/*
 * Turns a cue into a clip that can go on air, either by taking over the clip prepared for the
 * preview or by building a new one. Building goes from loaded media through one element per part
 * of the cue to a shared PlaybackClip. A failure travels as text beside the result until makeClip
 * reports it or stores it in the clip. A composition survives the loss of some of its elements,
 * while another cue is given up at the first failed one. Video players leave here loaded, muted
 * and with their end behaviour set, but without a call to play.
 */
#include "playback/PlaybackEngineInternals.h"

#include "playback/ImageSequencePlayer.h"
#include "playback/MediaPlayer.h"
#include "playback/Texts.h"
#include "render/FrameClock.h"

#include <cmath>

namespace zevor {

// ---- making clips ----------------------------------------------------------------------

namespace {

// The element cues a clip of `cue` is made of.
std::vector<const Cue*> elementCuesOf(const Cue& cue) {
    std::vector<const Cue*> out;
    for (const Cue& e : cue.parts()) out.push_back(&e);
    return out;
}

}  // namespace

// Gives null unless both the id and the media key still match, and the caller then has to build a
// clip. On a match the clip takes over the current cue, so edits that leave the media key alone
// still reach the air.
ClipPtr PlaybackEngine::takePreparedClip(const Cue& cue) {
    if (!previewClip_ || previewClip_->cue.id != cue.id || previewClip_->cue.mediaKey() != cue.mediaKey())
        return nullptr;
    // This reference keeps the clip alive while the preview lets go of it below.
    ClipPtr clip = previewClip_;
    clip->cue = cue;
    setPreviewClip(nullptr);
    renderAll();
    return clip;
}

// With reportErrors the text is shown at once, even when a composition still gave a clip. Without
// it, an error that comes with no clip is dropped. Passing null for media makes buildClip load it
// itself before returning.
ClipPtr PlaybackEngine::makeClip(const Cue& cue, bool reportErrors, const ClipMedia* media) {
    MadeClip made = buildClip(cue, media);
    if (reportErrors) {
        if (made.error) setLastError(*made.error);
    } else if (made.clip) {
        // A prepared clip keeps its failure for the moment it goes on air.
        made.clip->heldError = std::move(made.error);
    }
    return made.clip;
}

// A blackout or timeline gives neither clip nor error, so a null clip alone does not mean that
// something failed.
PlaybackEngine::MadeClip PlaybackEngine::buildClip(const Cue& cue, const ClipMedia* media) {
    MadeClip out;
    if (cue.kind == CueKind::blackout || cue.kind == CueKind::timeline) return out;
    // Declared at function level because media may point to it until the end.
    ClipMedia loaded;
    if (!media) {
        loaded = loadClipMedia(cue, *s_.scheduler, *s_.loader);
        media = &loaded;
    }
    const std::vector<const Cue*> elementCues = elementCuesOf(cue);
    if (cue.kind == CueKind::composition && elementCues.empty()) {
        out.error = playbackTexts::emptyComposition(cue.number);
        return out;
    }
    std::vector<PlaybackClip::ElementPtr> elements;
    std::vector<QString> errors;
    for (const Cue* ec : elementCues) {
        auto made = makeElement(*ec, media->find(ec->id));
        if (made.element)
            elements.push_back(std::move(made.element));
        else
            errors.push_back(made.error);
    }
    const bool composition = cue.kind == CueKind::composition;
    // A composition of three with one bad part becomes a clip of two elements plus an error text.
    // A video whose only element fails gives the error and no clip.
    if (elements.empty() || (!composition && !errors.empty())) {
        out.error = playbackTexts::cueError(cue.number, errors.empty() ? playbackTexts::noMedia : errors.front());
        return out;
    }
    if (composition && !errors.empty())
        out.error = playbackTexts::compositionElementError(cue.number, errors.front());
    out.clip = std::make_shared<PlaybackClip>(cue, std::move(elements));
    // A stored page outside the document is pulled into range: with 5 pages, 9 becomes 5 and 0
    // becomes 1.
    if (out.clip->documentPath)
        if (const ElementMedia* m = media->find(cue.id); m && m->pageCount > 0)
            out.clip->shownPage = std::clamp(cue.page, 1, m->pageCount);
    return out;
}

// No range means that the caller loops the whole file. In 2, no out point and a duration of 10
// give 2 to 10. In 0 without an out point gives none, and so does in 5 with out 3, because the end
// must lie after the start.
std::optional<MediaTimeRange> loopRangeFor(const Cue& cue) {
    const double start = std::max(0.0, std::isfinite(cue.inPoint) ? cue.inPoint : 0.0);
    std::optional<double> end;
    if (cue.outPoint > 0)
        end = cue.outPoint;
    else
        end = cue.mediaDuration;
    if (!end || !std::isfinite(*end)) return std::nullopt;
    if (!((cue.outPoint > 0 || start > 0) && *end > start)) return std::nullopt;
    return MediaTimeRange{start, *end};
}

PlaybackEngine::ElementResult PlaybackEngine::makeElement(const Cue& c, const ElementMedia* media) {
    auto fail = [](QString text) { return ElementResult{nullptr, std::move(text)}; };
    auto element = std::make_shared<ClipElement>(c.id);
    switch (c.kind) {
    case CueKind::video:
    case CueKind::image: {
        if (!media) return fail(playbackTexts::missingFile(c.displayName()));
        if (media->error) return fail(*media->error);
        if (c.kind == CueKind::image) {
            element->image = media->image;
            element->sequence = media->sequence;
            return {element, {}};
        }
        // Without a media service the element still counts as made, only without a player.
        // attachEndHandling and start test for the player and pass over such elements.
        if (s_.media) {
            std::shared_ptr<MediaPlayer> player = s_.media->createPlayer(true);
            player->setDefaultRate(clampedSpeed(c.speed));
            // Silent until start has routed the clip and applied its volumes.
            player->setVolume(0);
            if (c.endAction == EndAction::loop) {
                if (auto range = loopRangeFor(c))
                    player->setLoopRange(range);
                else
                    player->setLoopWhole(true);
                // Tells attachEndHandling to install no end observer for this element.
                element->looping = true;
            } else {
                player->setHoldLastFrame(true);
                if (c.outPoint > 0) player->setEndTime(c.outPoint);
            }
            // A new picture redraws the windows that show this player, and only those.
            player->frameSource().setOnFrame([src = &player->frameSource()] {
                render::FrameClock::shared().frameArrived(src);
            });
            player->load(*c.filePath);
            // After load: loading puts the position back to the start.
            if (c.endAction != EndAction::loop && c.inPoint > 0) player->seek(c.inPoint);
            element->player = std::move(player);
            element->cachedTime = c.inPoint;
            // The callback may come after the engine is gone, so it checks this token before it
            // touches the engine.
            std::weak_ptr<bool> alive = alive_;
            element->startObserving([this, alive] {
                if (alive.lock()) renderAll();
            });
        }
        return {element, {}};
    }
    case CueKind::live:
        // Only the choice of a source is checked here; start opens it.
        if (!c.liveSourceID) return fail(playbackTexts::noLiveSource);
        return {element, {}};
    case CueKind::text:
    case CueKind::generator:
    case CueKind::board:
        return {element, {}};
    case CueKind::composition:
    case CueKind::blackout:
    case CueKind::timeline:
        return fail(playbackTexts::notInComposition);
    case CueKind::sequence:
        if (!media || media->error)
            return fail(media && media->error ? *media->error : playbackTexts::missingFolder(c.displayName()));
        // A sequence can be loaded without a media error and still carry a failure of its own.
        if (media->sequence && !media->sequence->failure().isEmpty()) return fail(media->sequence->failure());
        element->sequence = media->sequence;
        return {element, {}};
    }
    // Reached only for a kind outside the listed values, since each case above returns.
    return fail(playbackTexts::noMedia);
}

}  // namespace zevor
