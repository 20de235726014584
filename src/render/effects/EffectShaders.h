#pragma once
// The fragment shaders of the video effects, one per effect kind. Each source
// defines `vec4 effect(vec2 p)` (p: the fragment's position in points of the
// picture, origin bottom left) and reads the picture through `srcAt(p)`; it
// expects `uniform sampler2D srcTexture` to be declared before it. Colours are
// premultiplied in and out.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zevor::render {

struct EffectShaderSource {
    QString id;         // the kind the filter chain names, e.g. "gaussianBlur"
    QByteArray source;  // GLSL body (no #version, no main)
};

const std::vector<EffectShaderSource>& effectShaderSources();
// nullptr for an unknown id.
const EffectShaderSource* effectShaderSource(const QString& id);
bool hasEffectShader(const QString& id);

}  // namespace zevor::render
