// GOs take effect in the order given, whatever order the worker reads their
// media in: the end state is that of the GOs run one after the other.
#include "engine_support.h"

#include <functional>

using namespace zevor;
using namespace zevor::test;

namespace {

// Names no file, so its GO has nothing to read and could take effect at once; that makes it the
// quickest way to overtake a GO still waiting for its media. The cut avoids a fade that would keep
// old clips in the result.
Cue generator(const QString& number) {
    Cue c;
    c.number = number;
    c.kind = CueKind::generator;
    c.layer = CueLayer::main;
    c.transition = TransitionKind::cut;
    return c;
}

Cue blackout(const QString& number) {
    Cue c;
    c.number = number;
    c.kind = CueKind::blackout;
    c.transition = TransitionKind::cut;
    return c;
}

}  // namespace

// Reads stay queued until a test finishes them, so it decides when and in which order media
// arrive. TearDown drops the engine while the runner it uses still exists.
class EngineGoOrder : public EngineTest {
protected:
    void SetUp() override { rebuild(queued); }
    void TearDown() override { engine.reset(); }
    QueuedRunner queued;
};

// Each case gives its GOs and fades while reads are open, then finishes the reads. The clips left
// must be those of running the same commands one by one, with no GO left waiting.
TEST_F(EngineGoOrder, LaterGoWinsOverAnEarlierOneStillReading) {
    struct Case {
        const char* name;
        std::function<void()> run;
        // Expected numbers in drawing order, lowest first, so the order within the list matters
        // too.
        std::vector<QString> onAir;
    };
    const Case cases[] = {
        {"movie, then a generator that needs no read",
         [this] {
             engine->go(video("1"));
             engine->go(generator("2"));
             queued.finishAll();
         },
         {"2"}},
        {"two movies whose reads come back the other way round",
         [this] {
             engine->go(video("1"));
             engine->go(video("2"));
             // Finishes the job at index 1, the second movie, while the first is still open. Its
             // media are ready, but putting it on air now would let movie 1 replace it afterwards.
             queued.finish(1);
             EXPECT_TRUE(onAirNumbers().empty()) << "the second waits for the first";
             queued.finishAll();
         },
         {"2"}},
        {"movie, then a blackout",
         [this] {
             engine->go(video("1"));
             engine->go(blackout("2"));
             queued.finishAll();
             advance(0.1);
         },
         {}},
        {"movie, blackout, still: the blackout cancels nothing given after it",
         [this] {
             // The blackout has its place between the two GOs: it clears movie 1, which came
             // before, and must leave still 3 alone although that was also still reading when the
             // blackout was given.
             engine->go(video("1"));
             engine->go(blackout("2"));
             engine->go(still("3"));
             queued.finishAll();
         },
         {"3"}},
        {"the movie on its own layer on top still goes on air under the later cue",
         [this] {
             Cue top = video("1", CueLayer::overlay);
             // On top, the movie is not replaced by the generator and does not replace it, so both
             // stay: 2 on the main layer, drawn below 1 on the overlay.
             top.layerOnTop = true;
             engine->go(top);
             engine->go(generator("2"));
             queued.finishAll();
         },
         {"2", "1"}},
        {"stop all drops the GOs still reading; later ones play",
         [this] {
             engine->go(video("1"));
             engine->stopAll();
             engine->go(generator("2"));
             queued.finishAll();
         },
         {"2"}},
        {"a fade of its layer given while the movie reads fades the movie",
         [this] {
             engine->go(video("1"));
             // The movie is not on air yet, so a fade that looked only at running clips would miss
             // it and the movie would appear after being faded out. With a duration of 0 it is
             // gone without advancing the clock.
             engine->fadeOutLayer(CueLayer::main, 0);
             Cue top = text("2");  // on top, on the overlay layer: neither replaces nor is faded
             top.layerOnTop = true;
             engine->go(top);
             queued.finishAll();
         },
         {"2"}},
        {"a fade of the cue given while it reads",
         [this] {
             const Cue one = video("1");
             engine->go(one);
             // The same rule reached by cue id: the fade has to find a GO that has no clip yet.
             engine->fadeOutCue(one.id, 0);
             queued.finishAll();
         },
         {}},
        {"a fade of its screens given while the movie reads",
         [this] {
             Cue one = video("1");
             // The cue names screen A, the very screen faded below, so the fade covers it entirely
             // and nothing may remain.
             one.screenIDs = {A};
             engine->go(one);
             engine->fadeOut({A}, 0);
             queued.finishAll();
         },
         {}},
        {"a failing read reports and lets the next GO through",
         [this] {
             // A failed read must still give up its place in the queue, or the generator behind it
             // would wait for ever. The log keeps the failure even though lastError() is cleared
             // by the GO that succeeds.
             Cue gone = video("1");
             gone.filePath = dir.filePath(QStringLiteral("missing.mov"));
             engine->go(gone);
             engine->go(generator("2"));
             queued.finishAll();
             EXPECT_EQ(engine->lastError(), std::nullopt) << "the later GO clears what the earlier reported";
             EXPECT_EQ(logged(QStringLiteral("Errore")).size(), 1u);
         },
         {"2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild(queued);
        c.run();
        EXPECT_EQ(onAirNumbers(), c.onAir);
        // Dropped, faded and failed GOs must leave the queue too; a leftover entry would hold up
        // the GOs that follow.
        EXPECT_EQ(engine->queuedGoCount(), 0u);
        EXPECT_EQ(engine->loadingCount(), 0u);
        engine->stopAll();
    }
}

// The GO of the standby starts no read of its own but still takes a place in the order. The
// generator, ready at once, has to wait behind it and then replaces it.
TEST_F(EngineGoOrder, GoWaitingForThePreviewKeepsItsPlace) {
    // The standby cue's media are being read for the preview; the operator
    // fires it and, before the read is back, a generator.
    const Cue standby = still("1");
    engine->prepare(standby);
    engine->go(standby);
    engine->go(generator("2"));
    EXPECT_TRUE(onAirNumbers().empty());
    queued.finishAll();
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{"2"});
    EXPECT_EQ(engine->queuedGoCount(), 0u);
}

// With the reaction put at the end of the queue the order would be 1, 2, 3 and cue 3 would remain.
// Ending with 2 alone shows it was placed directly after 1.
TEST_F(EngineGoOrder, GoSetOffWhileAGoTakesEffectComesBeforeTheLaterOnes) {
    // Something reacting to a clip taking the air fires a GO at once (as a
    // controller may): it comes right after that clip, before GOs given later.
    const Cue one = video("1");
    const Cue reaction = generator("3");
    bool fired = false;
    QObject::connect(engine.get(), &PlaybackEngine::clipsChanged, [&] {
        if (fired || !onAir(one)) return;
        // Set before the GO, because that GO changes the clips as well and calls this handler
        // again; the other way round it would keep firing itself.
        fired = true;
        engine->go(reaction);
    });
    engine->go(one);
    engine->go(video("2"));
    queued.finishAll();
    EXPECT_TRUE(fired);
    EXPECT_EQ(onAirNumbers(), std::vector<QString>{"2"}) << "1, then 3 over it, then 2 over that";
    EXPECT_EQ(engine->queuedGoCount(), 0u);
}
