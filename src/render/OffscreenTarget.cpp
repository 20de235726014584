/*
 * Holds one context, one offscreen surface and one framebuffer. After open() succeeds, each
 * picture is a bind(), the caller's drawing, and then takeImage() or finish(), both of which use
 * the framebuffer without checking it and so need a bind() that returned true.
 */
#include "render/OffscreenTarget.h"

#include "render/DrawingTurns.h"
#include "render/RenderContext.h"

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace zevor::render {

OffscreenTarget::OffscreenTarget() = default;
// Defined here because unique_ptr needs the complete types, which the header only declares.
OffscreenTarget::~OffscreenTarget() = default;

bool OffscreenTarget::open() {
    QOpenGLContext* share = shareContext();
    if (!share) {
        error = QStringLiteral("OpenGL non disponibile su questo schermo.");
        return false;
    }
    context_ = std::make_unique<QOpenGLContext>();
    context_->setFormat(surfaceFormat());
    context_->setShareContext(share);
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(surfaceFormat());
    surface_->create();
    if (!context_->create() || !surface_->isValid() || !context_->makeCurrent(surface_.get())) {
        error = QStringLiteral("Impossibile creare il contesto OpenGL.");
        return false;
    }
    learnRasteriser(*context_);
    return true;
}

bool OffscreenTarget::makeCurrent() { return context_ && surface_ && context_->makeCurrent(surface_.get()); }

void OffscreenTarget::doneCurrent() {
    if (context_) context_->doneCurrent();
}

bool OffscreenTarget::bind(QSize size, int samples) {
    // A side of 16384 passes and 16385 is refused, before the context or the old framebuffer is
    // touched.
    if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) return false;
    if (!makeCurrent()) return false;
    if (!fbo_ || fbo_->size() != size) {
        QOpenGLFramebufferObjectFormat fmt;
        // Depth has to come from here: surfaceFormat() asks for no depth bits.
        fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fmt.setInternalTextureFormat(GL_RGBA8);
        fmt.setSamples(samples);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
    }
    return fbo_->isValid() && fbo_->bind();
}

QImage OffscreenTarget::takeImage() {
    // The flip puts the top row first, since OpenGL keeps the bottom row first.
    QImage img = fbo_->toImage(true);
    fbo_->release();
    return img;
}

void OffscreenTarget::finish() {
    // Blocks until the GPU is done, so a measured time covers the drawing itself.
    context_->functions()->glFinish();
    fbo_->release();
}

void OffscreenTarget::dropFramebuffer() { fbo_.reset(); }

void OffscreenTarget::releaseTexturesDeletedElsewhere() {
    if (!makeCurrent()) return;
    // The qualifier picks the free function; the bare name would find this method.
    render::releaseTexturesDeletedElsewhere(*context_);
    doneCurrent();
}

}  // namespace zevor::render
