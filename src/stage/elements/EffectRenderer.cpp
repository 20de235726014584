/*
 * Translates a list of video effects into shader passes for a layer. The filters function resolves
 * each enabled effect into a shader name and final uniform values for a given size and intensity,
 * and layerFilters turns that chain into the form the render layer takes. The key function
 * condenses the same inputs into a text, by which a caller can tell whether the chain has to be
 * built again. The order of the effects is kept throughout.
 */
#include "stage/elements/EffectRenderer.h"

#include "model/Color.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace zevor {

// Returns the first match as a pointer into the uniform list, so it is valid only as long as that
// list is not changed.
const EffectUniformValue* EffectFilter::find(const QString& key) const {
    for (const auto& u : uniforms)
        if (u.key == key)
            return &u.value;
    return nullptr;
}

// NaN stands both for a missing key and for a value of another type. It equals nothing, itself
// included, so callers have to test for it with isnan.
double EffectFilter::number(const QString& key) const {
    const EffectUniformValue* v = find(key);
    if (v == nullptr || !std::holds_alternative<double>(*v))
        return std::numeric_limits<double>::quiet_NaN();
    return std::get<double>(*v);
}

namespace EffectRenderer {

QString shaderFor(VideoEffectKind kind) {
    switch (kind) {
    case VideoEffectKind::color: return QStringLiteral("colorControls");
    case VideoEffectKind::hue: return QStringLiteral("hueAdjust");
    case VideoEffectKind::exposure: return QStringLiteral("exposureAdjust");
    case VideoEffectKind::monochrome: return QStringLiteral("colorMonochrome");
    case VideoEffectKind::sepia: return QStringLiteral("sepiaTone");
    case VideoEffectKind::invert: return QStringLiteral("colorInvert");
    case VideoEffectKind::posterize: return QStringLiteral("colorPosterize");
    case VideoEffectKind::blur: return QStringLiteral("gaussianBlur");
    case VideoEffectKind::zoomBlur: return QStringLiteral("zoomBlur");
    case VideoEffectKind::motionBlur: return QStringLiteral("motionBlur");
    case VideoEffectKind::pixelate: return QStringLiteral("pixellate");
    case VideoEffectKind::crystallize: return QStringLiteral("crystallize");
    case VideoEffectKind::dots: return QStringLiteral("dotScreen");
    case VideoEffectKind::lines: return QStringLiteral("lineScreen");
    case VideoEffectKind::edges: return QStringLiteral("edges");
    case VideoEffectKind::bloom: return QStringLiteral("bloom");
    case VideoEffectKind::vignette: return QStringLiteral("vignette");
    case VideoEffectKind::kaleidoscope: return QStringLiteral("kaleidoscope");
    case VideoEffectKind::twirl: return QStringLiteral("twirlDistortion");
    }
    // Reached for a value outside the enumeration; filters skips an effect without a shader name.
    return {};
}

QString key(const std::vector<VideoEffect>& effects, QSizeF size, double intensity) {
    size_t h = effects.size();
    for (const VideoEffect& e : effects)
        h ^= std::hash<VideoEffect>{}(e) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    // Converting a non-finite number to an integer is undefined in C++, so it becomes 0 first.
    auto whole = [](double v) { return std::isfinite(v) ? qint64(v) : qint64(0); };
    // Steps of 0.005 keep a slow intensity ramp from giving a new key for each tiny change: 0.5
    // and 0.501 both give 100.
    const double steps = std::isfinite(intensity) ? std::round(intensity * 200) : 0;
    return QString::number(quint64(h)) + QLatin1Char('|') + QString::number(whole(size.width())) +
           QLatin1Char('x') + QString::number(whole(size.height())) + QLatin1Char('|') +
           QString::number(qint64(steps));
}

std::vector<EffectFilter> filters(const std::vector<VideoEffect>& effects, QSizeF size, double intensity,
                                  bool (*available)(const QString& shader)) {
    const double W = size.width();
    const double H = size.height();
    const QPointF centre(W / 2, H / 2);
    // Sized parameters are meant for a width of 1920; on a layer 960 wide a value of 10 becomes 5.
    const double sizeScale = std::max(W, 1.0) / 1920.0;
    const double I = std::isfinite(intensity) ? std::clamp(intensity, 0.0, 1.0) : 1.0;
    const double half = std::max(W, H) / 2;

    std::vector<EffectFilter> out;
    for (size_t n = 0; n < effects.size(); ++n) {
        const VideoEffect& e = effects[n];
        if (!e.enabled)
            continue;
        EffectFilter f;
        f.shader = shaderFor(e.kind);
        // A null callback means that no shader is ruled out.
        if (f.shader.isEmpty() || (available != nullptr && !available(f.shader)))
            continue;
        // Numbered by place in the full list, so switching off an earlier effect does not rename
        // the later ones.
        f.name = QStringLiteral("fx") + QString::number(n);
        const std::vector<EffectParam>& ps = params(e.kind);
        for (size_t j = 0; j < ps.size(); ++j) {
            const EffectParam& p = ps[j];
            // A parameter list that is too short is filled up with the defaults.
            double v = j < e.params.size() ? e.params[j] : p.defaultValue;
            // Intensity moves the value away from its neutral point: neutral 1, value 1.5 and
            // intensity 0.4 give 1.2. Parameters without a neutral value ignore the intensity.
            if (p.neutral)
                v = *p.neutral + (v - *p.neutral) * I;
            if (p.sized)
                v *= sizeScale;
            // The twirl radius is a share of half the longer side, so on 1920 by 1080 this line
            // multiplies it by 960.
            if (e.kind == VideoEffectKind::twirl && p.key == QLatin1String("inputRadius"))
                v *= half;
            f.uniforms.push_back({p.key, v});
        }
        if (needsCenter(e.kind))
            f.uniforms.push_back({QStringLiteral("inputCenter"), centre});
        if (e.kind == VideoEffectKind::monochrome) {
            const QColor tint = colorFromHex(e.color).value_or(QColor(Qt::white));
            f.uniforms.push_back({QStringLiteral("inputColor"), tint.isValid() ? tint : QColor(Qt::white)});
        }
        out.push_back(std::move(f));
    }
    return out;
}

std::vector<render::Filter> layerFilters(const std::vector<EffectFilter>& chain, QSizeF size) {
    std::vector<render::Filter> out;
    out.reserve(chain.size());
    for (const EffectFilter& f : chain) {
        render::Filter lf;
        lf.kind = f.shader;
        // Unpacks the variant, so each uniform reaches the layer as a QVariant of its actual type.
        for (const EffectUniform& u : f.uniforms)
            lf.uniforms.insert(u.key, std::visit([](const auto& v) { return QVariant::fromValue(v); }, u.value));
        lf.uniforms.insert(QStringLiteral("inputExtent"), QVariant::fromValue(size));
        if (f.shader == QLatin1String("gaussianBlur")) {
            // Separable: two 1-D passes cost 50 taps a pixel instead of a 2-D grid.
            lf.kind = QStringLiteral("gaussianBlurX");
            // Pushed as a copy, because the same filter with the same uniforms is then renamed for
            // the second pass. The result can therefore be longer than the chain.
            out.push_back(lf);
            lf.kind = QStringLiteral("gaussianBlurY");
        }
        out.push_back(std::move(lf));
    }
    return out;
}

}  // namespace EffectRenderer

}  // namespace zevor
