#pragma once
// Draws a MeshScene into a picture without a window (the probe, tests, benchmarks): its own
// context in the share group, with a depth buffer and the samples asked for. Main thread only.

#include "render/MeshSceneRenderer.h"

#include <QImage>

#include <memory>

namespace zevor::render {

class OffscreenMeshRenderer {
public:
    // `samples` per pixel (4: as the widget draws); 0 for none.
    explicit OffscreenMeshRenderer(int samples = 4);
    ~OffscreenMeshRenderer();

    bool isValid() const;
    QString errorText() const;  // Italian, empty when valid

    // The scene at `size` pixels, first row at the top; a null image when drawing is impossible.
    // Every geometry is uploaded first, whatever the per-frame budget.
    QImage render(const MeshScene& scene, const SceneCamera& camera, const SceneLights& lights, QSize size);
    // Draws and waits for the GPU, without reading back (for measuring).
    bool renderOnly(const MeshScene& scene, const SceneCamera& camera, const SceneLights& lights, QSize size);
    // The uploads of a frame alone, waited for (for measuring what a new node costs).
    bool uploadOnly(const MeshScene& scene);
    const MeshStats& lastStats() const;
    // As the widget bounds its frames (by default a picture takes every upload at once).
    void setUploadBudget(size_t bytes);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor::render
