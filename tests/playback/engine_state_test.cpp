// Observed members, the look-ups other subsystems use, and the render triggers.
#include "engine_support.h"


using namespace zevor;
using namespace zevor::test;

TEST_F(EngineTest, SettersNotifyAndRenderOnlyOnRealChanges) {
    int outputs = 0, layout = 0, stack = 0;
    QObject::connect(engine.get(), &PlaybackEngine::outputsChanged, [&] { ++outputs; });
    QObject::connect(engine.get(), &PlaybackEngine::layoutChanged, [&] { ++layout; });
    QObject::connect(engine.get(), &PlaybackEngine::layersStackChanged, [&] { ++stack; });

    const std::vector<OutputConfig> before = engine->outputs();
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before.front().name, QStringLiteral("Uscita 1"));
    engine->setOutputs(before);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(view.renders, 0);
    // An empty list does not leave the engine without outputs: one default output takes its place.
    // Its name equals the earlier one but its id is new, so this counts as a change and adds one
    // signal and one render.
    engine->setOutputs({});
    ASSERT_EQ(engine->outputs().size(), 1u);
    EXPECT_EQ(engine->outputs().front().name, QStringLiteral("Uscita 1"));
    EXPECT_NE(engine->outputs().front().id, before.front().id) << "a fresh output";
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(view.renders, 1);

    engine->setLayout(engine->layout());
    EXPECT_EQ(layout, 0);
    EXPECT_EQ(view.renders, 1);

    // One signal for these two calls shows that the flag starts out false: the first call changes
    // nothing, the second turns it on.
    engine->setLayersStack(false);
    engine->setLayersStack(true);
    EXPECT_EQ(stack, 1);
    EXPECT_EQ(view.renders, 1) << "grid play changes no picture";

    // Every display switch renders on a change and only then.
    const int r = view.renders;
    // Of the nine calls below five change something: master video to 0.5, the test pattern, the
    // layer opacity, the reference outputs and the target screens. Setting master video to 1
    // repeats its starting value and the other three repeat the call before them, hence r + 5.
    engine->setMasterVideo(1);
    engine->setMasterVideo(0.5);
    engine->setShowTestPattern(true);
    engine->setShowTestPattern(true);
    engine->setLayerOpacity({{CueLayer::main, 0.5}});
    engine->setLayerOpacity({{CueLayer::main, 0.5}});
    engine->setReferenceOnOutputs({A});
    engine->setTargetScreens({B});
    engine->setTargetScreens({B});
    EXPECT_EQ(view.renders, r + 5);
}

TEST_F(EngineTest, TestSignalLogsEachChangeOnce) {
    TestSignal bars;
    bars.pattern = TestSignalPattern::bars;
    engine->setTestSignal(bars);
    engine->setTestSignal(bars);
    TestSignal gray;
    gray.pattern = TestSignalPattern::gray;
    engine->setTestSignal(gray);
    engine->setTestSignal(std::nullopt);
    engine->setTestSignal(std::nullopt);
    EXPECT_EQ(logged(QStringLiteral("Test")),
              (std::vector<QString>{"Segnale di prova: Barre colore", "Segnale di prova: Grigio 50%",
                                    "Segnale di prova spento"}));
    EXPECT_EQ(view.renders, 3);
}

// A calibration run sets a picture per photo and may set the same one again:
// every assignment redraws, the signal only follows real changes.
TEST_F(EngineTest, EveryCalibrationPatternAssignmentRedraws) {
    int changed = 0;
    QObject::connect(engine.get(), &PlaybackEngine::calibrationPatternChanged, [&] { ++changed; });
    QImage picture(16, 9, QImage::Format_Grayscale8);
    picture.fill(255);
    const CalibrationPattern pattern{engine->outputs().front().id, picture};
    const struct {
        std::optional<CalibrationPattern> value;
        // Running total of signals after the step, not the signals of the step itself. Repeating
        // the pattern leaves it at 1 and clearing it moves it to 2; the last step reuses the
        // picture under another output id, which is a change too.
        int changes;
    } steps[] = {{pattern, 1}, {pattern, 1}, {std::nullopt, 2}, {std::nullopt, 2},
                 {CalibrationPattern{QUuid::createUuid(), picture}, 3}};
    int renders = view.renders;
    for (const auto& step : steps) {
        engine->setCalibrationPattern(step.value);
        EXPECT_EQ(view.renders, ++renders);
        EXPECT_EQ(changed, step.changes);
        EXPECT_EQ(engine->calibrationPattern(), step.value);
    }
}

TEST_F(EngineTest, LookUpsByScreenTargetAndSurface) {
    Cue everywhere = text("all");
    everywhere.layerOnTop = true;
    Cue onA = text("a");
    onA.screenIDs = {A};
    onA.layerOnTop = true;
    engine->go(everywhere);
    engine->go(onA);
    auto numbers = [](const std::vector<ClipPtr>& clips) {
        std::vector<QString> out;
        for (const auto& c : clips) out.push_back(c->cue.number);
        return out;
    };
    // Without a screen, only clips that name none are returned, so "a" is missing. For a screen,
    // the clips that name none come along with those that name it.
    EXPECT_EQ(numbers(engine->clipsOn(std::nullopt)), std::vector<QString>{"all"});
    EXPECT_EQ(numbers(engine->clipsOn(A)), (std::vector<QString>{"all", "a"}));
    EXPECT_EQ(numbers(engine->clipsOn(B)), std::vector<QString>{"all"});

    // Destinations: the cue's existing screens, else the valid targets.
    const QUuid deleted = QUuid::createUuid();
    Cue c = text("x");
    c.screenIDs = {deleted, B};
    EXPECT_EQ(engine->destinations(&c), std::vector<QUuid>{B});
    // With its only screen deleted the cue falls back to the engine's targets. None are set yet,
    // so the result is empty; after the next call the same cue goes to C and A, in the order given
    // there.
    c.screenIDs = {deleted};
    EXPECT_TRUE(engine->destinations(&c).empty());
    engine->setTargetScreens({deleted, C, A});
    EXPECT_EQ(engine->destinations(&c), (std::vector<QUuid>{C, A}));
    EXPECT_EQ(engine->destinations(nullptr), (std::vector<QUuid>{C, A}));

    OutputConfig first(QStringLiteral("Uscita 1")), second(QStringLiteral("Uscita 2"));
    MappingSurface surface;
    second.mapping.surfaces.push_back(surface);
    engine->setOutputs({first, second});
    EXPECT_EQ(engine->outputOwning(surface.id)->name, QStringLiteral("Uscita 2"));
    EXPECT_EQ(engine->outputOwning(QUuid::createUuid()), nullptr);
    EXPECT_EQ(engine->outputOwning(std::nullopt), nullptr);
    EXPECT_EQ(engine->output(second.id)->name, QStringLiteral("Uscita 2"));
    EXPECT_EQ(engine->output(QUuid()), nullptr);
}

TEST_F(EngineTest, LiveSourcesOnAirAndTheirAudio) {
    Cue cam;
    cam.number = QStringLiteral("cam");
    cam.kind = CueKind::live;
    cam.liveSourceID = QStringLiteral("cam-1");
    cam.liveAudioSourceID = QStringLiteral("call:2");
    cam.transition = TransitionKind::cut;
    Cue comp;
    comp.number = QStringLiteral("comp");
    comp.kind = CueKind::composition;
    comp.layerOnTop = true;
    Cue guest = cam;
    guest.id = QUuid::createUuid();
    guest.liveSourceID = QStringLiteral("call:5");
    guest.liveAudioSourceID = QStringLiteral("call:");  // not a slot: a capture device id
    comp.elements = {guest};
    engine->go(cam);
    engine->go(comp);
    // The live source inside the composition counts just like the one played directly.
    EXPECT_EQ(engine->liveSourcesOnAir(), (std::set<QString>{"cam-1", "call:5"}));
    ASSERT_EQ(live.opened.size(), 2u);
    // The fake records "slot N" for openCall and the plain id for openCapture, so these strings
    // show which way each audio id went: "call:2" became slot 2, while "call:" without a number
    // was opened as a capture device.
    EXPECT_EQ(live.opened[0]->source, QStringLiteral("slot 2"));
    EXPECT_EQ(live.opened[1]->source, QStringLiteral("call:"));
    // The shared record outlives the source it describes, so both flags can still be read after
    // stopAll has destroyed the source.
    const auto camAudio = live.opened[0];
    engine->stopAll();
    EXPECT_TRUE(camAudio->stopped) << "released with its clip";
    EXPECT_TRUE(camAudio->destroyed);
}

TEST_F(EngineTest, ClipLengthByKind) {
    struct Case {
        const char* what;
        std::function<Cue()> make;
        // Length in seconds, or nullopt when the clip has no end of its own, as for live, for text
        // without an out point and for a composition whose video loops.
        std::optional<double> total;
    };
    // In point 2 and out point 8 give 6 seconds. A loop with an out point still reports the 5
    // seconds of one pass, and a video without points reports the 10 seconds of its fake player.
    const Case cases[] = {
        {"video with out point", [this] { Cue c = video("v"); c.inPoint = 2; c.outPoint = 8; return c; }, 6.0},
        {"looping video with out point",
         [this] { Cue c = video("v"); c.endAction = EndAction::loop; c.outPoint = 5; return c; }, 5.0},
        {"video without points uses the player's duration", [this] { return video("v"); }, 10.0},
        {"composition whose video loops",
         [this] {
             Cue e = video("e");
             e.endAction = EndAction::loop;
             Cue c = text("c");
             c.kind = CueKind::composition;
             c.elements = {e};
             return c;
         },
         std::nullopt},
        {"live", [] { Cue c; c.kind = CueKind::live; c.liveSourceID = QStringLiteral("x"); return c; }, std::nullopt},
        {"text with out point", [this] { Cue c = text("t"); c.outPoint = 4; return c; }, 4.0},
        {"text without out point", [this] { return text("t"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        engine->stopAll();
        Cue cue = c.make();
        cue.transition = TransitionKind::cut;
        engine->go(cue);
        time.runPending();  // players learn their duration
        ASSERT_TRUE(onAir(cue)) << c.what;
        EXPECT_EQ(onAir(cue)->total(), c.total) << c.what;
    }
}

TEST_F(EngineTest, SyncLiveReplacesChangedCopiesOnly) {
    Cue a = video("a");
    Cue b = video("b", CueLayer::background);
    b.layerOnTop = true;
    engine->go(a);
    engine->go(b);
    Cue standby = text("s");
    engine->prepare(standby);
    const int renders = view.renders;
    engine->syncLive({a, b, standby});
    EXPECT_EQ(view.renders, renders) << "nothing changed, nothing rendered";

    FakeMediaPlayer* player = backend.players().front();
    const int created = backend.createdCount();
    a.volume = 0.25;
    a.layer = CueLayer::overlay;
    a.filePath = movie(QStringLiteral("new.mov"));  // takes effect the next time only
    standby.name = QStringLiteral("Titolo");
    // The list order differs from the first call on purpose of the check: each clip must find its
    // own cue by id. The prepared clip takes its new name in the same call as the clips on air.
    engine->syncLive({b, a, standby});
    EXPECT_EQ(onAir(a)->cue, a);
    EXPECT_EQ(engine->previewClip()->cue, standby);
    EXPECT_EQ(onAirNumbers(), (std::vector<QString>{"b", "a"})) << "re-sorted by layer";
    // Compared with the count taken before the edit, this shows that the new file path opened no
    // player: the clip goes on with the one it has.
    EXPECT_EQ(backend.createdCount(), created);
    engine->tick();
    EXPECT_NEAR(player->volume(), 0.25, 1e-6) << "the volume follows at the next tick";
}

TEST_F(EngineTest, ViewsLeaveTheRegistryWhenDestroyed) {
    auto extra = std::make_unique<CountingView>();
    engine->registerView(extra.get());
    // Registering the same view again adds no second entry: the count is 2 with the fixture's own
    // view, and renderAll draws the extra one once.
    engine->registerView(extra.get());
    EXPECT_EQ(engine->viewCount(), 2u);
    engine->renderAll();
    EXPECT_EQ(extra->renders, 1);
    // Destroying the view takes it off the registry without a call from the test; otherwise the
    // next renderAll would reach a dead object.
    extra.reset();
    EXPECT_EQ(engine->viewCount(), 1u);
    engine->renderAll();
    EXPECT_EQ(view.renders, 2);
}

TEST_F(EngineTest, FreezeHoldsPlayersAndStartingAClipReleasesIt) {
    // Keeps the last modulation time it was given. It starts at 0, so a value still 0 after
    // applyModulations(5) means that the 5 did not get through.
    struct Modulated final : StageViewSink {
        void render() override {}
        void applyModulations(double now) override { last = now; }
        double last = 0;
    } mod;
    engine->registerView(&mod);
    Cue slow = video("slow");
    slow.speed = 0.5;
    engine->go(slow);
    FakeMediaPlayer* player = backend.last();
    EXPECT_DOUBLE_EQ(player->rate(), 0.5);
    engine->setFrozen(true);
    EXPECT_DOUBLE_EQ(player->rate(), 0);
    engine->applyModulations(5);
    EXPECT_DOUBLE_EQ(mod.last, 0) << "frozen: no modulation time";
    Cue other = text("t");
    other.layerOnTop = true;
    // Starting a clip ends the freeze. The cue is on top so that the slow clip stays on air, and
    // its player goes back to the cue's own rate of 0.5, not to 1.
    engine->go(other);
    EXPECT_FALSE(engine->frozen());
    EXPECT_DOUBLE_EQ(player->rate(), 0.5);
    engine->applyModulations(6);
    EXPECT_DOUBLE_EQ(mod.last, 6);
}

// What the shell reads follows the engine's change notification; a fade in
// progress is no change (it would wake the shell on every tick).
TEST_F(EngineTest, ChangeListenersHearWhatTheShellReadsButNotTheRamps) {
    int heard = 0;
    const int id = engine->addChangeListener([&] { ++heard; });
    Cue first = still("1");
    first.transition = TransitionKind::crossfade;
    first.transitionDuration = 1;
    engine->go(first);
    EXPECT_GT(heard, 0) << "a clip took the air";

    // The two advances cover 1.5 seconds, past the end of the one-second fade, so neither the ramp
    // nor its end may notify.
    heard = 0;
    advance(0.5);
    advance(1.0);
    EXPECT_EQ(heard, 0) << "the fade-in ramp alone";
    ASSERT_TRUE(engine->newestClipState());

    // Notifies at once, because a leaving clip no longer counts for newestClipState, and again
    // when it is removed. The first 0.5 seconds in between must stay silent.
    engine->fadeOutCue(first.id, 1);
    EXPECT_GT(heard, 0) << "leaving: no longer the newest clip";
    EXPECT_FALSE(engine->newestClipState());
    heard = 0;
    advance(0.5);
    EXPECT_EQ(heard, 0);
    advance(1.0);
    EXPECT_GT(heard, 0) << "gone at the end of its fade";

    struct Step {
        const char* name;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"freeze", [&] { engine->setFrozen(true); }},
        {"error", [&] { engine->setLastError(QStringLiteral("Cue 9 – file mancante")); }},
        {"master video", [&] { engine->setMasterVideo(0.5); }},
        {"preview", [&] { engine->prepare(still("2")); }},
        {"targets", [&] { engine->setTargetScreens({A}); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        heard = 0;
        step.run();
        EXPECT_GT(heard, 0);
    }

    engine->removeChangeListener(id);
    heard = 0;
    engine->go(still("3"));
    EXPECT_EQ(heard, 0);
}
