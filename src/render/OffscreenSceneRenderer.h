#pragma once
// Draws a scene of SceneNodes into a picture without a window (tests, the
// probe, benchmarks): its own context in the share group, so textures of the
// group (the study's program feed) can be shown. Main thread only.

#include "render/SceneRenderer.h"

#include <QImage>

#include <memory>

namespace zevor::render {

class OffscreenSceneRenderer {
public:
    // `samples` per pixel (4: as the widget draws); 0 for none.
    explicit OffscreenSceneRenderer(int samples = 0);
    ~OffscreenSceneRenderer();

    bool isValid() const;
    // Italian, empty when valid.
    QString errorText() const;

    // The scene at `size` pixels, first row at the top; a null image when
    // drawing is impossible.
    QImage render(const std::vector<SceneNode>& nodes, uint64_t serial, const SceneCamera& camera,
                  const SceneLights& lights, QSize size);
    // Draws and waits for the GPU, without reading back (for measuring).
    bool renderOnly(const std::vector<SceneNode>& nodes, uint64_t serial, const SceneCamera& camera,
                    const SceneLights& lights, QSize size);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor::render
