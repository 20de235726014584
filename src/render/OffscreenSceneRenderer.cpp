/*
 * Owns a SceneRenderer together with the offscreen context and framebuffer it draws into. The
 * constructor opens the target first, because the renderer compiles its shaders in whatever
 * context is current. Both drawing calls then take a turn, bind the framebuffer through begin(),
 * draw, and end with takeImage() or finish(), which release it again.
 */
#include "render/OffscreenSceneRenderer.h"

#include "render/DrawingTurns.h"
#include "render/OffscreenTarget.h"

#include <QImage>

namespace zevor::render {

struct OffscreenSceneRenderer::Impl {
    OffscreenTarget target;
    std::unique_ptr<SceneRenderer> renderer;
    int samples = 0;

    // Stops at the first failure, so the target is left alone when there is no usable renderer.
    bool begin(QSize size) { return renderer && renderer->isValid() && target.bind(size, samples); }
};

OffscreenSceneRenderer::OffscreenSceneRenderer(int samples) : d_(std::make_unique<Impl>()) {
    d_->samples = samples;
    const DrawingTurn turn;
    // The renderer stays null on this path, which is what makes isValid() false; open() has set
    // the error.
    if (!d_->target.open()) return;
    d_->renderer = std::make_unique<SceneRenderer>();
    if (!d_->renderer->isValid()) d_->target.error = d_->renderer->errorText();
    d_->target.doneCurrent();
}

OffscreenSceneRenderer::~OffscreenSceneRenderer() {
    const DrawingTurn turn;
    if (d_->target.makeCurrent()) {
        // The renderer deletes its textures and buffers only with a context current, so it goes
        // before doneCurrent().
        d_->renderer.reset();
        d_->target.dropFramebuffer();
        d_->target.doneCurrent();
    }
}

bool OffscreenSceneRenderer::isValid() const { return d_->renderer && d_->renderer->isValid(); }
QString OffscreenSceneRenderer::errorText() const { return d_->target.error; }

QImage OffscreenSceneRenderer::render(const std::vector<SceneNode>& nodes, uint64_t serial, const SceneCamera& camera,
                                      const SceneLights& lights, QSize size) {
    const DrawingTurn turn;
    if (!d_->begin(size)) return {};
    d_->renderer->render(nodes, serial, camera, lights, size);
    return d_->target.takeImage().convertToFormat(QImage::Format_RGB32);
}

bool OffscreenSceneRenderer::renderOnly(const std::vector<SceneNode>& nodes, uint64_t serial,
                                        const SceneCamera& camera, const SceneLights& lights, QSize size) {
    const DrawingTurn turn;
    if (!d_->begin(size)) return false;
    d_->renderer->render(nodes, serial, camera, lights, size);
    d_->target.finish();
    return true;
}

}  // namespace zevor::render
