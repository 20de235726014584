/*
 * Turns the values that describe a cue into texts for storage and display, and durations into
 * readable strings. Stored texts go through one table lookup, text(), while labels and icon names
 * come from switches that list each enumerator and have no default, so a compiler can warn when a
 * new one is left out. The empty string after such a switch is reached only by a number that is no
 * enumerator. Both duration formatters reject values a 64-bit integer can't hold before
 * converting, and use fixed1() for rounded decimals. No function keeps state.
 */
#include "model/CueVocabulary.h"

#include <charconv>
#include <cmath>
#include <string>

namespace zevor {

namespace {

// The table's length N is deduced from the array reference, so a table can grow without a change
// here. Latin-1 is enough because the stored texts are plain ASCII.
template <class E, size_t N> QString text(const json::EnumEntry<E> (&table)[N], E v) {
    return QString::fromLatin1(json::enumText(table, v));
}

// One decimal, like "%.1f" in the C locale, whatever the process locale is.
std::string fixed1(double v) {
    // The longest finite double has 309 digits before the point; with sign, point and one decimal
    // that makes 312 characters, so the conversion can't run out of room.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    // to_chars writes no terminating zero, so the end of the text has to come from r.ptr.
    std::string out(buf, r.ptr);
    // A value that rounds to zero (or is -0) prints without a sign.
    if (out == "-0.0") out = "0.0";
    return out;
}

// 2^63 is exact as a double, while the largest int64 is not and would round up to it. Range tests
// therefore exclude 2^63 itself but admit -2^63, which does fit.
constexpr double kTwo63 = 9223372036854775808.0;

}  // namespace

// The argument's type picks the overload and with it the table. These are the stored forms, not
// display texts: changing a table entry changes what is written, whereas the labels below can be
// reworded freely.
QString rawValue(CueKind k) { return text(kCueKindTexts, k); }
QString rawValue(TransitionKind t) { return text(kTransitionKindTexts, t); }
QString rawValue(ContinueMode m) { return text(kContinueModeTexts, m); }
QString rawValue(EndAction a) { return text(kEndActionTexts, a); }
QString rawValue(FitMode f) { return text(kFitModeTexts, f); }
QString rawValue(TextAlign a) { return text(kTextAlignTexts, a); }
QString rawValue(GeneratorStyle s) { return text(kGeneratorStyleTexts, s); }

std::optional<CueLayer> cueLayerFromRaw(int64_t v) {
    // The range is tested on the full 64 bits before narrowing. Casting first could let 4294967297
    // wrap to 1 and pass as background.
    if (v < 1 || v > 4) return std::nullopt;
    return CueLayer(int(v));
}

QString label(CueKind k) {
    switch (k) {
    case CueKind::video: return QStringLiteral("Video");
    case CueKind::image: return QStringLiteral("Immagine");
    case CueKind::live: return QStringLiteral("Ingresso live");
    case CueKind::text: return QStringLiteral("Testo");
    case CueKind::composition: return QStringLiteral("Composizione");
    case CueKind::blackout: return QStringLiteral("Nero (fade out)");
    case CueKind::generator: return QStringLiteral("Generatore");
    case CueKind::sequence: return QStringLiteral("Sequenza di immagini");
    case CueKind::timeline: return QStringLiteral("Timeline (scena a tempo)");
    case CueKind::board: return QStringLiteral("Tabellone premi");
    }
    return {};
}

QString symbol(CueKind k) {
    switch (k) {
    case CueKind::video: return QStringLiteral("film");
    case CueKind::image: return QStringLiteral("photo");
    case CueKind::live: return QStringLiteral("video.fill");
    case CueKind::text: return QStringLiteral("textformat");
    case CueKind::composition: return QStringLiteral("square.stack.3d.up.fill");
    case CueKind::blackout: return QStringLiteral("moon.fill");
    case CueKind::generator: return QStringLiteral("rectangle.split.3x1.fill");
    case CueKind::sequence: return QStringLiteral("photo.stack");
    case CueKind::timeline: return QStringLiteral("timeline.selection");
    case CueKind::board: return QStringLiteral("square.grid.3x2.fill");
    }
    return {};
}

// A sequence gives false although it consists of images, because it isn't one single file.
bool usesFile(CueKind k) { return k == CueKind::video || k == CueKind::image; }

CueLayer suggestedLayer(CueKind k) {
    // Background and windows are never suggested; kinds other than text and board, blackout and
    // live included, start on main.
    return (k == CueKind::text || k == CueKind::board) ? CueLayer::overlay : CueLayer::main;
}

QString label(CueLayer l) {
    switch (l) {
    case CueLayer::background: return QStringLiteral("Sfondo");
    case CueLayer::main: return QStringLiteral("Principale");
    case CueLayer::windows: return QStringLiteral("Finestre");
    case CueLayer::overlay: return QStringLiteral("Sovraimpressioni");
    }
    return {};
}

QString symbol(CueLayer l) {
    switch (l) {
    case CueLayer::background: return QStringLiteral("square.3.layers.3d.bottom.filled");
    case CueLayer::main: return QStringLiteral("rectangle.fill");
    case CueLayer::windows: return QStringLiteral("pip.fill");
    case CueLayer::overlay: return QStringLiteral("square.3.layers.3d.top.filled");
    }
    return {};
}

QString cueLayerHelp() {
    return QStringLiteral(
        "Le linee più in alto coprono quelle sotto; un GO sostituisce solo quello che è in onda sulla sua linea");
}

QString label(TransitionKind t) {
    switch (t) {
    case TransitionKind::cut: return QStringLiteral("Taglio");
    case TransitionKind::crossfade: return QStringLiteral("Dissolvenza incrociata");
    case TransitionKind::fadeThroughBlack: return QStringLiteral("Fade via nero");
    }
    return {};
}

QString shortText(TransitionKind t) {
    switch (t) {
    case TransitionKind::cut: return QStringLiteral("Cut");
    case TransitionKind::crossfade: return QStringLiteral("Mix");
    case TransitionKind::fadeThroughBlack: return QStringLiteral("Via nero");
    }
    return {};
}

QString label(ContinueMode m) {
    switch (m) {
    case ContinueMode::none: return QStringLiteral("Nessuno (attendi GO)");
    case ContinueMode::autoContinue: return QStringLiteral("Auto-continue (parte insieme)");
    case ContinueMode::autoFollow: return QStringLiteral("Auto-follow (parte a fine cue)");
    }
    return {};
}

QString label(EndAction a) {
    switch (a) {
    case EndAction::holdLastFrame: return QStringLiteral("Mantieni ultimo frame");
    case EndAction::clear: return QStringLiteral("Sfuma a nero");
    case EndAction::loop: return QStringLiteral("Loop");
    case EndAction::pingPong: return QStringLiteral("Ping-pong (avanti e indietro)");
    }
    return {};
}

QString timelineLabel(EndAction a) {
    switch (a) {
    case EndAction::holdLastFrame: return QStringLiteral("Lascia tutto in onda");
    case EndAction::clear: return QStringLiteral("Sfuma i suoi cue");
    case EndAction::loop: return QStringLiteral("Ricomincia (loop)");
    // Listed although it has no text, so that the switch stays complete without a default.
    case EndAction::pingPong: return {};
    }
    return {};
}

bool repeats(EndAction a) { return a == EndAction::loop || a == EndAction::pingPong; }

QString label(FitMode f) {
    switch (f) {
    case FitMode::fit: return QStringLiteral("Adatta (letterbox)");
    case FitMode::fill: return QStringLiteral("Riempi (ritaglia)");
    case FitMode::stretch: return QStringLiteral("Deforma");
    }
    return {};
}

QString symbol(TextAlign a) {
    switch (a) {
    case TextAlign::left: return QStringLiteral("text.alignleft");
    case TextAlign::center: return QStringLiteral("text.aligncenter");
    case TextAlign::right: return QStringLiteral("text.alignright");
    }
    return {};
}

QString label(GeneratorStyle s) {
    switch (s) {
    case GeneratorStyle::solid: return QStringLiteral("Colore pieno");
    case GeneratorStyle::gradient: return QStringLiteral("Gradiente");
    case GeneratorStyle::bars: return QStringLiteral("Barre colore");
    case GeneratorStyle::grid: return QStringLiteral("Griglia di allineamento");
    case GeneratorStyle::checker: return QStringLiteral("Scacchiera");
    }
    return {};
}

QString formatSeconds(double seconds) {
    if (!std::isfinite(seconds)) return QStringLiteral("--");
    const double whole = std::round(seconds);  // halves away from zero
    // Converting a double outside the long long range is undefined behaviour, so this test must
    // come before the cast below.
    if (whole >= kTwo63 || whole < -kTwo63) return QStringLiteral("--");
    // The choice rests on the exact value, not on the rounded text: 2.0 gives "2s", but 2.04 has a
    // fraction and gives "2.0s".
    if (seconds != whole) return QString::fromStdString(fixed1(seconds)) + QLatin1Char('s');
    return QString::number(static_cast<long long>(whole)) + QLatin1Char('s');
}

QString formatTime(double seconds) {
    // No lower bound is needed here, since negative values become 0 on the next line. The upper
    // bound keeps the casts to long long within range.
    if (!std::isfinite(seconds) || seconds >= kTwo63) return QStringLiteral("--:--");
    if (!(seconds > 0)) seconds = 0;  // also -0
    // The cast drops the fraction before dividing: 75.5 becomes 75 and then 1 minute, leaving 15.5
    // for the seconds, so the result is "01:15.5".
    long long minutes = static_cast<long long>(seconds) / 60;
    std::string secText;
    // From 2^52 on, neighbouring doubles are at least 1 apart, so there are no tenths left to
    // show.
    if (seconds < 4503599627370496.0) {  // 2^52: the fraction is still held exactly enough
        const double rest = seconds - double(minutes) * 60;
        secText = fixed1(rest < 0 ? 0 : rest);
        // Rounding to tenths can reach a whole minute (59.96 s): carry it
        // instead of printing "60.0".
        if (secText == "60.0") {
            // The test is made on the text because the carry arises from rounding, not from the
            // number itself. 59.96 gives 0 minutes and "60.0", which becomes 1 minute and "0.0",
            // finally "01:00.0".
            ++minutes;
            secText = "0.0";
        }
    } else {
        // No fraction left at this size; stay in integers.
        const long long whole = static_cast<long long>(seconds);
        secText = std::to_string(whole % 60) + ".0";
    }
    // Four characters are two digits, the point and one decimal, so "5.2" becomes "05.2".
    if (secText.size() < 4) secText.insert(0, 4 - secText.size(), '0');
    QString min = QString::number(minutes);
    // Padding only sets a minimum: 6000 s has 100 minutes and prints as "100:00.0".
    if (min.size() < 2) min.prepend(QLatin1Char('0'));
    return min + QLatin1Char(':') + QString::fromStdString(secText);
}

}  // namespace zevor
