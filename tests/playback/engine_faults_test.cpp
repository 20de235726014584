// Taking picture off the air: stop all, fades of screens and targets,
// blackouts, deleted screens, and the deferred steps transitions leave.
#include "engine_support.h"

using namespace zevor;
using namespace zevor::test;

// With a 2 s fade through black the incoming clip waits for a deferred step at 1 s. Stopping at
// 0.5 s must cancel that step and also release the player it was holding, not just the clip on
// air.
TEST_F(EngineTest, StopAllInTheFirstHalfOfAFadeThroughBlackReleasesBothClips) {
    Cue out = video("1");
    engine->go(out);
    Cue in = video("2");
    engine->prepare(in);
    in.transition = TransitionKind::fadeThroughBlack;
    in.transitionDuration = 2;
    engine->go(in);
    EXPECT_EQ(backend.players().size(), 2u);
    EXPECT_EQ(engine->pendingCount(), 1u);
    advance(0.5);
    engine->stopAll();
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_EQ(engine->pendingCount(), 0u);
    EXPECT_TRUE(backend.players().empty()) << "neither player is left behind";
    // Runs well past the moment at which the second half was due.
    advance(3);
    EXPECT_TRUE(engine->clips().empty()) << "the cancelled second half never runs";
}

// The camera's second half is due 0.5 s after its GO, and the blackout cancels it at once. Its
// sound must be opened only when the clip really starts, or a microphone would stay open for a
// clip nobody sees.
TEST_F(EngineTest, CancelledSecondHalfReleasesTheIncomingLiveAudio) {
    Cue camera;
    camera.number = QStringLiteral("cam");
    camera.kind = CueKind::live;
    camera.liveSourceID = QStringLiteral("cam-1");
    camera.liveAudioSourceID = QStringLiteral("mic-1");
    camera.transition = TransitionKind::fadeThroughBlack;
    camera.transitionDuration = 1;
    engine->go(video("1"));
    engine->go(camera);
    // A blackout without targets cancels the deferred start.
    Cue black;
    black.kind = CueKind::blackout;
    black.transition = TransitionKind::cut;
    engine->go(black);
    advance(2);
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_TRUE(live.opened.empty()) << "the live sound of a clip that never went on air was never opened";
}

// The crossfade leaves a step that takes A away from the wide clip after 2 s. Deleting B in the
// meantime leaves A as its only screen, so that step must remove the clip instead of emptying its
// list.
TEST_F(EngineTest, ClipThatLosesItsLastScreenToADeferredStepLeavesTheAir) {
    Cue wide = video("wide");
    wide.screenIDs = {A, B};
    engine->go(wide);
    Cue next = video("next");
    next.screenIDs = {A};
    next.transition = TransitionKind::crossfade;
    next.transitionDuration = 2;
    engine->go(next);  // wide leaves A in 2 s
    engine->removeScreen(B);
    ASSERT_TRUE(onAir(wide));
    EXPECT_EQ(onAir(wide)->screens, std::vector<QUuid>{A});
    advance(2.1);
    EXPECT_FALSE(onAir(wide)) << "an empty screen list would mean every screen";
    EXPECT_TRUE(onAir(next));
}

// Four clips cover the ways to meet screen A: only there, only elsewhere, partly there, and with
// no list at all. Fading A ends the first, cuts the wide one down to B, and leaves the one without
// a list on air.
TEST_F(EngineTest, FadesOfScreensTargetsAndEverything) {
    struct Case {
        const char* what;
        std::function<void(PlaybackEngine&)> act;
        // In the order of the GOs, since the comparison is exact.
        std::vector<QString> leftAfter;  // numbers on air once the fades ended
        std::vector<QUuid> wideScreens;  // screens of the clip on A and B afterwards
    };
    const QUuid a = A, b = B;
    const Case cases[] = {
        {"fade out A", [a](PlaybackEngine& e) { e.fadeOut({a}, 1); }, {"onB", "wide", "all"}, {b}},
        {"fade out no screens", [](PlaybackEngine& e) { e.fadeOut({}, 1); }, {}, {}},
        {"fade out targets A", [a](PlaybackEngine& e) { e.setTargetScreens({a}); e.fadeOutTargets(1); },
         {"onB", "wide", "all"}, {b}},
        {"fade out without valid targets",
         [](PlaybackEngine& e) { e.setTargetScreens({QUuid::createUuid()}); e.fadeOutTargets(1); }, {}, {}},
        {"fade out A with NaN time", [a](PlaybackEngine& e) { e.fadeOut({a}, std::nan("")); },
         {"onB", "wide", "all"}, {b}},
    };
    for (const Case& c : cases) {
        // One engine serves every case, so clips and targets from the previous one are cleared
        // first.
        engine->stopAll();
        engine->setTargetScreens({});
        Cue onA = video("onA");
        onA.screenIDs = {A};
        // Layering on top lets the four clips stay on air together; otherwise a GO would replace
        // what plays on its screens.
        onA.layerOnTop = true;
        Cue onB = video("onB");
        onB.screenIDs = {B};
        onB.layerOnTop = true;
        Cue wide = video("wide");
        wide.screenIDs = {A, B};
        wide.layerOnTop = true;
        Cue all = video("all");
        all.layerOnTop = true;
        for (const Cue* q : {&onA, &onB, &wide, &all}) engine->go(*q);
        c.act(*engine);
        advance(1.1);
        EXPECT_EQ(onAirNumbers(), c.leftAfter) << c.what;
        // Where everything fades out the wide clip is gone, so its expected screens are left
        // unchecked.
        if (ClipPtr w = onAir(wide)) EXPECT_EQ(w->screens, c.wideScreens) << c.what;
    }
}

// A clip that also plays outside the targets cannot be dimmed without showing it there. The wide
// clip therefore keeps full opacity during the fade and simply loses A when the second is over,
// while the clip on A alone is at half after 0.5 s.
TEST_F(EngineTest, BlackoutFadesOnlyWhatPlaysWhollyOnItsTargets) {
    Cue onA = video("onA");
    onA.screenIDs = {A};
    onA.layerOnTop = true;
    Cue wide = video("wide");
    wide.screenIDs = {A, B};
    wide.layerOnTop = true;
    engine->go(onA);
    engine->go(wide);
    Cue black;
    black.kind = CueKind::blackout;
    black.screenIDs = {A};
    black.transition = TransitionKind::crossfade;
    black.transitionDuration = 1;
    engine->go(black);
    advance(0.5);
    EXPECT_EQ(onAirNumbers(), (std::vector<QString>{"onA", "wide"}));
    EXPECT_NEAR(onAir(onA)->opacity, 0.5, 0.05);
    EXPECT_DOUBLE_EQ(onAir(wide)->opacity, 1);
    advance(0.6);
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{"wide"});
    EXPECT_EQ(onAir(wide)->screens, std::vector<QUuid>{B});
}

// Deleting C ends a clip that had no other screen, shortens the list of one that had, and leaves
// an empty list empty, since that already stands for every screen.
TEST_F(EngineTest, RemoveScreenForgetsItEverywhere) {
    engine->setTargetScreens({A, B, A});
    Cue alone = video("alone");
    alone.screenIDs = {C};
    alone.layerOnTop = true;
    Cue both = video("both");
    both.screenIDs = {B, C};
    both.layerOnTop = true;
    Cue everywhere = video("everywhere");
    everywhere.layerOnTop = true;
    engine->setTargetScreens({});
    for (const Cue* q : {&alone, &both, &everywhere}) engine->go(*q);
    // A appears twice on purpose: the deletion must filter out C alone and not tidy up the
    // remaining entries.
    engine->setTargetScreens({A, C, A});
    // Kept to check that the deletion also causes a new render.
    const int renders = view.renders;
    engine->removeScreen(C);
    EXPECT_EQ(engine->targetScreens(), (std::vector<QUuid>{A, A})) << "only the deleted screen goes";
    EXPECT_EQ(onAirNumbers(), (std::vector<QString>{"both", "everywhere"}));
    EXPECT_EQ(onAir(both)->screens, std::vector<QUuid>{B});
    EXPECT_TRUE(onAir(everywhere)->screens.empty());
    EXPECT_GT(view.renders, renders);
}
