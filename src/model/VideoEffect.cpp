/*
 * Holds the fixed parameter table of the video effects and brings effects read from JSON into line
 * with it. params() picks a kind's row by the enum's numeric value, and both a new effect and
 * repairedParams() take their values from that row. Reading settles the kind first, then repairs
 * the stored numbers against it, so the params list ends up matching the kind in length and order.
 * EffectParam::applied() is a later step that turns a value already chosen into the number for the
 * filter, using the effect's intensity and the picture's width.
 */
#include "model/VideoEffect.h"

#include "model/HashMix.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor {

namespace {

using F = EffectParam::Format;
constexpr double pi = std::numbers::pi;
constexpr std::optional<double> none = std::nullopt;

// Labels are decoded as UTF-8 because some carry accents, such as "Luminosità"; the keys are plain
// ASCII, so Latin-1 is enough.
EffectParam p(const char* label, const char* key, double lo, double hi, double def, std::optional<double> neutral,
              bool sized, F format) {
    return {QString::fromUtf8(label), QString::fromLatin1(key), lo, hi, def, neutral, sized, format};
}

// Rows stand in the order of VideoEffectKind, since params() indexes them by the enum's value.
// Insert or move a kind in both places together, and keep the empty row of invert: without it the
// later kinds would take their neighbour's parameters. The order inside a row matters as well,
// because stored params are matched by position.
const std::vector<std::vector<EffectParam>>& table() {
    static const std::vector<std::vector<EffectParam>> t = {
        // color
        {p("Luminosità", "inputBrightness", -0.5, 0.5, 0.1, 0, false, F::percent),
         p("Contrasto", "inputContrast", 0.25, 2.5, 1.3, 1, false, F::percent),
         p("Saturazione", "inputSaturation", 0, 3, 1.4, 1, false, F::percent)},
        // hue
        {p("Rotazione colori", "inputAngle", -pi, pi, 1.2, 0, false, F::angle)},
        // exposure
        {p("Stop", "inputEV", -3, 3, 0.7, 0, false, F::number)},
        // monochrome
        {p("Intensità", "inputIntensity", 0, 1, 1, 0, false, F::percent)},
        // sepia
        {p("Intensità", "inputIntensity", 0, 1, 1, 0, false, F::percent)},
        // invert
        {},
        // posterize: the neutral level lies above the range on purpose
        {p("Livelli", "inputLevels", 2, 16, 5, 32, false, F::number)},
        // blur
        {p("Raggio", "inputRadius", 0, 60, 12, 0, true, F::number)},
        // zoomBlur
        {p("Quantità", "inputAmount", 0, 80, 20, 0, true, F::number)},
        // motionBlur
        {p("Raggio", "inputRadius", 0, 80, 20, 0, true, F::number),
         p("Direzione", "inputAngle", -pi, pi, 0, none, false, F::angle)},
        // pixelate
        {p("Grandezza", "inputScale", 2, 120, 24, 1, true, F::number)},
        // crystallize
        {p("Grandezza", "inputRadius", 2, 120, 25, 1, true, F::number)},
        // dots
        {p("Passo", "inputWidth", 3, 60, 10, none, true, F::number),
         p("Angolo", "inputAngle", -pi, pi, 0.4, none, false, F::angle)},
        // lines
        {p("Passo", "inputWidth", 3, 60, 8, none, true, F::number),
         p("Angolo", "inputAngle", -pi, pi, 0.8, none, false, F::angle)},
        // edges
        {p("Intensità", "inputIntensity", 0, 10, 3, 0, false, F::number)},
        // bloom
        {p("Raggio", "inputRadius", 0, 60, 15, none, true, F::number),
         p("Intensità", "inputIntensity", 0, 2, 1, 0, false, F::percent)},
        // vignette
        {p("Intensità", "inputIntensity", 0, 3, 1.2, 0, false, F::number),
         p("Raggio", "inputRadius", 0, 3, 1.5, none, false, F::number)},
        // kaleidoscope
        {p("Spicchi", "inputCount", 2, 16, 6, none, false, F::number),
         p("Rotazione", "inputAngle", -pi, pi, 0, none, false, F::angle)},
        // twirl
        {p("Giri", "inputAngle", -12, 12, 3, 0, false, F::number),
         p("Raggio", "inputRadius", 0.05, 1, 0.6, none, false, F::percent)},
    };
    return t;
}

}  // namespace

double EffectParam::applied(double value, double intensity, double pictureWidth) const {
    double v = value;
    // A parameter without a neutral value, such as a direction, ignores the intensity. The neutral
    // may lie outside the range: posterize at 5 levels and intensity 0.5 gives 32 + (5 − 32) × 0.5
    // = 18.5, above the slider's maximum of 16.
    if (neutral) {
        // An intensity that is not finite counts as full strength; the finite test comes first
        // because std::clamp would let a NaN through.
        const double k = std::clamp(std::isfinite(intensity) ? intensity : 1.0, 0.0, 1.0);
        v = *neutral + (value - *neutral) * k;
    }
    // Scaling comes after the blend, so the neutral value and the chosen value are both read in
    // 1920-pixel terms. Widths below 1 count as 1, which keeps the factor above zero.
    if (sized) v *= std::max(pictureWidth, 1.0) / 1920.0;
    return v;
}

QString rawValue(VideoEffectKind k) { return QString::fromLatin1(json::enumText(kVideoEffectKindTexts, k)); }

// The switch has no default case, so a compiler's switch warning can point out a new kind that has
// no label. The empty string after it is reached just by a value outside the enum.
QString label(VideoEffectKind k) {
    switch (k) {
    case VideoEffectKind::color: return QStringLiteral("Luminosità e contrasto");
    case VideoEffectKind::hue: return QStringLiteral("Tinta");
    case VideoEffectKind::exposure: return QStringLiteral("Esposizione");
    case VideoEffectKind::monochrome: return QStringLiteral("Monocromo / viraggio");
    case VideoEffectKind::sepia: return QStringLiteral("Seppia");
    case VideoEffectKind::invert: return QStringLiteral("Negativo");
    case VideoEffectKind::posterize: return QStringLiteral("Posterizza");
    case VideoEffectKind::blur: return QStringLiteral("Sfocatura");
    case VideoEffectKind::zoomBlur: return QStringLiteral("Sfocatura zoom");
    case VideoEffectKind::motionBlur: return QStringLiteral("Mosso");
    case VideoEffectKind::pixelate: return QStringLiteral("Pixel");
    case VideoEffectKind::crystallize: return QStringLiteral("Cristalli");
    case VideoEffectKind::dots: return QStringLiteral("Retino a punti");
    case VideoEffectKind::lines: return QStringLiteral("Retino a linee");
    case VideoEffectKind::edges: return QStringLiteral("Contorni");
    case VideoEffectKind::bloom: return QStringLiteral("Bagliore");
    case VideoEffectKind::vignette: return QStringLiteral("Vignettatura");
    case VideoEffectKind::kaleidoscope: return QStringLiteral("Caleidoscopio");
    case VideoEffectKind::twirl: return QStringLiteral("Vortice");
    }
    return {};
}

const std::vector<EffectParam>& params(VideoEffectKind k) { return table()[size_t(k)]; }

bool needsCenter(VideoEffectKind k) {
    return k == VideoEffectKind::zoomBlur || k == VideoEffectKind::kaleidoscope || k == VideoEffectKind::twirl;
}

VideoEffectCategory category(VideoEffectKind k) {
    switch (k) {
    case VideoEffectKind::color:
    case VideoEffectKind::hue:
    case VideoEffectKind::exposure:
    case VideoEffectKind::monochrome:
    case VideoEffectKind::sepia:
    case VideoEffectKind::invert:
    case VideoEffectKind::posterize: return VideoEffectCategory::color;
    case VideoEffectKind::blur:
    case VideoEffectKind::zoomBlur:
    case VideoEffectKind::motionBlur: return VideoEffectCategory::blur;
    case VideoEffectKind::pixelate:
    case VideoEffectKind::crystallize:
    case VideoEffectKind::dots:
    case VideoEffectKind::lines:
    case VideoEffectKind::edges:
    case VideoEffectKind::bloom:
    case VideoEffectKind::vignette: return VideoEffectCategory::stylize;
    case VideoEffectKind::kaleidoscope:
    case VideoEffectKind::twirl: return VideoEffectCategory::distort;
    }
    return VideoEffectCategory::color;
}

// These headings double as lookup keys: videoEffectCategoryFromRaw() compares against them, so
// rewording one changes which texts it accepts.
QString rawValue(VideoEffectCategory c) {
    switch (c) {
    case VideoEffectCategory::color: return QStringLiteral("Colore");
    case VideoEffectCategory::blur: return QStringLiteral("Sfocature");
    case VideoEffectCategory::stylize: return QStringLiteral("Stile");
    case VideoEffectCategory::distort: return QStringLiteral("Distorsioni");
    }
    return {};
}

// The match is exact, including case; a text that equals no heading gives nullopt.
std::optional<VideoEffectCategory> videoEffectCategoryFromRaw(const QString& text) {
    for (auto c : kAllVideoEffectCategories)
        if (rawValue(c) == text) return c;
    return std::nullopt;
}

VideoEffect::VideoEffect(VideoEffectKind k) : kind(k) {
    // The qualified name is needed because the member params hides the free function of the same
    // name.
    for (const auto& param : zevor::params(k)) params.push_back(param.defaultValue);
}

// Walks the kind's parameters rather than the stored list, which fixes the length whatever was
// stored. For motionBlur, stored {NaN, 10, 7} becomes {20, π}: the default radius, the angle
// clamped to its maximum, and the 7 dropped.
std::vector<double> repairedParams(VideoEffectKind kind, const std::vector<double>& stored) {
    const auto& ps = params(kind);
    std::vector<double> out;
    out.reserve(ps.size());
    for (size_t i = 0; i < ps.size(); ++i) {
        if (i < stored.size() && std::isfinite(stored[i])) out.push_back(ps[i].clamp(stored[i]));
        else out.push_back(ps[i].defaultValue);
    }
    return out;
}

VideoEffect VideoEffect::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    static const VideoEffect blank;
    VideoEffect e = blank;  // no random id made only to be replaced
    auto id = r.maybe<QUuid>("id");
    // An effect stored without an id gets a new one at this point, so reading the same JSON twice
    // gives two effects that do not compare equal.
    e.id = id ? *id : QUuid::createUuid();
    // The kind must be known before the repair below. An unknown kind becomes color and its
    // numbers are then judged by color's ranges: stored {12} ends as {0.5, 1.3, 1.4}.
    e.kind = r.lenientEnum("kind", kVideoEffectKindTexts, VideoEffectKind::color);
    e.enabled = r.optional<bool>("enabled", true);
    // Entries that are not numbers fall back to the default one by one, so
    // one bad value does not cost the others.
    std::vector<double> stored;
    if (const Json* ps = r.raw("params")) {
        if (!ps->is_array()) json::fail(r.pathOf("params"), std::string("atteso un elenco, trovato ") + json::typeName(*ps));
        // NaN holds the place of an entry that is not a number, so the following entries keep
        // their positions; repairedParams() swaps it for that parameter's default.
        for (const auto& v : *ps) stored.push_back(v.is_number() ? v.get<double>() : std::nan(""));
    }
    e.params = repairedParams(e.kind, stored);
    e.color = r.optional<QString>("color", QStringLiteral("#FFFFFF"));
    return e;
}

Json VideoEffect::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .putEnum("kind", kVideoEffectKindTexts, kind)
        .put("enabled", enabled)
        .put("params", params)
        .put("color", color)
        .take();
}

}  // namespace zevor

// Covers the same five fields as the defaulted ==, the id included, so two effects with equal
// settings but different ids normally hash differently.
size_t std::hash<zevor::VideoEffect>::operator()(const zevor::VideoEffect& e) const noexcept {
    using namespace zevor::hashmix;
    size_t s = 0;
    add(s, e.id);
    add(s, e.kind);
    add(s, e.enabled);
    add(s, e.params);
    add(s, e.color);
    return s;
}
