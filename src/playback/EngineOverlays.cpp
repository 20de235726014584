/*
 * Translates test patterns into label, hint and key, and a key back into its pattern. The way back
 * compares against testSignalKey() for each entry of allTestSignalPatterns, so the two directions
 * cannot disagree. A new pattern needs a case in the three switches and an entry in that array, or
 * its key will not be found.
 */
#include "playback/EngineOverlays.h"
#include "playback/Texts.h"

namespace zevor {

QString testSignalLabel(TestSignalPattern p) {
    switch (p) {
    case TestSignalPattern::grid: return playbackTexts::gridPattern;
    case TestSignalPattern::bars: return playbackTexts::barsPattern;
    case TestSignalPattern::white: return playbackTexts::whitePattern;
    case TestSignalPattern::black: return playbackTexts::blackPattern;
    case TestSignalPattern::gray: return playbackTexts::grayPattern;
    case TestSignalPattern::ramp: return playbackTexts::rampPattern;
    }
    // Reached only by a value outside the enum; with no default case, compilers can warn about a
    // pattern that was forgotten.
    return {};
}

QString testSignalHint(TestSignalPattern p) {
    switch (p) {
    case TestSignalPattern::grid: return playbackTexts::gridHint;
    case TestSignalPattern::bars: return playbackTexts::barsHint;
    case TestSignalPattern::white: return playbackTexts::whiteHint;
    case TestSignalPattern::black: return playbackTexts::blackHint;
    case TestSignalPattern::gray: return playbackTexts::grayHint;
    case TestSignalPattern::ramp: return playbackTexts::rampHint;
    }
    return {};
}

QString testSignalKey(TestSignalPattern p) {
    switch (p) {
    case TestSignalPattern::grid: return QStringLiteral("grid");
    case TestSignalPattern::bars: return QStringLiteral("bars");
    case TestSignalPattern::white: return QStringLiteral("white");
    case TestSignalPattern::black: return QStringLiteral("black");
    case TestSignalPattern::gray: return QStringLiteral("gray");
    case TestSignalPattern::ramp: return QStringLiteral("ramp");
    }
    return {};
}

std::optional<TestSignalPattern> testSignalPatternFromKey(const QString& key) {
    // The match is exact and case-sensitive: "bars" is found, "Bars" gives none.
    for (TestSignalPattern p : allTestSignalPatterns)
        if (testSignalKey(p) == key) return p;
    return std::nullopt;
}

}  // namespace zevor
