// The end-of-media rules by end action, apart from any player.
#include "playback/ClipEnds.h"
#include "playback/FakeMediaPlayer.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor;

// Each row is one decision of elementEnd. The four flags say whether the element sits in a
// composition, has a player, is already playing backwards and can play in reverse.
TEST(ClipEnds, WhatAnElementReachingItsEndDoes) {
    using E = ElementEnd;
    struct Case {
        const char* name;
        EndAction action;
        bool composition, player, backwards, reverse;
        ElementEnd step;
    };
    // Clear and hold end the whole clip when the element stands alone, but inside a composition
    // they only hide or hold that element. Ping-pong without reverse play falls back to replaying
    // from the in point, and without a player it ends the clip.
    const Case cases[] = {
        {"ping-pong, reverse play", EndAction::pingPong, false, true, false, true, E::playBackwards},
        {"ping-pong, no reverse play", EndAction::pingPong, false, true, false, false, E::replayFromIn},
        {"ping-pong back at the start", EndAction::pingPong, false, true, true, true, E::ignore},
        {"ping-pong in a composition", EndAction::pingPong, true, true, false, true, E::playBackwards},
        {"ping-pong sequence (no player)", EndAction::pingPong, false, false, false, false, E::clipEnds},
        {"loop", EndAction::loop, false, true, false, false, E::replayFromIn},
        {"loop, composition sequence", EndAction::loop, true, false, false, false, E::replayFromIn},
        {"clear", EndAction::clear, false, true, false, false, E::clipEnds},
        {"hold", EndAction::holdLastFrame, false, true, false, false, E::clipEnds},
        {"clear in a composition", EndAction::clear, true, true, false, false, E::hide},
        {"hold in a composition", EndAction::holdLastFrame, true, true, false, false, E::hold},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(elementEnd(k.action, k.composition, k.player, k.backwards, k.reverse), k.step);
    }
}

TEST(ClipEnds, AClipFinishesByItsElementsAndByItsEndAction) {
    VirtualTime time;
    FakeMediaBackend backend{time, time};
    // Builds an element in a chosen end state directly, so no media has to be played to reach it.
    // Without a player it stands for a still.
    auto element = [&](bool player, bool looping, bool finished) {
        auto e = std::make_shared<ClipElement>(QUuid::createUuid());
        if (player) e->player = backend.createPlayer(true);
        e->looping = looping;
        e->finished = finished;
        return e;
    };
    Cue c;
    c.kind = CueKind::composition;
    struct Case {
        const char* name;
        std::vector<PlaybackClip::ElementPtr> elements;
        bool finished;
    };
    // A clip finishes by its elements only if it has at least one movie that does not loop and all
    // such movies are finished. Looping movies and stills neither finish it nor hold it back, so a
    // clip made only of those never finishes this way.
    const Case cases[] = {
        {"stills only: never by its elements", {element(false, false, false)}, false},
        {"every movie done", {element(true, false, true), element(true, false, true)}, true},
        {"one movie still playing", {element(true, false, true), element(true, false, false)}, false},
        {"a looping movie does not count", {element(true, false, true), element(true, true, false)}, true},
        {"only a looping movie", {element(true, true, false)}, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        PlaybackClip clip(c, k.elements);
        EXPECT_EQ(finishedByElements(clip), k.finished);
    }

    struct EndCase {
        EndAction action;
        double fade;
        ClipEnd::Kind kind;
        double seconds;
    };
    // The fade length counts only for clear: hold with a fade of 3 still gives 0 seconds. NaN and
    // negative lengths become 0, so a bad value clears at once instead of reaching the fade
    // arithmetic.
    const EndCase ends[] = {
        {EndAction::loop, 1, ClipEnd::Kind::goesOn, 0},     {EndAction::pingPong, 1, ClipEnd::Kind::goesOn, 0},
        {EndAction::clear, 1.5, ClipEnd::Kind::clears, 1.5}, {EndAction::clear, NAN, ClipEnd::Kind::clears, 0},
        {EndAction::clear, -2, ClipEnd::Kind::clears, 0},    {EndAction::holdLastFrame, 3, ClipEnd::Kind::holds, 0},
    };
    for (const auto& k : ends) {
        SCOPED_TRACE(int(k.action));
        Cue cue;
        cue.endAction = k.action;
        cue.endFadeDuration = k.fade;
        const ClipEnd end = clipEnd(cue);
        EXPECT_EQ(end.kind, k.kind);
        EXPECT_DOUBLE_EQ(end.seconds, k.seconds);
    }
}
