#pragma once
// The fragment shaders a layer's filter chain names by kind. A shader body
// follows the effect convention: it defines `vec4 effect(vec2 p)` (p in points
// of the picture, origin bottom left) and may read `srcTexture`, `vUV` and
// its own uniforms; colours are premultiplied in and out. The renderer wraps
// the body with the declarations and main(), sets `inputExtent` (and its own
// `zvExtent`) to the picture size in points, and the filter's uniforms by name.

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace zevor::render {

class FilterRegistry {
public:
    // Holds the effect shaders of render/effects and the renderer's own
    // "invertColors" (a plain colour inversion).
    static FilterRegistry& shared();

    void registerShader(const QString& kind, QByteArray body);
    bool contains(const QString& kind) const { return bodies_.count(kind) != 0; }
    // The complete fragment shader for a kind; empty when unknown.
    QByteArray fragmentSource(const QString& kind) const;
    std::vector<QString> kinds() const;

private:
    std::map<QString, QByteArray> bodies_;
};

}  // namespace zevor::render
