// The rules of the inspector's embedded sections and pickers: payload
// fallbacks, picker entries, the frame rate, screens, times and the prize
// board's editor.
#include "programming/SectionRules.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::Inspector;

namespace {

// Checks the inspector's rules as plain functions: each test builds Cue, OutputConfig or BoardSpec
// values by hand, calls one rule and compares what it returns or writes back, with no widget
// involved. Picker rules return lists of choices holding a label and a value; labels() strips them
// to their texts so a whole picker is compared in order at once, while indexOf tells which entry a
// stored value selects. Setters change the value passed in, so later steps of a test build on what
// earlier ones left there.
template <typename T> QStringList labels(const std::vector<Choice<T>>& cs) {
    QStringList out;
    for (const auto& c : cs) out << c.label;
    return out;
}

// A repeatable source for the draw: next() returns successive multiples of one constant, wrapping
// modulo 2^64, so each run of the tests sees the same numbers.
class CountingRandom final : public SecureRandom {
public:
    uint64_t next() override { return n_++ * 0x9E3779B97F4A7C15ull; }

private:
    // Starting at 1 keeps the first number from being 0.
    uint64_t n_ = 1;
};

}  // namespace

TEST(SectionPayloads, ACueWithoutAPayloadShowsTheNewOne) {
    Cue text;
    text.kind = CueKind::text;
    const TextStyle t = textStyle(text);
    EXPECT_EQ(t.content, "Testo");
    EXPECT_EQ(t.fontName, "Helvetica Neue");
    EXPECT_EQ(t.size, 8);
    EXPECT_TRUE(t.bold);
    EXPECT_TRUE(t.shadow);
    EXPECT_FALSE(t.background);
    EXPECT_EQ(t.backgroundOpacity, 0.6);
    // The same text cue is asked for a generator: the fallback depends on the payload being
    // absent, not on the cue's kind.
    const GeneratorSpec g = generator(text);
    EXPECT_EQ(g.style, GeneratorStyle::solid);
    EXPECT_EQ(g.color1, "#FFFFFF");
    EXPECT_EQ(g.color2, "#000000");
    EXPECT_EQ(g.divisions, 16);
    // Once a payload is set, its own content is returned in place of "Testo".
    text.text = TextStyle{};
    text.text->content = "Ciao";
    EXPECT_EQ(textStyle(text).content, "Ciao");
}

TEST(SectionTexts, SizeIsItsWholePartAndTheFontsAreEleven) {
    // The fraction is cut off, not rounded: 7.9 gives 7, not 8.
    EXPECT_EQ(sizeText(7.9), "7%");
    EXPECT_EQ(sizeText(30), "30%");
    EXPECT_EQ(sizeText(2), "2%");
    EXPECT_EQ(fontNames().size(), 11);
    EXPECT_EQ(fontNames().front(), "Helvetica Neue");
    EXPECT_EQ(fontNames().back(), "Impact");
}

TEST(SequenceRate, IsHeldToItsRangeAndSetsTheFolderDuration) {
    struct Case {
        double typed;
        std::optional<double> stored;
    };
    // Finite rates are held between 1 and 120, so 0 and -3 both give 1 and 500 gives 120. NaN has
    // no nearest bound and gives no rate at all.
    for (const Case& c : std::vector<Case>{{0, 1}, {500, 120}, {25, 25}, {-3, 1}, {std::nan(""), std::nullopt}})
        EXPECT_EQ(frameRate(c.typed), c.stored) << c.typed;

    // Stands in for reading the folder: fifty pictures in the one known folder last 50 / fps
    // seconds, and any other folder has no duration.
    const auto fiftyPictures = [](const QString& folder, double fps) -> std::optional<double> {
        if (folder != "/show/seq") return std::nullopt;
        return 50 / fps;
    };
    Cue q;
    q.kind = CueKind::sequence;
    q.filePath = "/show/seq";
    ASSERT_TRUE(setFrameRate(q, 25, fiftyPictures));
    EXPECT_EQ(q.fps, 25);
    EXPECT_EQ(q.mediaDuration, 2.0);
    // A folder that is gone clears the duration.
    q.filePath = "/show/gone";
    // The 2.0 s from the previous step is still in the cue, so this shows that a stale duration is
    // removed, not just left unset. The rate is stored all the same, held to 120.
    ASSERT_TRUE(setFrameRate(q, 500, fiftyPictures));
    EXPECT_EQ(q.fps, 120);
    EXPECT_EQ(q.mediaDuration, std::nullopt);
    // Without a folder only the rate is stored.
    Cue bare;
    bare.kind = CueKind::sequence;
    bare.mediaDuration = 4;
    // No filePath is set, so the duration of 4 that was already there must survive the change of
    // rate.
    ASSERT_TRUE(setFrameRate(bare, 10, fiftyPictures));
    EXPECT_EQ(bare.mediaDuration, 4.0);
    // A refused rate returns false and leaves the earlier 10 in place.
    EXPECT_FALSE(setFrameRate(bare, std::nan(""), fiftyPictures));
    EXPECT_EQ(bare.fps, 10);
}

TEST(ScreensPicker, TicksKeepTheirOrderAndUntickingRemovesEveryCopy) {
    const QUuid one = QUuid::createUuid(), two = QUuid::createUuid();
    // "two" is ticked before "one", so the expected list shows the order of ticking.
    auto list = tickScreen({}, two, true);
    list = tickScreen(list, one, true);
    // Ticking a screen that is already in the list adds no second copy.
    list = tickScreen(list, one, true);
    EXPECT_EQ(list, (std::vector<QUuid>{two, one}));
    // Ticking never yields a repeated id, so the list with two copies is written by hand;
    // unticking must take out both.
    EXPECT_EQ(tickScreen({one, two, one}, one, false), std::vector<QUuid>{two});
    EXPECT_TRUE(tickScreen({two}, two, false).empty());
}

TEST(SurfacePicker, EntriesFollowTheOutputs) {
    OutputConfig a("Palco"), b("Ledwall");
    MappingSurface s1, s2;
    s1.name = "Sinistra";
    s2.name = "Destra";
    a.mapping.surfaces = {s1, s2};
    const QUuid gone = QUuid::createUuid();

    // No output at all and one output without surfaces give the same single entry.
    EXPECT_EQ(labels(surfaceChoices({}, std::nullopt)), QStringList{"Schermo intero"});
    EXPECT_EQ(labels(surfaceChoices({OutputConfig("Vuota")}, std::nullopt)), QStringList{"Schermo intero"});
    // With one output the surface names stand alone; the output's name is put in front only when
    // there are several.
    EXPECT_EQ(labels(surfaceChoices({a}, std::nullopt)), (QStringList{"Schermo intero", "Sinistra", "Destra"}));
    // With two outputs the full-screen entry says it covers them all, even though neither has a
    // surface.
    EXPECT_EQ(labels(surfaceChoices({b, OutputConfig("Altra")}, std::nullopt)),
              QStringList{"Schermo intero (tutte le uscite)"});
    // The second output has no surfaces and adds no entry, so the list is full screen at 0,
    // Sinistra at 1 and Destra at 2.
    const auto two = surfaceChoices({a, b}, s2.id);
    EXPECT_EQ(labels(two), (QStringList{"Schermo intero (tutte le uscite)", "Palco · Sinistra", "Palco · Destra"}));
    EXPECT_EQ(indexOf(two, std::optional<QUuid>(s2.id)), 2);
    // A deleted surface stays chosen and says so.
    const auto lost = surfaceChoices({a}, gone);
    // The notice is appended after the three regular entries, hence index 3.
    EXPECT_EQ(lost.back().label, "⚠︎ Superficie eliminata");
    EXPECT_EQ(indexOf(lost, std::optional<QUuid>(gone)), 3);
}

TEST(FollowPicker, TheCueItselfIsOfferedOnlyForAutoFollow) {
    Cue a, b;
    a.number = "1";
    a.name = "Apertura";
    b.number = "2";
    b.name = "Saluti";
    // With auto-continue the cue is left out of its own list; only auto-follow, set further down,
    // lets it name itself.
    a.continueMode = ContinueMode::autoContinue;
    EXPECT_EQ(labels(followChoices({a, b}, a)), (QStringList{"Cue successivo", "2 · Saluti"}));
    a.continueMode = ContinueMode::autoFollow;
    EXPECT_EQ(labels(followChoices({a, b}, a)), (QStringList{"Cue successivo", "1 · Apertura", "2 · Saluti"}));
    a.followCueID = QUuid::createUuid();
    const auto lost = followChoices({a, b}, a);
    // Here the notice comes right after "Cue successivo", not at the end as in the surface picker.
    EXPECT_EQ(lost[1].label, "Cue eliminato");
    EXPECT_EQ(indexOf(lost, a.followCueID), 1);
}

TEST(TimesSection, FieldsFollowTheKindAndTheEndAction) {
    struct Case {
        CueKind kind;
        EndAction end;
        QStringList want;
    };
    // The end action matters twice: clearing adds the final fade row to a video, and holding
    // changes what a duration of 0 promises for a text. An image and a generator share one
    // wording.
    const std::vector<Case> cases{
        {CueKind::video, EndAction::holdLastFrame, {"In (s)", "Out (s, 0 = fine)"}},
        {CueKind::video, EndAction::clear, {"In (s)", "Out (s, 0 = fine)", "Fade finale (s)"}},
        {CueKind::text, EndAction::holdLastFrame, {"Durata (s, 0 = finché non arriva un altro cue)"}},
        {CueKind::image, EndAction::loop, {"Durata (s, 0 = infinita)"}},
        {CueKind::generator, EndAction::holdLastFrame, {"Durata (s, 0 = infinita)"}},
    };
    for (const auto& c : cases) {
        Cue q;
        q.kind = c.kind;
        q.endAction = c.end;
        QStringList got;
        for (const auto& r : timeRows(q)) got << r.label;
        EXPECT_EQ(got, c.want) << label(c.kind).toStdString();
    }
    // Three different numbers, so a value written to the wrong field would show.
    Cue v;
    setTime(v, TimeField::inPoint, 2);
    setTime(v, TimeField::outPoint, 5);
    setTime(v, TimeField::endFade, 3);
    EXPECT_EQ(v.inPoint, 2);
    EXPECT_EQ(v.outPoint, 5);
    EXPECT_EQ(v.endFadeDuration, 3);
}

TEST(LivePickers, AStoredSourceThatIsGoneStaysChosenOnlyForVideo) {
    const std::vector<LiveSource> video{{"cam1", "Camera palco"}, {"ndi:regia", "Regia (NDI)"}};
    EXPECT_EQ(labels(liveVideoChoices({}, std::nullopt)), QStringList{"Nessuna"});
    // The stored id matches no connected source, so a notice entry is added to keep it selectable.
    EXPECT_EQ(labels(liveVideoChoices({}, QString("cam1"))), (QStringList{"Nessuna", "⚠︎ Non collegata"}));
    const auto plugged = liveVideoChoices(video, QString("cam1"));
    EXPECT_EQ(labels(plugged), (QStringList{"Nessuna", "Camera palco", "Regia (NDI)"}));
    EXPECT_EQ(indexOf(plugged, std::optional<QString>("cam1")), 1);
    // Only the second source is connected: "Nessuna" is 0, "Regia (NDI)" is 1 and the notice for
    // cam1 follows at 2.
    const auto unplugged = liveVideoChoices({video[1]}, QString("cam1"));
    EXPECT_EQ(indexOf(unplugged, std::optional<QString>("cam1")), 2);
    // "Nessuna" stands for no value, never an empty text.
    EXPECT_EQ(plugged[0].value, std::nullopt);

    // The audio list is built without the stored id, so a device that is gone has no entry and
    // indexOf answers -1.
    const auto audio = liveAudioChoices({{"hdmi", "Scheda HDMI"}});
    EXPECT_EQ(labels(audio), (QStringList{"Nessuno", "Scheda HDMI"}));
    EXPECT_EQ(indexOf(audio, std::optional<QString>("gone")), -1);
}

TEST(BoardPrizesEditor, LinesKeepTheirPrizeAndTheGameIsRepaired) {
    BoardSpec spec;
    spec.prizes.clear();
    // Each line is trimmed, and lines left empty are skipped, including the one holding only a
    // no-break space: five lines give three prizes.
    ASSERT_TRUE(BoardEdit::applyPrizes(spec, "1 €\n  10 €\t\n\n\u00a0\n100 €"));
    ASSERT_EQ(spec.prizes.size(), 3u);
    EXPECT_EQ(BoardEdit::prizesText(spec), "1 €\n10 €\n100 €");
    const QUuid first = spec.prizes[0].id, third = spec.prizes[2].id;
    spec.prizes[0].color = "#123456";
    // A game in progress that refers to prizes by id: two steps of history, and three boxes of
    // which the last is still empty.
    spec.history = {{first, 1}, {third, std::nullopt}};
    spec.boxes = {third, first, std::nullopt};
    spec.revealing = 2;
    // The same labels (blanks aside) write nothing.
    EXPECT_FALSE(BoardEdit::applyPrizes(spec, "1 €\n10 €\n 100 € \n"));
    // Renaming the first keeps its id and colour; the third is dropped with
    // its step, and the boxes no longer fit so the draw is undone.
    ASSERT_TRUE(BoardEdit::applyPrizes(spec, "uno\n10 €"));
    // Lines are matched to prizes by position: "uno" takes over the first prize with its id and
    // colour, and the third prize has no line left.
    ASSERT_EQ(spec.prizes.size(), 2u);
    EXPECT_EQ(spec.prizes[0].id, first);
    EXPECT_EQ(spec.prizes[0].color, QString("#123456"));
    EXPECT_EQ(spec.history, (std::vector<BoardStep>{{first, 1}}));
    EXPECT_TRUE(spec.boxes.empty());
    EXPECT_EQ(spec.revealing, std::nullopt);
    // Boxes that still fit stay as they are.
    spec.boxes = {spec.prizes[1].id, first};
    // Two boxes for two prizes, both holding ids that survive the renaming, so neither the boxes
    // nor the reveal is reset.
    spec.revealing = 1;
    ASSERT_TRUE(BoardEdit::applyPrizes(spec, "uno\ndieci"));
    EXPECT_EQ(spec.boxes.size(), 2u);
    EXPECT_EQ(spec.revealing, 1);
}

TEST(BoardPrizesEditor, ColourPresetsBoxesAndTheDraw) {
    BoardSpec spec;
    spec.prizes.resize(5);
    // An odd count shows where the middle goes: 5 / 2 = 2 blue, and the remaining three, middle
    // included, are red.
    BoardEdit::lowBlueHighRed(spec);
    QStringList colours;
    for (const auto& p : spec.prizes) colours << p.color.value_or("");
    EXPECT_EQ(colours, (QStringList{"#1D4ED8", "#1D4ED8", "#C81E1E", "#C81E1E", "#C81E1E"}));
    BoardEdit::plateColours(spec);
    for (const auto& p : spec.prizes) EXPECT_FALSE(p.color);

    // A partial assignment starts over; a prize moves to the box it is put in.
    const QUuid a = spec.prizes[0].id;
    // One box for five prizes does not fit, so setBox first lays out five empty ones. Boxes are
    // numbered from 1: box 2 is boxes[1].
    spec.boxes = {a};
    BoardEdit::setBox(spec, 2, a);
    ASSERT_EQ(spec.boxes.size(), 5u);
    EXPECT_EQ(spec.boxes[1], a);
    // A prize sits in one box at a time, so putting it in box 4 empties box 2.
    BoardEdit::setBox(spec, 4, a);
    EXPECT_EQ(spec.boxes[1], std::nullopt);
    EXPECT_EQ(spec.boxes[3], a);
    // Box 9 is outside 1 to 5, and the call changes nothing.
    BoardEdit::setBox(spec, 9, spec.prizes[1].id);
    EXPECT_EQ(spec.boxes[3], a);
    BoardEdit::setBox(spec, 4, std::nullopt);
    EXPECT_FALSE(spec.isAssigned());

    // Leftovers of an earlier game: the draw must clear the steps and the highlight and hide the
    // offer, but keep the offer's text.
    spec.history = {{a, 1}};
    spec.highlighted = a;
    spec.offerState = BoardOfferState::pending;
    spec.offerText = "Offerta";
    CountingRandom random;
    BoardEdit::draw(spec, random);
    EXPECT_TRUE(spec.history.empty());
    EXPECT_EQ(spec.highlighted, std::nullopt);
    EXPECT_EQ(spec.offerState, BoardOfferState::hidden);
    EXPECT_EQ(spec.offerText, "Offerta");
    // Only full assignment is checked, not which prize landed where, so the test does not depend
    // on the order of the shuffle.
    EXPECT_TRUE(spec.isAssigned());
}
