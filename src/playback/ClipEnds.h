#pragma once
// What happens when media reach their end, by the cue's end action: the
// rules alone, which the engine carries out on the clip's players.

#include "model/Cue.h"
#include "playback/PlaybackClip.h"

namespace zevor {

// One element of a clip (a movie, an image sequence) reached its end.
enum class ElementEnd {
    ignore,        // ping-pong already playing back to its in point
    playBackwards, // ping-pong on a player that plays in reverse
    replayFromIn,  // ping-pong without reverse play, a loop: again from the in point
    hide,          // composition element that clears: off the picture, finished
    hold,          // composition element that holds its last picture, finished
    clipEnds,      // a single-element clip: the clip's own end
};
ElementEnd elementEnd(EndAction action, bool inComposition, bool hasPlayer, bool playingBackwards,
                      bool canPlayReverse);

// A clip finishes once every element with a player that does not loop has
// finished; a clip with no such element never finishes by its elements.
bool finishedByElements(const PlaybackClip& clip);

// The clip reached its end (its single element, or the out point of an
// image, text or generator): a repeating clip goes on, one that clears fades
// out over `seconds` (0: at once), any other holds its last picture.
struct ClipEnd {
    enum class Kind { goesOn, clears, holds };
    Kind kind = Kind::holds;
    double seconds = 0;
};
ClipEnd clipEnd(const Cue& cue);

}  // namespace zevor
