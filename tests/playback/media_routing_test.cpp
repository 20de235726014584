// Where sound goes and how loud: device resolution, the volume product, the
// mpv scale, and the eight-voice limit of sound effects.
#include "playback/AudioRouting.h"
#include "playback/FakeMediaPlayer.h"
#include "playback/SoundEffects.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zevor {
namespace {

// Checks the functions that pick a device and work out a volume, then the voices of
// SoundEffectPlayer. The routing functions take cues and plain values and return a result, with an
// empty device standing for the default output. The effect tests use a fake backend on virtual
// time, so players finish or fail only when the test moves things on. S makes an optional string
// from a literal, so tables can mix device names with nullopt.
std::optional<QString> S(const char* s) { return QString::fromUtf8(s); }

TEST(AudioRouting, DeviceResolution) {
    const std::set<QString> present{"hdmi", "usb"};
    struct Case {
        const char* name;
        std::optional<QString> cue, show;
        std::optional<QString> expected;
    } cases[] = {
        {"cue's own device", S("usb"), S("hdmi"), S("usb")},
        {"show's device when the cue has none", std::nullopt, S("hdmi"), S("hdmi")},
        {"unplugged cue device: default, not the show's", S("gone"), S("hdmi"), std::nullopt},
        {"unplugged show device: default", std::nullopt, S("gone"), std::nullopt},
        {"nothing chosen: default", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolvedDeviceUID(c.cue, c.show, present), c.expected) << c.name;

    // The device returns: the same cue resolves to it again.
    EXPECT_EQ(resolvedDeviceUID(S("gone"), S("hdmi"), {"hdmi", "gone"}), S("gone"));
}

TEST(AudioRouting, CompositionElementsFollowTheCompositionsDevice) {
    Cue comp;
    comp.kind = CueKind::composition;
    comp.audioDeviceUID = "usb";
    Cue plain, own;
    own.audioDeviceUID = "hdmi";
    const std::set<QString> present{"hdmi", "usb"};
    // The show's device is not among those present, so the answer also proves that the
    // composition's device is asked first.
    EXPECT_EQ(elementDeviceUID(plain, comp, S("show"), present), S("usb"));
    EXPECT_EQ(elementDeviceUID(own, comp, S("show"), present), S("hdmi"));
}

TEST(AudioRouting, VolumeProduct) {
    Cue comp;
    comp.kind = CueKind::composition;
    comp.volume = 0.5;
    Cue element;
    element.volume = 0.5;
    Cue ordinary;
    ordinary.volume = 0.8;

    // The element's 0.5 times the composition's 0.5 gives 0.25, with master and opacity both at 1.
    EXPECT_DOUBLE_EQ(elementVolume(element, comp, 1.0, 1.0), 0.25);
    EXPECT_DOUBLE_EQ(elementVolume(element, comp, 0.8, 0.5), 0.25 * 0.8 * 0.5);
    // An ordinary cue is passed as its own parent and its volume counts once: 0.8 × 0.5 = 0.4,
    // where counting it twice would give 0.32.
    EXPECT_DOUBLE_EQ(elementVolume(ordinary, ordinary, 1.0, 0.5), 0.4);  // fades with the picture
    EXPECT_DOUBLE_EQ(elementVolume(ordinary, ordinary, 7.0, 3.0), 0.8);  // master and opacity clamped

    comp.muted = true;  // a muted composition silences every element
    EXPECT_EQ(elementVolume(element, comp, 1.0, 1.0), 0.0);
    element.volume = 4.0;  // clamped, and NaN is silence
    EXPECT_DOUBLE_EQ(ownVolume(element), 1.0);
    element.volume = std::nan("");
    EXPECT_EQ(ownVolume(element), 0.0);

    Cue live;
    live.volume = 0.6;
    EXPECT_DOUBLE_EQ(alwaysOnVolume(live, 0.5), 0.3);
    // The effect's volume is cut to 1 before the master is applied; 2.0 × 0.5 uncut would give
    // 1.0.
    EXPECT_DOUBLE_EQ(effectVolume(2.0, 0.5), 0.5);
    // The limit lies between these two steps: a difference of 0.0004 is too small to count, 0.0006
    // is enough.
    EXPECT_FALSE(volumeChanged(0.5, 0.5004));
    EXPECT_TRUE(volumeChanged(0.5, 0.5006));
}

TEST(AudioRouting, MpvScaleIsCubicSoTheGainComesOutLinear) {
    EXPECT_EQ(mpvAudioDevice(std::nullopt), "auto");
    EXPECT_EQ(mpvAudioDevice(S("alsa_output.usb-1")), "pulse/alsa_output.usb-1");
    for (double g : {0.0, 0.001, 0.125, 0.25, 0.5, 1.0}) {
        const double v = mpvVolumeForGain(g);
        // mpv's gain is the cube of its volume over 100, so the way back is a cube root: a gain of
        // 0.125 has root 0.5 and needs volume 50. Passing the gain straight through as 12.5 would
        // play far too quietly.
        EXPECT_NEAR(std::pow(v / 100.0, 3.0), g, 1e-12) << g;
        EXPECT_NEAR(gainForMpvVolume(v), g, 1e-12) << g;
    }
    EXPECT_DOUBLE_EQ(mpvVolumeForGain(0.125), 50.0);
    EXPECT_DOUBLE_EQ(mpvVolumeForGain(3.0), 100.0);
}

TEST(SoundEffects, ANinthEffectEndsTheOldest) {
    VirtualTime t;
    FakeMediaBackend backend(t, t);
    SoundEffectPlayer effects(backend);
    int changes = 0;
    effects.setOnChange([&] { ++changes; });
    for (int i = 0; i < 9; ++i) effects.play(QString("/s/%1.wav").arg(i), 0.5, S("usb"));
    EXPECT_EQ(effects.voiceCount(), 8);
    EXPECT_EQ(backend.createdCount(), 9);
    EXPECT_EQ(backend.players().size(), 8u);  // the first one was destroyed
    // Voices are kept oldest first. The ninth play pushed out 0.wav, so 1.wav moves to the front.
    EXPECT_EQ(effects.voice(0)->path(), "/s/1.wav");
    // One notice for each play: the ninth both ends a voice and starts one, yet reports once.
    EXPECT_EQ(changes, 9);
    auto* last = backend.last();
    EXPECT_FALSE(last->video);
    EXPECT_EQ(last->audioDevice(), S("usb"));
    EXPECT_DOUBLE_EQ(last->volume(), 0.5);
    EXPECT_EQ(last->rate(), 1.0);
}

TEST(SoundEffects, FinishedAndUnplayableEffectsFreeTheirVoice) {
    VirtualTime t;
    FakeMediaBackend backend(t, t);
    SoundEffectPlayer effects(backend);
    backend.defaults.duration = 1.0;
    effects.play("/s/short.wav", 1, std::nullopt);
    // Set between the two plays, so the first player keeps its one second of sound and only the
    // second one fails.
    backend.defaults.failure = QString("impossibile riprodurre");
    effects.play("/s/broken.wav", 1, std::nullopt);
    // Delivers what is already queued, the failure included, without moving the clock; the short
    // effect is still playing and holds its voice.
    t.runPending();
    EXPECT_EQ(effects.voiceCount(), 1);  // the broken one is gone, silently
    // Goes past the one second of the short effect, so its end is reached and its player
    // destroyed.
    t.advance(1.5);
    EXPECT_EQ(effects.voiceCount(), 0);
    EXPECT_TRUE(backend.players().empty());
}

}  // namespace
}  // namespace zevor
