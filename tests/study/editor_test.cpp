// The study window's edits and the cards' figure lines, against the numbers
// the study is planned with, under an Italian and an English locale.
#include "study/StudyEditor.h"
#include "study/Texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zevor;
using namespace zevor::study;

namespace {

// Stands in for the show: the editor reads the study through one callback and stores a whole new
// one through the other, which counts the writes. Tests may also change `study` directly; the
// editor sees that at its next read and `writes` stays put. Both callbacks hold `this`, so a
// Fixture must not be copied or moved, and `editor` is declared last so that what it refers to
// outlives it.
struct Fixture {
    ProjectionStudy study;
    int writes = 0;
    StudyEditor editor{[this]() -> const ProjectionStudy& { return study; },
                       [this](const ProjectionStudy& s) {
                           study = s;
                           ++writes;
                       }};
    explicit Fixture(const char* locale = "it_IT") { editor.setLocale(QLocale(QString::fromLatin1(locale))); }
};

// The region is x, y, width and height as fractions of the canvas. The id stays as constructed,
// and tests bind projectors to outputs by it.
OutputConfig output(const char* name, NormRect region) {
    OutputConfig o{QString::fromUtf8(name)};
    o.region = region;
    return o;
}

// An output with an enabled pixel map is not something to project on, so the editor must not offer
// it a projector.
OutputConfig ledWall() {
    OutputConfig o{QStringLiteral("LED")};
    o.pixelMap.enabled = true;
    o.pixelMap.slices.push_back({});
    return o;
}

// Each TEST_P below runs once per locale, to show which texts follow the locale and which keep the
// Italian comma.
class Locales : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Study, Locales, ::testing::Values("it_IT", "en_US"));

// The QByteArray makes this a comparison of characters; two bare `const char*` would compare
// addresses.
bool italian(const char* locale) { return QByteArray(locale) == "it_IT"; }

}  // namespace

TEST_P(Locales, AdditionsNamesColoursAndPlacement) {
    Fixture f(GetParam());
    f.editor.addProjector();
    f.editor.addProjector();
    ASSERT_EQ(f.study.projectors.size(), 2u);
    EXPECT_EQ(f.writes, 2);
    const ProjectorSpec& first = f.study.projectors[0];
    EXPECT_EQ(first.name, "Proiettore 1");
    EXPECT_EQ(first.colorIndex, 0);
    EXPECT_FALSE(first.outputID);
    EXPECT_DOUBLE_EQ(first.x, 0);
    // The middle of the default wall: 10 m wide at 16:9 is 5.625 m high, and with its bottom at
    // 0.5 m the centre is 0.5 + 2.8125 = 3.3125.
    EXPECT_DOUBLE_EQ(first.y, 3.3125);
    // Throw ratio 1.5 times the 10 m wall. Without an output no margin is added, unlike the 15.3
    // of the placements further down.
    EXPECT_DOUBLE_EQ(first.z, 15);
    EXPECT_EQ(f.study.projectors[1].name, "Proiettore 2");
    EXPECT_EQ(f.study.projectors[1].colorIndex, 1);
    EXPECT_EQ(f.editor.selection(), f.study.projectors[1].id);

    // Names and colours follow the count, so they may repeat.
    f.editor.deleteProjector(first.id);
    f.editor.addProjector();
    ASSERT_EQ(f.study.projectors.size(), 2u);
    // One projector was left, so the new one is number 1 + 1 = 2 and takes colour index 1, the
    // same as the survivor.
    EXPECT_EQ(f.study.projectors[1].name, "Proiettore 2");
    EXPECT_EQ(f.study.projectors[1].colorIndex, 1);
    EXPECT_EQ(f.writes, 4);
}

TEST(StudyEditor, OneProjectorPerFreeOutputInFrontOfItsPortion) {
    Fixture f;
    const OutputConfig full = output("Tela", NormRect::full());
    const OutputConfig right = output("Destra", {0.5, 0, 0.5, 1});
    const OutputConfig taken = output("Presa", NormRect::full());
    f.editor.setOutputs({full, ledWall(), right, taken});
    ProjectorSpec bound;
    bound.outputID = taken.id;
    // Put straight into the study, so this one does not count as a write.
    f.study.projectors.push_back(bound);

    std::vector<QString> offered;
    for (const auto& o : f.editor.outputsWithoutProjector()) offered.push_back(o.name);
    // The LED wall and the output that already has a projector are left out; the rest keep the
    // order of the outputs.
    EXPECT_EQ(offered, (std::vector<QString>{"Tela", "Destra"}));

    f.editor.addForOutputs();
    ASSERT_EQ(f.study.projectors.size(), 3u);
    // One write for each projector added, not one for the whole batch.
    EXPECT_EQ(f.writes, 2);
    struct Want {
        QString name;
        QUuid output;
        double x, y, z;
        int colour;
    };
    // The right half's centre lies a quarter of 10 m from the middle, so x = 2.5. It is 5 m wide
    // but 5.625 m high, so its height decides: 5.625 × 16 / 9 = 10 m, the same image as the full
    // canvas needs. A 2% margin and throw ratio 1.5 give 10 × 1.02 × 1.5 = 15.3 for both. Colours
    // go on from the one projector already there.
    const Want want[] = {{"Tela", full.id, 0, 3.3125, 15.3, 1}, {"Destra", right.id, 2.5, 3.3125, 15.3, 2}};
    for (int i = 0; i < 2; ++i) {
        const ProjectorSpec& p = f.study.projectors[size_t(i) + 1];
        EXPECT_EQ(p.name, want[i].name);
        EXPECT_EQ(p.outputID, want[i].output);
        EXPECT_NEAR(p.x, want[i].x, 1e-9);
        EXPECT_NEAR(p.y, want[i].y, 1e-9);
        EXPECT_NEAR(p.z, want[i].z, 1e-9);
        EXPECT_EQ(p.colorIndex, want[i].colour);
    }
    // The last projector added ends up selected.
    EXPECT_EQ(f.editor.selection(), f.study.projectors[2].id);
    EXPECT_TRUE(f.editor.outputsWithoutProjector().empty());  // "Uno per ogni uscita" disabled

    Fixture none;
    none.editor.addForOutputs();
    EXPECT_EQ(none.writes, 0);
}

TEST(StudyEditor, DeletionClearsOnlyItsOwnSelection) {
    Fixture f;
    f.editor.addProjector();
    f.editor.addProjector();
    // Copied, not referenced: each deletion replaces the study these ids are read from.
    const QUuid a = f.study.projectors[0].id, b = f.study.projectors[1].id;
    f.editor.deleteProjector(a);  // b stays selected
    EXPECT_EQ(f.editor.selection(), b);
    EXPECT_TRUE(f.editor.selectionIsProjector());
    f.editor.deleteProjector(b);
    EXPECT_FALSE(f.editor.selection());
    EXPECT_TRUE(f.study.projectors.empty());
    // A selection naming no projector of the study stays but names nothing.
    f.editor.select(QUuid::createUuid());
    EXPECT_FALSE(f.editor.selectionIsProjector());
}

TEST(StudyEditor, AspectOfTheCanvas) {
    Fixture f;
    f.editor.setCanvas(1920, 1);  // a height of 1 or less is not divided by
    EXPECT_DOUBLE_EQ(f.editor.windowAspect(), 1920);
    f.editor.setCanvas(0, 1080);
    // A canvas without width would give 0; the aspect is kept at 0.01 or more, so that a height
    // can still be worked out from it.
    EXPECT_DOUBLE_EQ(f.editor.windowAspect(), 0.01);
    f.editor.setCanvas(1920, 1080);
    f.study.wallWidth = 12;
    // 12 × 1080 / 1920 = 6.75.
    EXPECT_EQ(f.editor.heightText(), QStringLiteral("6,75 m  (tela 1920×1080)"));
}

// Both placements aim the image at the bound output's portion: placeFront moves the lens to its
// centre, placeAtHeight keeps the lens height and makes up the difference with vertical shift.
TEST(StudyEditor, PlacementsBeforeTheBoundPortion) {
    Fixture f;
    const OutputConfig full = output("Tela", NormRect::full());
    const OutputConfig tall = output("Stretta", {0.45, 0.25, 0.1, 0.5});
    f.editor.setOutputs({full, tall});
    ProjectorSpec p;
    p.outputID = full.id;
    p.y = 6;
    p.shiftV = 0.4;
    p.shiftH = 0.2;
    p.lumens = 7000;
    f.study.projectors.push_back(p);

    ASSERT_TRUE(f.editor.placeFront(p.id));
    const ProjectorSpec& q = f.study.projectors[0];
    EXPECT_NEAR(q.x, 0, 1e-9);
    EXPECT_NEAR(q.y, 3.3125, 1e-9);
    EXPECT_NEAR(q.z, 15.3, 1e-9);
    // With the lens level with the centre no shift is needed, so the old shifts must go or the
    // image would land beside the portion. Lumens have no part in the placement and are kept.
    EXPECT_EQ(q.shiftV, 0);
    EXPECT_EQ(q.shiftH, 0);
    EXPECT_EQ(q.lumens, 7000);
    EXPECT_EQ(f.writes, 1);

    // Taller than wide at the projector's aspect: the height decides, w = 5.1.
    f.editor.setOutput(p.id, tall.id);
    f.editor.typeCardField(p.id, QStringLiteral("y"), QStringLiteral("6"));
    // Counted after the binding and the typed height, so that only the placement's own write is
    // measured.
    const int before = f.writes;
    ASSERT_TRUE(f.editor.placeAtHeight(p.id));
    EXPECT_EQ(f.writes, before + 1);
    // The portion is 1 m wide and 2.8125 m high. A 16:9 image of that height is 5 m wide, 5.1 with
    // the 2% margin. The centre is again at 3.3125.
    const double w = 5.1, cy = 0.5 + 0.25 * 5.625 + 0.5 * 5.625 / 2;
    EXPECT_NEAR(f.study.projectors[0].z, w * 1.5, 1e-9);
    EXPECT_EQ(f.study.projectors[0].y, 6);
    // Shift is measured in image heights: 5.1 × 9 / 16 = 2.86875 m, so (3.3125 − 6) / 2.86875 is
    // about −0.94, negative because the image lies below the lens.
    EXPECT_NEAR(f.study.projectors[0].shiftV, (cy - 6) / (w / (16.0 / 9.0)), 1e-9);

    // No bound output, or one that is gone: nothing to place before.
    f.editor.setOutputs({});
    // The projector still holds the output's id, but the id no longer finds an output. The refusal
    // writes nothing, as the count below shows.
    EXPECT_FALSE(f.editor.placeFront(p.id));
    EXPECT_FALSE(f.editor.boundOutput(f.study.projectors[0]));
    EXPECT_EQ(f.writes, before + 1);
}

TEST_P(Locales, GainChoicesKeepAnUnnamedGainShown) {
    Fixture f(GetParam());
    EXPECT_EQ(f.editor.gainChoices().size(), 4u);
    f.study.screenGain = 1.1;
    const auto choices = f.editor.gainChoices();
    ASSERT_EQ(choices.size(), 5u);
    // The extra entry's number follows the locale, while the named gain "Muro chiaro (0,7)" is
    // fixed text with its comma in both.
    EXPECT_EQ(choices[4].label, italian(GetParam()) ? "Guadagno 1,1" : "Guadagno 1.1");
    EXPECT_EQ(choices[4].value, 1.1);
    f.editor.setGain(0.7);
    EXPECT_EQ(f.study.screenGain, 0.7);
    // The unnamed entry lasts only while it is the current gain.
    EXPECT_EQ(f.editor.gainChoices().size(), 4u);
    EXPECT_EQ(f.editor.gainChoices()[3].label, "Muro chiaro (0,7)");
}

TEST_P(Locales, TypedFieldsAreClampedParsedInTheLocaleAndWrittenOnChangeOnly) {
    Fixture f(GetParam());
    f.editor.addProjector();
    const QUuid id = f.study.projectors[0].id;
    const bool it = italian(GetParam());
    const QString threeAndHalf = it ? QStringLiteral("3,5") : QStringLiteral("3.5");
    struct Case {
        QString key;
        QString text;
        double want;
    };
    // The cases run in turn on one projector. Out-of-range values are brought to the nearest bound
    // and still count as accepted: z to 0.3…300, x to −200. Lumens of 1e9 and a throw ratio of 0
    // are stored as typed, and spaces around a number are ignored.
    const Case cases[] = {
        {"z", "500", 300},  {"z", "0", 0.3},          {"x", "-999", -200},     {"y", threeAndHalf, 3.5},
        {"lumens", "1e9", 1e9}, {"throwRatio", "0", 0}, {"throwRatio", " 2 ", 2},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(f.editor.typeCardField(id, c.key, c.text)) << c.key.toStdString() << " " << c.text.toStdString();
        const ProjectorSpec& p = f.study.projectors[0];
        const double got = c.key == "z" ? p.z : c.key == "x" ? p.x : c.key == "y" ? p.y
                         : c.key == "lumens" ? p.lumens : p.throwRatio;
        EXPECT_EQ(got, c.want) << c.key.toStdString() << " " << c.text.toStdString();
    }

    // Nothing that is not a finite number reaches the study.
    const ProjectionStudy kept = f.study;
    // Snapshot and count are taken together, so the checks below prove both that the study is
    // equal and that no equal copy was written.
    const int writes = f.writes;
    for (const char* bad : {"abc", "", "1e400", "-1e400", "nan", "inf"}) {
        EXPECT_FALSE(f.editor.typeCardField(id, "lumens", QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(f.editor.typeStageField("wallWidth", QString::fromLatin1(bad))) << bad;
    }
    // An unknown key is refused even with a good number.
    EXPECT_FALSE(f.editor.typeStageField("nonsuch", "3"));
    // The same value again is no change: the show stays as it was.
    EXPECT_TRUE(f.editor.typeCardField(id, "y", threeAndHalf));
    EXPECT_EQ(f.study, kept);
    EXPECT_EQ(f.writes, writes);

    EXPECT_TRUE(f.editor.typeStageField("wallWidth", it ? "12,5" : "12.5"));
    EXPECT_EQ(f.study.wallWidth, 12.5);
    EXPECT_EQ(f.writes, writes + 1);
}

TEST(StudyEditor, SteppersNeverLeaveTheRange) {
    Fixture f;
    // Less than a full step below the upper bound, so the stepper must stop at 200 instead of
    // passing it.
    f.study.wallWidth = 199.8;
    EXPECT_TRUE(f.editor.stepStageField("wallWidth", +1));
    EXPECT_EQ(f.study.wallWidth, 200);
    EXPECT_TRUE(f.editor.stepStageField("wallWidth", +1));
    EXPECT_EQ(f.writes, 1);  // at the bound: no change, no write
    f.study.performerHeight = 0.52;
    f.editor.stepStageField("performerHeight", -1);
    EXPECT_EQ(f.study.performerHeight, 0.5);
    f.editor.addProjector();
    const QUuid id = f.study.projectors[0].id;
    // Typed with a comma because the Fixture's default locale is Italian; "0.4" would be the wrong
    // spelling here.
    f.editor.typeCardField(id, "z", "0,4");
    f.editor.stepCardField(id, "z", -1);
    EXPECT_EQ(f.study.projectors[0].z, 0.3);
    // False means the field has no stepper, unlike a step at the bound, which returns true without
    // a write.
    EXPECT_FALSE(f.editor.stepCardField(id, "lumens", +1));  // no stepper there
}

// Field texts must be readable by parseNumber in the same locale, so they follow it; metre texts
// always have a comma and two decimals.
TEST_P(Locales, NumberFieldsShowTheLocaleMetreTextsAComma) {
    const QLocale locale{QString::fromLatin1(GetParam())};
    const bool it = italian(GetParam());
    EXPECT_EQ(numberFieldText(3.3125, 2, locale), it ? "3,31" : "3.31");
    EXPECT_EQ(numberFieldText(15.0, 2, locale), "15");
    // No grouping mark, whichever locale is used.
    EXPECT_EQ(numberFieldText(12000.4, 0, locale), "12000");
    // Rounds to zero and must not show as "-0".
    EXPECT_EQ(numberFieldText(-0.001, 2, locale), "0");
    EXPECT_EQ(parseNumber(numberFieldText(1.25, 2, locale), locale), 1.25);
    // Changes the C library's decimal sign for the whole process, to show that metreText does not
    // depend on it. If the system lacks the locale, the call changes nothing and the checks run
    // with the old one.
    std::setlocale(LC_NUMERIC, it ? "it_IT.UTF-8" : "en_US.UTF-8");
    EXPECT_EQ(metreText(3.5), "3,50 m");
    // −0.125 is exact in binary, so this is a true tie and goes to the even digit: −0,12.
    // percentText and wholeText round ties away from zero instead.
    EXPECT_EQ(metreText(-0.125), "-0,12 m");  // as printf rounds an exact tie
    // Still exact in a double, whose steps are 0.125 at this size. The text has neither an
    // exponent nor grouping.
    EXPECT_EQ(metreText(1e15 + 0.5), "1000000000000000,50 m");
    // Put back because later tests share the process. The checks above are EXPECTs, so a failed
    // one still gets here.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(StudyEditor, FigureTexts) {
    struct Case {
        QString got;
        QString want;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Pixel size is 1000 mm over pixels per metre: 1000 / 125 = 8,0 with a decimal, but from 10 mm
    // up a whole number. Zero pixels give 1000000 mm, as if there were 0.001 per metre.
    // Percentages round ties away from zero, so 12.5 becomes 13, while resolutions drop the
    // fraction, so 1920.9 becomes 1920. 9223372036854775808 is 2^63, the first value too large for
    // a signed 64-bit integer.
    const Case cases[] = {
        {pixelSizeText(100), "10 mm"},
        {pixelSizeText(125), "8,0 mm"},
        {pixelSizeText(0), "1000000 mm"},
        {pixelSizeText(238), "4,2 mm"},
        {percentText(-0.125), "-13%"},
        {percentText(0.125), "13%"},
        {wholeText(2.5), "3"},
        {wholeText(-2.5), "-3"},
        {wholeText(1234567.0), "1234567"},
        // Beyond 64 bits or not finite: a dash, never an undefined conversion.
        {wholeText(1e300), "—"},
        {wholeText(9223372036854775808.0), "—"},
        {wholeText(std::nan("")), "—"},
        {wholeText(-inf), "—"},
        {percentText(1e300), "—"},
        {metreText(inf), "—"},
        {pixelSizeText(std::nan("")), "—"},
        {resolutionText(1920.9, 1080.2), "1920×1080"},
        {resolutionText(1e30, std::nan("")), "—×—"},
        {lumenPresetText(10000), "10000 lumen"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StudyEditor, MissingAndCoverageLines) {
    ProjectionStudy study;
    ProjectionStudy::Report r;
    r.target = WallRect{};
    r.missingLeft = 0.25;
    r.missingTop = 1.5;
    // Only the sides with a gap are named, left before top.
    EXPECT_EQ(missingText(r), "0,25 m a sinistra, 1,50 m sopra");

    struct Case {
        double left;
        bool covers;
        std::optional<double> used;
        FigureLine want;
    };
    using Tone = FigureLine::Tone;
    // A gap of 0.0099 m goes with a covered portion, one of 0.01 m is reported. The used share is
    // left out when it is unknown, and also when the portion is not covered, although the last
    // case has one.
    const Case cases[] = {
        {0.0099, true, 0.504, {"checkmark.circle", Tone::green, "Copre tutta la porzione di «Tela» · usa il 50% dei pixel"}},
        {0, true, 0.125, {"checkmark.circle", Tone::green, "Copre tutta la porzione di «Tela» · usa il 13% dei pixel"}},
        {0, true, std::nullopt, {"checkmark.circle", Tone::green, "Copre tutta la porzione di «Tela»"}},
        {0.01, false, 0.9, {"exclamationmark.triangle", Tone::orange, "Non copre la porzione: mancano 0,01 m a sinistra"}},
    };
    for (const auto& c : cases) {
        ProjectionStudy::Report rep;
        rep.target = WallRect{};
        rep.missingLeft = c.left;
        rep.covers = c.covers;
        rep.usedPixels = c.used;
        const auto lines = figureLines(study, rep, QStringLiteral("Tela"));
        // Coverage comes fourth and pushes the shadow line to fifth. This bare report has no
        // overlap line.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], c.want) << lines[3].text.toStdString();
    }
    ProjectionStudy::Report noTarget;
    EXPECT_EQ(figureLines(study, noTarget, {}).size(), 4u);  // no coverage line without an output
}

TEST_P(Locales, CardLinesOfAPlannedStudy) {
    Fixture f(GetParam());
    using Tone = FigureLine::Tone;
    ProjectorSpec a;  // 3 m high, 10 m out: image 6,67 × 3,75, lower edge 1,125
    a.name = "A";
    // The copy brings a's id along, so b and c each need a fresh one to count as projectors of
    // their own.
    ProjectorSpec b = a;
    b.id = QUuid::createUuid();
    b.name = "B";
    b.x = 5;
    b.y = 1.5;  // below the performer's head
    ProjectorSpec c = a;
    c.id = QUuid::createUuid();
    c.name = "C";
    c.x = 40;
    c.z = 1;  // in front of the performer
    f.study.projectors = {a, b, c};

    const auto la = f.editor.lines(a);
    // 10 / 1.5 = 6.67 m wide, 25 m² in all, so 10000 lumens give 400 lux, and 400 / π = 127 nit at
    // gain 1. 1920 / 6.67 = 288 pixels per metre. The ray from the lens at 3 m over a 1.8 m head,
    // 8 m away, meets the wall at 3 − 1.2 × 10 / 8 = 1.5 m, above the image's lower edge, so there
    // is a shadow. a reaches to 3.33 and b starts at 1.67, an overlap of 1.67 m.
    const std::vector<FigureLine> wantA{
        {"rectangle.dashed", Tone::none, "Immagine 6,67 m × 3,75 m"},
        {"sun.max", Tone::none, "400 lux · 127 nit — Buona anche con le luci di scena"},
        {"square.grid.3x3", Tone::none, "288 pixel al metro (1 pixel = 3,5 mm)"},
        {"person.fill", Tone::orange, "Un attore a 2,00 m dalla tela fa ombra fino a 1,50 m da terra"},
        {"square.on.square", Tone::none, "Si sovrappone a «B» per 1,67 m: usa l'edge blending"},
    };
    EXPECT_EQ(la, wantA);
    const auto lb = f.editor.lines(b);
    ASSERT_EQ(lb.size(), 5u);
    // b's lens at 1.5 m is lower than the head, so its rays past the head climb towards the wall
    // and no shadow height can be given.
    EXPECT_EQ(lb[3], (FigureLine{"person.fill", Tone::orange, texts::kShadowAll}));
    EXPECT_EQ(lb[4].text, "Si sovrappone a «A» per 1,67 m: usa l'edge blending");
    const auto lc = f.editor.lines(c);
    // c hangs 1 m from the wall and the performer stands at 2 m, behind the lens, so there is no
    // shadow. At x = 40 it meets neither a nor b, so the overlap line is missing too.
    ASSERT_EQ(lc.size(), 4u);
    EXPECT_EQ(lc[3], (FigureLine{"person", Tone::none, "Nessuna ombra dell'attore sull'immagine"}));

    // Placed before a full-canvas output it covers the portion.
    const OutputConfig full = output("Tela", NormRect::full());
    f.editor.setOutputs({full});
    f.editor.setOutput(a.id, full.id);
    f.editor.placeFront(a.id);
    const auto placed = f.editor.lines(f.study.projectors[0]);
    // The 2% margin on both sides of the image leaves 1 / 1.02² = 0.961 of the pixels on the
    // portion. Coverage is now at index 3, where the shadow line was before.
    EXPECT_EQ(placed[3].text, "Copre tutta la porzione di «Tela» · usa il 96% dei pixel");

    // A damaged or absurd study: dashes, no crash.
    f.editor.setLumens(a.id, 1e308);
    const int writes = f.writes;
    f.editor.setResolution(a.id, std::numeric_limits<double>::infinity(), 1080);
    EXPECT_EQ(f.writes, writes);  // never stored by an edit; a damaged file can hold it
    // Set directly in the study, since the editor has just refused the same value.
    f.study.projectors[0].pixelWidth = std::numeric_limits<double>::infinity();
    const auto absurd = f.editor.lines(f.study.projectors[0]);
    // 1e308 lumens over some 58 m² is finite but far beyond 64 bits, hence the dashes. Only the
    // start is compared; the verdict after it is left open.
    EXPECT_TRUE(absurd[1].text.startsWith("— lux · — nit — ")) << absurd[1].text.toStdString();
    EXPECT_TRUE(absurd[2].text.startsWith("— pixel al metro")) << absurd[2].text.toStdString();
}

TEST(StudyEditor, PresetsAndTextsVerbatim) {
    std::vector<QString> labels;
    // The three lists are joined in this order and compared as one, so a preset added, dropped or
    // moved fails the test. `study card … preset` picks a preset by its label, so rewording one
    // also breaks scripts.
    for (const auto* list : {&throwPresets(), &lumenPresets(), &resolutionPresets()})
        for (const auto& p : *list) labels.push_back(p.label);
    EXPECT_EQ(labels, (std::vector<QString>{
                          "Ottica ultracorta 0,4:1", "Ottica corta 0,8:1", "Standard 1,2:1", "Standard 1,6:1",
                          "Lunga 2,5:1", "Molto lunga 4:1", "5000 lumen", "8000 lumen", "10000 lumen",
                          "12000 lumen", "15000 lumen", "20000 lumen", "30000 lumen", "40000 lumen",
                          "Full HD 1920×1080", "WUXGA 1920×1200", "4K UHD 3840×2160"}));
    // Begins with the single character U+2026, not three dots. The escape takes exactly four hex
    // digits, so the "a" after it stays a letter.
    EXPECT_EQ(texts::kPlaceHeight, QString::fromUtf8("\u2026a questa altezza"));
    EXPECT_EQ(texts::kForEachOutputHelp,
              "Crea un proiettore per ogni uscita che non ne ha ancora uno, già messo davanti alla sua porzione di tela");
    EXPECT_EQ(texts::kPlaceHeightHelp,
              "Resta appeso all'altezza scelta e porta l'immagine sulla porzione con il lens shift verticale");
    // The pieces are joined without anything between them, so the space at the end of each piece
    // is part of the text.
    EXPECT_EQ(texts::kFooter,
              "Posizioni in metri: orizzontale dal centro della tela, altezza dell'obiettivo da terra, distanza dalla "
              "tela. I proiettori puntano dritti sulla tela; il trapezio di un proiettore inclinato si corregge con il "
              "mapping. Luminosità stimata con i lumen dichiarati: con le lampade usate e i filtri dei colori può "
              "essere più bassa.");
}
