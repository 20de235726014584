// Sound of the clips on air: levels that follow opacity and masters, device
// routing with fallback, always-on live audio and sound effects.
#include "engine_support.h"

using namespace zevor;
using namespace zevor::test;

// The level is composition × element × master, kept within 0 to 1: 0.5 × 0.5 × 1 gives 0.25, while
// 3, 2 and 1.5 end at 1 and a master of -1 at 0. A mute on either cue gives 0 whatever the
// volumes.
TEST_F(EngineTest, ElementLevelsMultiplyCueCompositionMasterAndOpacity) {
    struct Case {
        const char* what;
        double compVolume;
        bool compMuted;
        double elementVolume;
        bool elementMuted;
        double master;
        double expected;
    };
    const Case cases[] = {
        {"halves multiply", 0.5, false, 0.5, false, 1, 0.25},
        {"muted composition silences", 1, true, 1, false, 1, 0},
        {"muted element", 1, false, 0.8, true, 1, 0},
        {"levels are clamped", 3, false, 2, false, 1.5, 1},
        {"negative master is silence", 1, false, 1, false, -1, 0},
        {"master scales", 1, false, 1, false, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        engine->stopAll();
        Cue element = video("e");
        element.volume = c.elementVolume;
        element.muted = c.elementMuted;
        Cue comp = text("comp");
        comp.kind = CueKind::composition;
        comp.volume = c.compVolume;
        comp.muted = c.compMuted;
        // The list holds a copy of the element, so its volume and mute have to be set before this
        // line.
        comp.elements = {element};
        engine->setMasterVolume(c.master);
        engine->go(comp);
        engine->tick();
        EXPECT_NEAR(backend.last()->volume(), c.expected, 1e-6) << c.what;
    }
}

TEST_F(EngineTest, SoundFadesWithThePictureDuringACrossfade) {
    engine->go(video("1"));
    // Taken before the second go, after which last() is the incoming player.
    FakeMediaPlayer* outgoing = backend.last();
    Cue b = video("2");
    b.transition = TransitionKind::crossfade;
    b.transitionDuration = 2;
    b.volume = 0.5;
    engine->go(b);
    FakeMediaPlayer* incoming = backend.last();
    time.advance(1);
    engine->tick();
    // Halfway through the 2 s fade both pictures are at half opacity: the outgoing sound is at 1 ×
    // 0.5 and the incoming one at 0.5 × 0.5 = 0.25.
    EXPECT_NEAR(outgoing->volume(), 0.5, 1e-3);
    EXPECT_NEAR(incoming->volume(), 0.25, 1e-3);
    // Steady levels are not written again at every tick.
    time.advance(2);
    // At 3 s the fade has been over for a second, so the level has settled before the writes are
    // counted.
    const int writes = incoming->callCount(QStringLiteral("setVolume"));
    time.advance(1);
    EXPECT_EQ(incoming->callCount(QStringLiteral("setVolume")), writes);
}

TEST_F(EngineTest, SoundGoesToThePresentDeviceOrTheDefault) {
    engine->setAudioDeviceUID(QStringLiteral("show-out"));
    Cue own = video("own");
    own.audioDeviceUID = QStringLiteral("usb");
    // Both clips go on top, so the second go leaves the first on air and both players can be
    // followed.
    own.layerOnTop = true;
    Cue plain = video("plain");
    plain.layerOnTop = true;
    engine->go(own);
    FakeMediaPlayer* ownPlayer = backend.last();
    engine->go(plain);
    FakeMediaPlayer* plainPlayer = backend.last();
    EXPECT_EQ(ownPlayer->audioDevice(), std::nullopt) << "nothing is present yet: default output";
    EXPECT_EQ(plainPlayer->audioDevice(), std::nullopt);

    // Playing clips move as soon as their device appears. The cue's own choice wins over the
    // show's, which serves cues without one.
    engine->setAvailableAudioUIDs({QStringLiteral("usb"), QStringLiteral("show-out")});
    EXPECT_EQ(ownPlayer->audioDevice(), QStringLiteral("usb"));
    EXPECT_EQ(plainPlayer->audioDevice(), QStringLiteral("show-out"));
    const int switches = ownPlayer->callCount(QStringLiteral("setAudioDevice"));
    engine->setAvailableAudioUIDs({QStringLiteral("usb"), QStringLiteral("show-out"), QStringLiteral("hdmi")});
    EXPECT_EQ(ownPlayer->callCount(QStringLiteral("setAudioDevice")), switches) << "unchanged: not set again";

    engine->setAvailableAudioUIDs({QStringLiteral("show-out")});  // the USB box was unplugged
    // A cue whose own device is lost goes to the default output, not to the show's device,
    // although that one is present.
    EXPECT_EQ(ownPlayer->audioDevice(), std::nullopt);
}

// Each sync compares the wanted sources with the open ones: an unchanged source stays open, a
// changed one is stopped and replaced, and one no longer wanted is stopped.
TEST_F(EngineTest, AlwaysOnLiveAudioFollowsTheCueList) {
    Cue mic;
    mic.kind = CueKind::live;
    mic.liveSourceID = QStringLiteral("cam");
    mic.liveAudioSourceID = QStringLiteral("mic-1");
    mic.audioAlwaysOn = true;
    mic.volume = 0.5;
    engine->setMasterVolume(0.8);
    engine->syncAlwaysOnAudio({mic});
    ASSERT_EQ(live.opened.size(), 1u);
    const auto first = live.opened[0];
    // The cue's 0.5 times the master's 0.8. The cue was never fired, so no clip opacity enters the
    // product.
    EXPECT_NEAR(first->level, 0.4, 1e-9) << "not faded with any clip";
    engine->syncAlwaysOnAudio({mic});
    EXPECT_EQ(live.opened.size(), 1u) << "kept while wanted";
    engine->setMasterVolume(0.8);  // every set re-applies the levels
    mic.liveAudioSourceID = QStringLiteral("call:2");
    engine->syncAlwaysOnAudio({mic});
    EXPECT_TRUE(first->stopped);
    ASSERT_EQ(live.opened.size(), 2u);
    EXPECT_EQ(live.opened[1]->source, QStringLiteral("slot 2"));
    mic.audioAlwaysOn = false;
    engine->syncAlwaysOnAudio({mic});
    EXPECT_TRUE(live.opened[1]->stopped);
    EXPECT_EQ(engine->alwaysOnCount(), 0u);

    // A capture device that cannot be opened is tried again at the next sync.
    live.missing = {QStringLiteral("mic-9")};
    mic.audioAlwaysOn = true;
    mic.liveAudioSourceID = QStringLiteral("mic-9");
    engine->syncAlwaysOnAudio({mic});
    // A failed open leaves no entry behind, which is why the next sync with the same cue list
    // tries again.
    EXPECT_EQ(engine->alwaysOnCount(), 0u);
    live.missing.clear();
    engine->syncAlwaysOnAudio({mic});
    EXPECT_EQ(engine->alwaysOnCount(), 1u);
}

// The always-on sources play on the show's device as it is now: a device
// chosen, plugged in or lost after they opened moves them at once.
TEST_F(EngineTest, AlwaysOnLiveAudioFollowsTheShowDevice) {
    Cue mic;
    mic.kind = CueKind::live;
    mic.liveSourceID = QStringLiteral("cam");
    mic.liveAudioSourceID = QStringLiteral("mic-1");
    mic.audioAlwaysOn = true;
    engine->syncAlwaysOnAudio({mic});
    ASSERT_EQ(live.opened.size(), 1u);
    const auto source = live.opened[0];
    EXPECT_EQ(source->device, std::nullopt);

    const QString desk = QStringLiteral("sink-desk");
    // Choosing a device and having it present are separate steps, and sound moves there only when
    // both hold. The choice is remembered while the device is away.
    engine->setAudioDeviceUID(desk);
    EXPECT_EQ(source->device, std::nullopt) << "not present: the default output";
    engine->setAvailableAudioUIDs({desk});
    EXPECT_EQ(source->device, desk) << "plugged in";
    engine->setAvailableAudioUIDs({});
    EXPECT_EQ(source->device, std::nullopt) << "lost";
    // The device is brought back first, so the default output expected below comes from undoing
    // the choice and not from the device's absence.
    engine->setAvailableAudioUIDs({desk});
    engine->setAudioDeviceUID(std::nullopt);
    EXPECT_EQ(source->device, std::nullopt) << "the show's choice undone";
}

TEST_F(EngineTest, AtMostEightSoundEffectsPlayAtOnce) {
    const QString sound = movie(QStringLiteral("ding.wav"));
    Cue board = text("board");
    engine->setMasterVolume(0.5);
    // No time passes between the nine requests, so none can end by itself and the count has to
    // stop at the limit. The level checked below is 0.8 × 0.5 = 0.4.
    for (int i = 0; i < 9; ++i) engine->playEffect(sound, 0.8, board);
    EXPECT_EQ(engine->effectCount(), 8);
    EXPECT_NEAR(backend.last()->volume(), 0.4, 1e-9);
}
