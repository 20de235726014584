/*
 * Pins down the table of video effects, the reading of stored effects and the scaling of their
 * parameters. The parameter rows returned by params(kind) drive the rest: they give a new effect
 * its values, repair the values read from JSON by position, and turn a stored value into the one
 * applied at a given intensity and width. Reading is lenient about the kind and single parameter
 * entries, but strict about other wrong types.
 */
#include "model/VideoEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

using namespace zevor;

namespace {

// The second argument is only the path label given to the decoder, so every case here reads as the
// first entry of an effects list.
VideoEffect readEffect(const Json& j) { return json::decode<VideoEffect>(j, "effects[0]"); }

Json effectJson(const char* kind, Json params) { return {{"kind", kind}, {"params", std::move(params)}}; }

}  // namespace

TEST(VideoEffectKinds, VocabularyTable) {
    // The rows must stand in the same order as kAllVideoEffectKinds, because the loop compares the
    // two by index. A new kind needs a row at the matching position.
    const double pi = std::numbers::pi;
    const struct {
        VideoEffectKind kind;
        const char* label;
        VideoEffectCategory category;
        size_t count;
    } rows[] = {
        {VideoEffectKind::color, "Luminosità e contrasto", VideoEffectCategory::color, 3},
        {VideoEffectKind::hue, "Tinta", VideoEffectCategory::color, 1},
        {VideoEffectKind::exposure, "Esposizione", VideoEffectCategory::color, 1},
        {VideoEffectKind::monochrome, "Monocromo / viraggio", VideoEffectCategory::color, 1},
        {VideoEffectKind::sepia, "Seppia", VideoEffectCategory::color, 1},
        {VideoEffectKind::invert, "Negativo", VideoEffectCategory::color, 0},
        {VideoEffectKind::posterize, "Posterizza", VideoEffectCategory::color, 1},
        {VideoEffectKind::blur, "Sfocatura", VideoEffectCategory::blur, 1},
        {VideoEffectKind::zoomBlur, "Sfocatura zoom", VideoEffectCategory::blur, 1},
        {VideoEffectKind::motionBlur, "Mosso", VideoEffectCategory::blur, 2},
        {VideoEffectKind::pixelate, "Pixel", VideoEffectCategory::stylize, 1},
        {VideoEffectKind::crystallize, "Cristalli", VideoEffectCategory::stylize, 1},
        {VideoEffectKind::dots, "Retino a punti", VideoEffectCategory::stylize, 2},
        {VideoEffectKind::lines, "Retino a linee", VideoEffectCategory::stylize, 2},
        {VideoEffectKind::edges, "Contorni", VideoEffectCategory::stylize, 1},
        {VideoEffectKind::bloom, "Bagliore", VideoEffectCategory::stylize, 2},
        {VideoEffectKind::vignette, "Vignettatura", VideoEffectCategory::stylize, 2},
        {VideoEffectKind::kaleidoscope, "Caleidoscopio", VideoEffectCategory::distort, 2},
        {VideoEffectKind::twirl, "Vortice", VideoEffectCategory::distort, 2},
    };
    // Stops the test on a size mismatch, since the loop would otherwise index past the end of the
    // shorter array.
    ASSERT_EQ(std::size(rows), std::size(kAllVideoEffectKinds));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(kAllVideoEffectKinds[i], r.kind);
        EXPECT_EQ(label(r.kind), QString::fromUtf8(r.label));
        EXPECT_EQ(category(r.kind), r.category) << r.label;
        EXPECT_EQ(params(r.kind).size(), r.count) << r.label;
        const bool centre = r.kind == VideoEffectKind::zoomBlur || r.kind == VideoEffectKind::kaleidoscope ||
                            r.kind == VideoEffectKind::twirl;
        EXPECT_EQ(needsCenter(r.kind), centre) << r.label;
        // A default outside its own range would make a new effect change when it is saved and read
        // back, because reading clamps to these limits.
        for (const auto& p : params(r.kind)) {
            EXPECT_LE(p.minimum, p.defaultValue) << r.label;
            EXPECT_GE(p.maximum, p.defaultValue) << r.label;
        }
    }
    // Spot checks of the parameter rows.
    const auto& mb = params(VideoEffectKind::motionBlur);
    EXPECT_EQ(mb[1].key, QStringLiteral("inputAngle"));
    EXPECT_EQ(mb[1].minimum, -pi);
    EXPECT_EQ(mb[1].maximum, pi);
    // Neutral is optional, and an absent one differs from a neutral of 0: an angle has no value
    // that means "no effect".
    EXPECT_FALSE(mb[1].neutral);
    EXPECT_EQ(mb[1].format, EffectParam::Format::angle);
    EXPECT_TRUE(mb[0].sized);
    EXPECT_EQ(params(VideoEffectKind::posterize)[0].neutral, 32);
    EXPECT_EQ(params(VideoEffectKind::twirl)[1].minimum, 0.05);
    EXPECT_EQ(params(VideoEffectKind::color)[0].label, QStringLiteral("Luminosità"));

    for (auto c : kAllVideoEffectCategories) EXPECT_EQ(videoEffectCategoryFromRaw(rawValue(c)), c);
    EXPECT_EQ(rawValue(VideoEffectCategory::stylize), QStringLiteral("Stile"));
    // Raw values are matched with exact case, so "stile" is not accepted for "Stile".
    EXPECT_FALSE(videoEffectCategoryFromRaw(QStringLiteral("stile")));
}

TEST(VideoEffectJson, NewEffectsTakeTheKindsDefaults) {
    EXPECT_EQ(VideoEffect(VideoEffectKind::color).params, (std::vector<double>{0.1, 1.3, 1.4}));
    EXPECT_TRUE(VideoEffect(VideoEffectKind::invert).params.empty());
    const VideoEffect twirl(VideoEffectKind::twirl);
    EXPECT_TRUE(twirl.enabled);
    EXPECT_EQ(twirl.color, QStringLiteral("#FFFFFF"));
    // Two effects of the same kind still get separate ids, so equality holds only for copies or
    // for an effect read back from its own JSON.
    EXPECT_NE(twirl.id, VideoEffect(VideoEffectKind::twirl).id);
    const Json j = twirl.toJson();
    EXPECT_EQ(j["params"], Json::parse("[3.0, 0.6]"));
    EXPECT_EQ(j["kind"], "twirl");
    EXPECT_EQ(j.size(), 5u);
    EXPECT_EQ(readEffect(j), twirl);
}

TEST(VideoEffectJson, ParamsAreRepairedForEveryKind) {
    // For every kind: values above and below the range are clamped, entries
    // that are not numbers and missing entries take the default, extra
    // entries are dropped.
    for (VideoEffectKind kind : kAllVideoEffectKinds) {
        const auto& ps = params(kind);
        const std::string name = rawValue(kind).toStdString();
        // The inputs are built from the kind's own rows, so a changed range or a new kind is
        // covered without editing this test. An offset of 1000 goes past the limits whatever their
        // values.
        Json high = Json::array(), low = Json::array(), junk = Json::array();
        for (const auto& p : ps) {
            high.push_back(p.maximum + 1000);
            low.push_back(p.minimum - 1000);
            junk.push_back("x");
        }
        // For a kind without parameters this is the only entry, and the result must still be
        // empty.
        high.push_back(1);  // beyond the kind's count
        const auto h = readEffect(effectJson(name.c_str(), high)).params;
        const auto l = readEffect(effectJson(name.c_str(), low)).params;
        const auto k = readEffect(effectJson(name.c_str(), junk)).params;
        const auto e = readEffect(effectJson(name.c_str(), Json::array())).params;
        // Leaving out the params key altogether has to give the same result as an empty array.
        const auto m = readEffect(Json{{"kind", name}}).params;
        // The sizes are asserted first because the loop below indexes these vectors by the kind's
        // parameter count.
        ASSERT_EQ(h.size(), ps.size()) << name;
        ASSERT_EQ(l.size(), ps.size()) << name;
        for (size_t i = 0; i < ps.size(); ++i) {
            EXPECT_EQ(h[i], ps[i].maximum) << name << i;
            EXPECT_EQ(l[i], ps[i].minimum) << name << i;
            EXPECT_EQ(k[i], ps[i].defaultValue) << name << i;
            EXPECT_EQ(e[i], ps[i].defaultValue) << name << i;
            EXPECT_EQ(m[i], ps[i].defaultValue) << name << i;
        }
    }
    // The same rules with literal numbers, for blur with range 0 to 60 and default 12: 120 becomes
    // 60, -3 becomes 0, and null counts as an entry that is not a number.
    const struct {
        Json params;
        std::vector<double> expected;
    } blur[] = {
        {Json::parse("[120]"), {60}},
        {Json::parse("[-3]"), {0}},
        {Json::array(), {12}},
        {Json::parse("[5, 7]"), {5}},
        {Json::parse("[null]"), {12}},
    };
    for (const auto& c : blur) EXPECT_EQ(readEffect(effectJson("blur", c.params)).params, c.expected) << c.params;
    // Only one bad entry falls back; the others are kept.
    EXPECT_EQ(readEffect(effectJson("color", Json::parse(R"([0.2, "x", 2])"))).params,
              (std::vector<double>{0.2, 1.3, 2}));
}

TEST(VideoEffectJson, UnknownKindBecomesColorAndMissingKeysDefault) {
    // An unknown name, a number and null are all treated alike. The fallback is settled before the
    // parameters are filled in, so the empty array receives the defaults of color.
    for (Json kind : {Json("glow"), Json(3), Json(nullptr)}) {
        const VideoEffect e = readEffect({{"kind", kind}, {"params", Json::array()}});
        EXPECT_EQ(e.kind, VideoEffectKind::color);
        EXPECT_EQ(e.params, (std::vector<double>{0.1, 1.3, 1.4}));
    }
    const VideoEffect a = readEffect(Json::object());
    const VideoEffect b = readEffect(Json::object());
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.color, QStringLiteral("#FFFFFF"));
    // A missing id is generated on each read, so reading the same JSON twice gives effects that
    // differ.
    EXPECT_NE(a.id, b.id);
    // Parameters that the kind does not have are dropped, not reported as an error.
    EXPECT_EQ(readEffect({{"kind", "invert"}, {"params", {1, 2}}}).params, std::vector<double>{});
    // Wrong types outside the kind and the entries are still errors.
    EXPECT_THROW(readEffect({{"enabled", "yes"}}), DecodeError);
    EXPECT_THROW(readEffect({{"params", 3}}), DecodeError);
    EXPECT_THROW(readEffect({{"id", "nope"}}), DecodeError);
}

// The result is neutral + (value - neutral) × intensity, and a sized parameter is then multiplied
// by width / 1920. Blur at 12 therefore gives 6 at half intensity, and 24 at full intensity on a
// width of 3840.
TEST(VideoEffectParams, AppliedValueMovesTowardsNeutralAndScalesWithWidth) {
    const auto& blur = params(VideoEffectKind::blur)[0];  // neutral 0, sized
    EXPECT_DOUBLE_EQ(blur.applied(12, 1, 1920), 12);
    EXPECT_DOUBLE_EQ(blur.applied(12, 0.5, 1920), 6);
    EXPECT_DOUBLE_EQ(blur.applied(12, 1, 3840), 24);
    EXPECT_DOUBLE_EQ(blur.applied(12, 1, 0), 12.0 / 1920);  // width at least 1
    EXPECT_DOUBLE_EQ(blur.applied(12, 2, 1920), 12);         // intensity taken in 0…1
    const auto& poster = params(VideoEffectKind::posterize)[0];  // neutral 32, above the range
    // Half way from 32 to 4 is 32 + (4 - 32) × 0.5 = 18. Less intensity means more levels here, so
    // scaling towards 0 would strengthen the effect instead of fading it.
    EXPECT_DOUBLE_EQ(poster.applied(4, 0.5, 1920), 18);
    EXPECT_DOUBLE_EQ(poster.applied(4, 0, 1920), 32);
    const auto& angle = params(VideoEffectKind::dots)[1];  // no neutral: used as stored
    // Even intensity 0 leaves the angle alone; the strength of the effect has to fade through its
    // other parameters.
    EXPECT_DOUBLE_EQ(angle.applied(0.4, 0, 1920), 0.4);
}
