/*
 * Draws mesh scenes into an offscreen target and returns them as pictures, or only waits for the
 * GPU. Each operation takes a drawing turn, lets begin() check the renderer and bind the target,
 * and then draws or uploads. The renderer and its buffers stay between calls, so a geometry that
 * remains in the scene is not written again.
 */
#include "render/OffscreenMeshRenderer.h"

#include "render/DrawingTurns.h"
#include "render/OffscreenTarget.h"

#include <limits>

namespace zevor::render {

struct OffscreenMeshRenderer::Impl {
    OffscreenTarget target;
    std::unique_ptr<MeshSceneRenderer> renderer;
    int samples = 0;
    MeshStats none;

    // The order matters: the target is bound only once there is a valid renderer.
    bool begin(QSize size) { return renderer && renderer->isValid() && target.bind(size, samples); }
};

// The renderer is made between open() and doneCurrent(), as its constructor needs a current
// context. Its error is copied into the target, where errorText() looks.
OffscreenMeshRenderer::OffscreenMeshRenderer(int samples) : d_(std::make_unique<Impl>()) {
    d_->samples = samples;
    const DrawingTurn turn;
    if (!d_->target.open()) return;
    d_->renderer = std::make_unique<MeshSceneRenderer>();
    // A picture is one frame: everything goes in it.
    d_->renderer->uploadBudget = std::numeric_limits<size_t>::max();
    if (!d_->renderer->isValid()) d_->target.error = d_->renderer->errorText();
    d_->target.doneCurrent();
}

OffscreenMeshRenderer::~OffscreenMeshRenderer() {
    const DrawingTurn turn;
    if (d_->target.makeCurrent()) {
        d_->renderer.reset();
        d_->target.dropFramebuffer();
        d_->target.doneCurrent();
    }
}

bool OffscreenMeshRenderer::isValid() const { return d_->renderer && d_->renderer->isValid(); }
QString OffscreenMeshRenderer::errorText() const { return d_->target.error; }
// `none` gives the reference something to point to when open() failed and no renderer was made.
const MeshStats& OffscreenMeshRenderer::lastStats() const { return d_->renderer ? d_->renderer->lastStats() : d_->none; }

bool OffscreenMeshRenderer::uploadOnly(const MeshScene& scene) {
    const DrawingTurn turn;
    // Uploads don't depend on the framebuffer's size, so one pixel is enough.
    if (!d_->begin(QSize(1, 1))) return false;
    d_->renderer->upload(scene);
    d_->target.finish();
    return true;
}

void OffscreenMeshRenderer::setUploadBudget(size_t bytes) {
    if (d_->renderer) d_->renderer->uploadBudget = bytes;
}

QImage OffscreenMeshRenderer::render(const MeshScene& scene, const SceneCamera& camera, const SceneLights& lights,
                                     QSize size) {
    const DrawingTurn turn;
    if (!d_->begin(size)) return {};
    d_->renderer->render(scene, camera, lights, size);
    // RGB32 drops the alpha channel, so the picture is opaque.
    return d_->target.takeImage().convertToFormat(QImage::Format_RGB32);
}

bool OffscreenMeshRenderer::renderOnly(const MeshScene& scene, const SceneCamera& camera, const SceneLights& lights,
                                       QSize size) {
    const DrawingTurn turn;
    if (!d_->begin(size)) return false;
    d_->renderer->render(scene, camera, lights, size);
    d_->target.finish();
    return true;
}

}  // namespace zevor::render
