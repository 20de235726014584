#pragma once
// Draws a list of scene nodes with OpenGL 3.3 core into the framebuffer bound
// when render() is called: a perspective camera, an ambient and a
// directional light (Lambert nodes only; the rest show their colour
// unshaded), depth test, additive blending, the drawing order, mipmapped
// repeating textures and billboard names drawn with QPainter. One renderer
// per context (its buffers and programs are not shared). Main thread.

#include "render/SceneNode.h"

#include <QMatrix4x4>
#include <QSize>

#include <memory>
#include <vector>

namespace zevor::render {

struct SceneStats {
    int drawCalls = 0;
    int geometryUploads = 0;  // renders that wrote the vertex buffer again
    int texturesUploaded = 0;
};

class SceneRenderer {
public:
    // Needs the OpenGL context current (and again for every call below).
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    bool isValid() const;
    QString errorText() const;

    // `serial` names the node list: the same serial is taken for the same
    // geometry (vertex buffers are written again only when it moves).
    void render(const std::vector<SceneNode>& nodes, uint64_t serial, const SceneCamera& camera,
                const SceneLights& lights, QSize pixelSize);
    const SceneStats& lastStats() const { return stats_; }

    static QMatrix4x4 viewProjection(const SceneCamera& camera, double aspect);
    // The picture a billboard's text is drawn with, and the width of its quad
    // for a height of 1.
    static QImage textImage(const QString& text, const QColor& color, double* aspect = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    SceneStats stats_;
};

}  // namespace zevor::render
