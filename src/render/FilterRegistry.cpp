/*
 * Keeps shader bodies by kind in a map and joins header, body and main() into a full fragment
 * shader when asked.
 */
#include "render/FilterRegistry.h"

#include "render/effects/EffectShaders.h"

namespace zevor::render {

namespace {

// GLSL wants #version ahead of other code, so this part goes first and a body must not carry its
// own.
constexpr const char* kHeader = R"GLSL(#version 330 core
uniform sampler2D srcTexture;
uniform vec2 zvExtent;
in vec2 vUV;
out vec4 fragColor;
)GLSL";

// On a picture of 200 by 100 points, vUV (0.5, 0.5) reaches effect() as p (100, 50).
constexpr const char* kMain = R"GLSL(
void main() { fragColor = effect(vUV * zvExtent); }
)GLSL";

// Subtracting from alpha keeps the result premultiplied: 0.2 at alpha 0.5 becomes 0.3.
constexpr const char* kInvert = R"GLSL(
vec4 effect(vec2 p) {
    vec4 c = texture(srcTexture, vUV);
    return vec4(c.a - c.rgb, c.a);
}
)GLSL";

}  // namespace

FilterRegistry& FilterRegistry::shared() {
    static FilterRegistry r = [] {
        FilterRegistry reg;
        reg.registerShader(QStringLiteral("invertColors"), kInvert);
        for (const auto& s : effectShaderSources()) reg.registerShader(s.id, s.source);
        return reg;
    }();
    return r;
}

void FilterRegistry::registerShader(const QString& kind, QByteArray body) {
    bodies_[kind] = std::move(body);
}

QByteArray FilterRegistry::fragmentSource(const QString& kind) const {
    auto it = bodies_.find(kind);
    if (it == bodies_.end()) return {};
    return QByteArray(kHeader) + it->second + kMain;
}

std::vector<QString> FilterRegistry::kinds() const {
    std::vector<QString> v;
    for (const auto& [k, b] : bodies_) v.push_back(k);
    return v;
}

}  // namespace zevor::render
