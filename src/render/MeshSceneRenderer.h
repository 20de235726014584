#pragma once
// Draws a MeshScene with OpenGL 3.3 core into the framebuffer bound when render() is called: one
// vertex array, vertex buffer and index buffer per geometry, written once and kept while a node
// shows that geometry, so one changed node uploads that node alone. Uploads are bounded per frame
// (`uploadBudget`): a node whose buffers are not in yet waits for a later frame and is not drawn
// meanwhile. One renderer per context; call everything with it current, in a drawing turn.

#include "render/MeshScene.h"
#include "render/SceneNode.h"

#include <QSize>

#include <memory>

namespace zevor::render {

struct MeshStats {
    int drawCalls = 0;
    int uploads = 0;  // geometries written this frame
    size_t bytesUploaded = 0;
    int waiting = 0;  // nodes not drawn: their geometry waits for a later frame
};

class MeshSceneRenderer {
public:
    MeshSceneRenderer();
    ~MeshSceneRenderer();
    MeshSceneRenderer(const MeshSceneRenderer&) = delete;
    MeshSceneRenderer& operator=(const MeshSceneRenderer&) = delete;

    bool isValid() const;
    QString errorText() const;  // Italian, empty when valid

    // Bytes written per frame at most; the first upload of a frame goes whatever its size.
    size_t uploadBudget = size_t(24) << 20;

    void render(const MeshScene& scene, const SceneCamera& camera, const SceneLights& lights, QSize pixelSize);
    // The uploads render() starts with, alone (within the budget); what is left waits.
    void upload(const MeshScene& scene);
    const MeshStats& lastStats() const { return stats_; }
    // Geometries kept on the GPU.
    size_t buffersKept() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    MeshStats stats_;
};

}  // namespace zevor::render
