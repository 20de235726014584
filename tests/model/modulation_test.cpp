/*
 * Checks how a modulation is read from JSON and written back. Reading is lenient about absent
 * keys, nulls and unknown enum words, which take the defaults, but strict about wrong types in the
 * remaining fields. Numeric limits are applied while decoding, not in the struct or in toJson. The
 * last test ties the enum texts to their decoding tables.
 */
#include "model/Modulation.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {
Modulation readMod(const Json& j) { return json::decode<Modulation>(j, "modulations[0]"); }
}  // namespace

TEST(ModulationJson, EmptyObjectReadsTheDefaults) {
    const Modulation a = readMod(Json::object());
    Modulation expected;
    // Each read without an id generates a new one, so it is copied over before the whole structs
    // can be compared.
    expected.id = a.id;
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a.source, ModSource::bass);
    EXPECT_EQ(a.target, ModTarget::scale);
    EXPECT_EQ(a.amount, 0.3);
    EXPECT_EQ(a.shape, LFOShape::sine);
    EXPECT_EQ(a.rate, 1.0);
    EXPECT_TRUE(a.syncToBPM && a.enabled);
    EXPECT_NE(readMod(Json::object()).id, a.id);
    // Null counts as absent.
    EXPECT_EQ(readMod({{"amount", nullptr}, {"enabled", nullptr}}).amount, 0.3);
}

TEST(ModulationJson, AmountAndRateAreHeldOnReading) {
    // The amount is held within -1 to 1, both ends included: 2.5 becomes 1 and -3 becomes -1.
    const struct {
        double in, out;
    } amounts[] = {{2.5, 1}, {-3, -1}, {-0.4, -0.4}, {1, 1}, {-1, -1}, {0, 0}};
    for (const auto& c : amounts) EXPECT_EQ(readMod({{"amount", c.in}}).amount, c.out) << c.in;
    // The rate has a floor of 0.01, which zero and negative values are raised to; 120 passes
    // unchanged.
    const struct {
        double in, out;
    } rates[] = {{0, 0.01}, {-2, 0.01}, {0.5, 0.5}, {0.01, 0.01}, {120, 120}};
    for (const auto& c : rates) EXPECT_EQ(readMod({{"rate", c.in}}).rate, c.out) << c.in;
    // Values set in memory are kept as given; only reading holds them.
    Modulation m;
    m.amount = 4;
    // Written as 4, although reading this JSON back would give 1.
    EXPECT_EQ(m.toJson()["amount"], 4.0);
}

TEST(ModulationJson, UnknownVocabularyFallsBackWithoutError) {
    // Three ways to miss the vocabulary: unknown words, values that aren't strings, and known
    // words in the wrong case, since matching is case-sensitive.
    const Json cases[] = {
        {{"source", "mic"}, {"target", "blur"}, {"shape", "noise"}, {"amount", 0.5}},
        {{"source", 1}, {"target", true}, {"shape", Json::array()}, {"amount", 0.5}},
        {{"source", "Bass"}, {"target", "Scale"}, {"shape", "Sine"}, {"amount", 0.5}},
    };
    for (const auto& j : cases) {
        const Modulation m = readMod(j);
        EXPECT_EQ(m.source, ModSource::bass) << j;
        EXPECT_EQ(m.target, ModTarget::scale) << j;
        EXPECT_EQ(m.shape, LFOShape::sine) << j;
        EXPECT_EQ(m.amount, 0.5) << j;  // the other fields read as usual
    }
    const Modulation known = readMod({{"source", "macro3"}, {"target", "moveY"}, {"shape", "random"}});
    EXPECT_EQ(known.source, ModSource::macro3);
    EXPECT_EQ(known.target, ModTarget::moveY);
    EXPECT_EQ(known.shape, LFOShape::random);
}

TEST(ModulationJson, WrongTypesOfTheOtherKeysAreErrors) {
    // Nothing is converted here: the text "0.3" isn't a number, and 1 isn't a boolean.
    for (const Json& j : {Json{{"id", "x"}}, Json{{"amount", "0.3"}}, Json{{"rate", true}},
                          Json{{"syncToBPM", 1}}, Json{{"enabled", "yes"}}})
        EXPECT_THROW(readMod(j), DecodeError) << j;
}

TEST(ModulationJson, RoundTripAndLabels) {
    // Every field set here differs from its default, so a key lost in writing or reading would
    // come back as the default and break the final comparison.
    Modulation m;
    m.source = ModSource::lfo;
    m.target = ModTarget::effects;
    m.amount = -0.75;
    m.shape = LFOShape::saw;
    m.rate = 0.25;
    m.syncToBPM = false;
    m.enabled = false;
    const Json j = m.toJson();
    // One key per field, the id included; adding a field to the JSON changes this count.
    EXPECT_EQ(j.size(), 8u);
    EXPECT_EQ(j["source"], "lfo");
    EXPECT_EQ(readMod(j), m);

    EXPECT_EQ(label(ModSource::level), QStringLiteral("Audio: volume"));
    EXPECT_EQ(label(ModSource::beat), QStringLiteral("Battito (BPM)"));
    EXPECT_EQ(label(ModSource::macro4), QStringLiteral("Macro 4"));
    // Sends every enum value through its text and back, which exposes a text that is missing from
    // the table or shared by two values.
    for (auto s : kAllModSources) EXPECT_EQ(json::decodeEnum(kModSourceTexts, Json(rawValue(s).toStdString()), ""), s);
    for (auto t : kAllModTargets) EXPECT_EQ(json::decodeEnum(kModTargetTexts, Json(rawValue(t).toStdString()), ""), t);
    for (auto s : kAllLFOShapes) EXPECT_EQ(json::decodeEnum(kLFOShapeTexts, Json(rawValue(s).toStdString()), ""), s);
}
