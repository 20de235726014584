/*
 * Turns a cue's end action into a decision without touching any player: first for an element that
 * ran out, then for the clip as a whole.
 */
#include "playback/ClipEnds.h"

#include "playback/FadeRamp.h"

namespace zevor {

ElementEnd elementEnd(EndAction action, bool inComposition, bool hasPlayer, bool playingBackwards,
                      bool canPlayReverse) {
    // A ping-pong element without a player skips this branch; outside a composition it then gives
    // clipEnds.
    if (action == EndAction::pingPong && hasPlayer) {
        if (playingBackwards) return ElementEnd::ignore;
        return canPlayReverse ? ElementEnd::playBackwards : ElementEnd::replayFromIn;
    }
    if (!inComposition && action != EndAction::loop) return ElementEnd::clipEnds;
    if (repeats(action)) return ElementEnd::replayFromIn;
    return action == EndAction::clear ? ElementEnd::hide : ElementEnd::hold;
}

bool finishedByElements(const PlaybackClip& clip) {
    bool any = false;
    for (const auto& e : clip.elements) {
        if (!e->player || e->looping) continue;
        if (!e->finished) return false;
        // Stays false when no element counts, so an empty clip is not taken for finished.
        any = true;
    }
    return any;
}

ClipEnd clipEnd(const Cue& cue) {
    if (repeats(cue.endAction)) return {ClipEnd::Kind::goesOn, 0};
    if (cue.endAction == EndAction::clear) return {ClipEnd::Kind::clears, sanitizedDuration(cue.endFadeDuration)};
    return {ClipEnd::Kind::holds, 0};
}

}  // namespace zevor
