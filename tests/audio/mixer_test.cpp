// The mixer's channel list, strip texts and lit states, without widgets.
#include "audio/MixerLogic.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

// Checks the mixer's rules as plain functions on cues and clip states: which cues get a channel,
// what each strip says and offers, how levels are written and when a strip is lit. This helper
// builds the cues, all with the same name, and the tests then add only the file, source or
// elements that a rule depends on.
Cue cue(CueKind kind, const QString& number) {
    Cue c;
    c.kind = kind;
    c.number = number;
    c.name = QStringLiteral("Nome");
    return c;
}

TEST(Mixer, ChannelsForCuesThatCanSound) {
    Cue video = cue(CueKind::video, "1");  // an empty slot still gets one
    Cue image = cue(CueKind::image, "2");
    Cue live = cue(CueKind::live, "3");
    Cue board = cue(CueKind::board, "4");
    Cue silent = cue(CueKind::composition, "5");
    silent.elements = {cue(CueKind::image, "a"), cue(CueKind::image, "b")};
    Cue loud = silent;
    // The copy would otherwise carry the same id as the silent composition.
    loud.id = QUuid::createUuid();
    loud.number = "6";
    loud.elements.push_back(cue(CueKind::video, "c"));
    const auto channels = mixer::mixerCues({video, image, live, board, silent, loud, cue(CueKind::text, "7")});
    QStringList numbers;
    for (const auto& c : channels) numbers << c.number;
    // A composition counts by its elements: the one with only images is left out, and one video
    // inside is enough to bring it in. The cues keep their order.
    EXPECT_EQ(numbers, (QStringList{"1", "3", "4", "6"}));
    EXPECT_EQ(mixer::windowTitle(channels.size()), QStringLiteral("AUDIO MIXER · 4 canali"));

    struct Row {
        Cue cue;
        const char* subtitle;
        bool source, alwaysOn;
    };
    Cue withSource = live;
    withSource.liveAudioSourceID = QStringLiteral("scheda");
    Cue film = video;
    film.filePath = QStringLiteral("/film.mp4");
    // The source menu depends on the cue being live, while the always-on button also needs a
    // source to be chosen.
    for (const Row& r : {Row{video, "vuoto", false, false}, Row{film, "video", false, false},
                         Row{live, "senza audio", true, false}, Row{withSource, "live", true, true},
                         Row{board, "effetti", false, false}, Row{loud, "composizione", false, false}}) {
        const auto s = mixer::stripOf(r.cue);
        EXPECT_EQ(s.subtitle, QString::fromUtf8(r.subtitle));
        EXPECT_EQ(s.hasSource, r.source) << r.subtitle;
        EXPECT_EQ(s.hasAlwaysOn, r.alwaysOn) << r.subtitle;
    }
    const auto s = mixer::stripOf(film);
    EXPECT_EQ(s.title, QStringLiteral("1 Nome"));
    EXPECT_EQ(s.faderKey, "cue." + film.id.toString(QUuid::WithoutBraces).toUpper() + ".volume");
    EXPECT_EQ(s.muteKey, "cue." + film.id.toString(QUuid::WithoutBraces).toUpper() + ".mute");
}

TEST(Mixer, LevelAndPercentTexts) {
    struct Row {
        double v;
        const char* level;
    };
    // Zero, negative and NaN volumes all read as silence. 0.97 is about -0.26 dB, which rounds to
    // zero but keeps its minus sign, so it can be told from full level.
    for (const Row& r : {Row{0, "-∞"}, Row{-1, "-∞"}, Row{std::nan(""), "-∞"}, Row{1, "0 dB"}, Row{0.5, "-6 dB"},
                         Row{0.1, "-20 dB"}, Row{0.97, "-0 dB"}})
        EXPECT_EQ(mixer::levelText(r.v), QString::fromUtf8(r.level)) << r.v;
    EXPECT_EQ(mixer::percentText(1), QStringLiteral("100%"));
    EXPECT_EQ(mixer::percentText(0.5), QStringLiteral("50%"));
    // The fader gets what is left after 112 of fixed height: 336 gives 224. A height of 100 would
    // give -12, so the minimum of 80 applies.
    EXPECT_EQ(mixer::panelFaderHeight(360 - 24), 360 - 24 - 112);
    EXPECT_EQ(mixer::panelFaderHeight(100), 80);
}

TEST(Mixer, LitOnAirOrHeardAllTheTime) {
    Cue film = cue(CueKind::video, "1");
    Cue live = cue(CueKind::live, "2");
    live.liveAudioSourceID = QStringLiteral("scheda");
    ClipState onAir;
    onAir.cue = film;
    EXPECT_TRUE(mixer::isLit(film, {onAir}));
    EXPECT_FALSE(mixer::isLit(film, {}));  // in preview only: not on air
    // Something is on air, but it is the film: a strip looks for its own cue among the clips.
    EXPECT_FALSE(mixer::isLit(live, {onAir}));
    live.audioAlwaysOn = true;
    EXPECT_TRUE(mixer::isLit(live, {}));
    live.liveAudioSourceID.reset();
    // The always-on flag is still set, yet without a source there is nothing to hear, so the strip
    // goes dark.
    EXPECT_FALSE(mixer::isLit(live, {}));
    EXPECT_TRUE(mixer::masterLit({onAir}));
    EXPECT_FALSE(mixer::masterLit({}));
}

}  // namespace
}  // namespace zevor
