#include "render/OffscreenSceneRenderer.h"

#include "render/DrawingTurns.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace zevor::render {

struct OffscreenSceneRenderer::Impl {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<SceneRenderer> renderer;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    QString error;
    int samples = 0;

    bool begin(QSize size) {
        if (!renderer || !renderer->isValid()) return false;
        if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) return false;
        if (!context->makeCurrent(surface.get())) return false;
        if (!fbo || fbo->size() != size) {
            QOpenGLFramebufferObjectFormat fmt;
            fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            fmt.setInternalTextureFormat(GL_RGBA8);
            fmt.setSamples(samples);
            fbo = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
        }
        return fbo->isValid() && fbo->bind();
    }
};

OffscreenSceneRenderer::OffscreenSceneRenderer(int samples) : d_(std::make_unique<Impl>()) {
    d_->samples = samples;
    QOpenGLContext* share = shareContext();
    if (!share) {
        d_->error = QStringLiteral("OpenGL non disponibile su questo schermo.");
        return;
    }
    d_->context = std::make_unique<QOpenGLContext>();
    d_->context->setFormat(surfaceFormat());
    d_->context->setShareContext(share);
    d_->surface = std::make_unique<QOffscreenSurface>();
    d_->surface->setFormat(surfaceFormat());
    d_->surface->create();
    const DrawingTurn turn;
    if (!d_->context->create() || !d_->surface->isValid() || !d_->context->makeCurrent(d_->surface.get())) {
        d_->error = QStringLiteral("Impossibile creare il contesto OpenGL.");
        return;
    }
    learnRasteriser(*d_->context);
    d_->renderer = std::make_unique<SceneRenderer>();
    if (!d_->renderer->isValid()) d_->error = d_->renderer->errorText();
    d_->context->doneCurrent();
}

OffscreenSceneRenderer::~OffscreenSceneRenderer() {
    const DrawingTurn turn;
    if (d_->context && d_->surface && d_->context->makeCurrent(d_->surface.get())) {
        d_->renderer.reset();
        d_->fbo.reset();
        d_->context->doneCurrent();
    }
}

bool OffscreenSceneRenderer::isValid() const { return d_->renderer && d_->renderer->isValid(); }
QString OffscreenSceneRenderer::errorText() const { return d_->error; }

QImage OffscreenSceneRenderer::render(const std::vector<SceneNode>& nodes, uint64_t serial, const SceneCamera& camera,
                                      const SceneLights& lights, QSize size) {
    const DrawingTurn turn;
    if (!d_->begin(size)) return {};
    d_->renderer->render(nodes, serial, camera, lights, size);
    QImage img = d_->fbo->toImage(true);
    d_->fbo->release();
    return img.convertToFormat(QImage::Format_RGB32);
}

bool OffscreenSceneRenderer::renderOnly(const std::vector<SceneNode>& nodes, uint64_t serial,
                                        const SceneCamera& camera, const SceneLights& lights, QSize size) {
    const DrawingTurn turn;
    if (!d_->begin(size)) return false;
    d_->renderer->render(nodes, serial, camera, lights, size);
    d_->context->functions()->glFinish();
    d_->fbo->release();
    return true;
}

}  // namespace zevor::render
