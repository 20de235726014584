#include "render/OffscreenRenderer.h"

#include "render/DrawingTurns.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <cmath>

namespace zevor::render {

struct OffscreenRenderer::Impl {
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<GLRenderer> renderer;
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    QString error;
    RenderStats none;

    bool begin(QSizeF pointSize, double scale, QSize* px) {
        if (!renderer || !renderer->isValid()) return false;
        const QSize size(int(std::lround(pointSize.width() * scale)), int(std::lround(pointSize.height() * scale)));
        if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) return false;
        if (!context->makeCurrent(surface.get())) return false;
        if (!fbo || fbo->size() != size) {
            QOpenGLFramebufferObjectFormat fmt;
            fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            fmt.setInternalTextureFormat(GL_RGBA8);
            fbo = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
        }
        if (!fbo->isValid() || !fbo->bind()) return false;
        *px = size;
        return true;
    }
};

OffscreenRenderer::OffscreenRenderer() : d_(std::make_unique<Impl>()) {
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
    d_->renderer = std::make_unique<GLRenderer>();
    if (!d_->renderer->isValid()) d_->error = d_->renderer->errorText();
    d_->context->doneCurrent();
}

OffscreenRenderer::~OffscreenRenderer() {
    const DrawingTurn turn;
    if (d_->context && d_->surface && d_->context->makeCurrent(d_->surface.get())) {
        d_->renderer.reset();
        d_->fbo.reset();
        d_->context->doneCurrent();
    }
}

bool OffscreenRenderer::isValid() const { return d_->renderer && d_->renderer->isValid(); }
QString OffscreenRenderer::errorText() const { return d_->error; }

QImage OffscreenRenderer::render(Layer& root, QSizeF pointSize, double scale, double now, QColor clear) {
    const DrawingTurn turn;
    QSize px;
    if (!d_->begin(pointSize, scale, &px)) return {};
    d_->renderer->render(root, px, scale, now, clear);
    QImage img = d_->fbo->toImage(true);
    d_->fbo->release();
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool OffscreenRenderer::renderOnly(Layer& root, QSizeF pointSize, double scale, double now, QColor clear) {
    const DrawingTurn turn;
    QSize px;
    if (!d_->begin(pointSize, scale, &px)) return false;
    d_->renderer->render(root, px, scale, now, clear);
    d_->context->functions()->glFinish();
    d_->fbo->release();
    return true;
}

const RenderStats& OffscreenRenderer::lastStats() const {
    return d_->renderer ? d_->renderer->lastStats() : d_->none;
}

}  // namespace zevor::render
