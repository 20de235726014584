/*
 * Ties a clip's elements to the parts of its cue and works out how long the clip plays. Elements
 * and cue parts are matched by id at each look-up, so a replaced cue is picked up without
 * relinking. The play length is built on the primary element, the first that has both a player and
 * a cue part.
 */
#include "playback/PlaybackClip.h"

#include "playback/ImageSequencePlayer.h"
#include "playback/MediaPlayer.h"

#include <algorithm>

namespace zevor {

PlaybackClip::PlaybackClip(Cue cue_, std::vector<ElementPtr> elements_)
    : cue(std::move(cue_)), elements(std::move(elements_)) {
    // Reads the member `cue`, since the parameter has already been moved from.
    if (cue.isDocument() && cue.filePath) documentPath = cue.filePath;
    page = cue.page;
    shownPage = std::max(1, cue.page);
}

ClipElement* PlaybackClip::element(const QUuid& elementID) const {
    for (const auto& e : elements)
        if (e->id == elementID) return e.get();
    return nullptr;
}

// Null when the cue, perhaps edited since, has no part with the element's id.
const Cue* PlaybackClip::elementCue(const ClipElement& e) const {
    for (const Cue& c : cue.parts())
        if (c.id == e.id) return &c;
    return nullptr;
}

std::optional<std::pair<ClipElement*, const Cue*>> PlaybackClip::primary() const {
    for (const auto& e : elements) {
        if (!e->player) continue;
        if (const Cue* c = elementCue(*e)) return std::make_pair(e.get(), c);
    }
    return std::nullopt;
}

std::optional<double> PlaybackClip::total() const {
    if (cue.kind == CueKind::sequence && !elements.empty() && elements.front()->sequence) {
        if (repeats(cue.endAction)) return std::nullopt;
        const auto& seq = *elements.front()->sequence;
        // 250 frames at 25 fps last 10 seconds; a rate of 0 leaves the length unknown instead of
        // dividing by it.
        return seq.fps() > 0 ? std::optional<double>(seq.frameCount() / seq.fps()) : std::nullopt;
    }
    if (auto p = primary()) {
        const Cue& c = *p->second;
        if (repeats(c.endAction) && cue.kind == CueKind::composition) return std::nullopt;
        std::optional<double> end;
        // An out point of 0 means play to the end, so the player's cached duration stands in,
        // which may itself still be unknown.
        if (c.outPoint > 0)
            end = c.outPoint;
        else
            end = p->first->cachedDuration;
        if (!end) {
            // The element cue's own length already counts from its in point.
            return c.playDuration();
        }
        // Out point 30 with in point 12 plays 18 seconds; an in point beyond the end gives 0, not
        // a negative length.
        return std::max(0.0, *end - c.inPoint);
    }
    if (cue.kind == CueKind::live) return std::nullopt;
    // With no primary element, the out point itself is the length and no in point is subtracted.
    if (cue.outPoint > 0) return cue.outPoint;
    return std::nullopt;
}

}  // namespace zevor
