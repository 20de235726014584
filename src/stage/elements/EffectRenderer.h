#pragma once
// A cue's video effects as a chain of shader filters for one picture size and
// one strength, and the key that tells a node when to rebuild the chain.
// Pure functions; the shaders themselves live in render/effects.

#include "model/VideoEffect.h"
#include "render/Layer.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <variant>
#include <vector>

namespace zevor {

// A uniform value: a number, a point (centres) or a colour (tints).
using EffectUniformValue = std::variant<double, QPointF, QColor>;

struct EffectUniform {
    QString key;  // "inputRadius", "inputCenter", "inputColor"…
    EffectUniformValue value;
    bool operator==(const EffectUniform&) const = default;
};

struct EffectFilter {
    QString name;    // "fx" + the effect's position in the cue's list
    QString shader;  // id of the fragment shader, e.g. "gaussianBlur"
    std::vector<EffectUniform> uniforms;  // in the kind's parameter order

    // The value of one uniform; none when the filter has no such key.
    const EffectUniformValue* find(const QString& key) const;
    double number(const QString& key) const;  // NaN when missing or not a number
};

namespace EffectRenderer {

// The shader id of each kind.
QString shaderFor(VideoEffectKind kind);

// hash of the whole list | W x H (whole points) | round(strength × 200).
QString key(const std::vector<VideoEffect>& effects, QSizeF size, double intensity);

// The filters of the enabled effects, in list order, for a picture of `size`
// points at `intensity` (clamped to 0…1). `available` decides whether a shader
// id can be drawn; an effect whose shader is missing is skipped.
std::vector<EffectFilter> filters(const std::vector<VideoEffect>& effects, QSizeF size, double intensity,
                                  bool (*available)(const QString& shader) = nullptr);

// The chain as the layer tree takes it; every filter also gets the picture
// size in points as "inputExtent", the unit of its pixel-sized values. A
// Gaussian blur becomes two passes (across, then down).
std::vector<render::Filter> layerFilters(const std::vector<EffectFilter>& chain, QSizeF size);

}  // namespace EffectRenderer

}  // namespace zevor
