/*
 * Renders layer trees offscreen, either into a picture or only until the GPU is done. The
 * constructor opens the target and makes the renderer in its context; each draw then takes a turn,
 * binds the target at the pixel size and runs the renderer. Between draws, queued flushes free
 * textures that were let go elsewhere.
 */
#include "render/OffscreenRenderer.h"

#include "render/DrawingTurns.h"
#include "render/OffscreenTarget.h"

#include <QImage>
#include <QObject>

#include <cmath>

namespace zevor::render {

struct OffscreenRenderer::Impl {
    QObject queue;  // the flushes asked from other threads run on this renderer's thread; goes last
    OffscreenTarget target;
    std::unique_ptr<GLRenderer> renderer;
    RenderStats none;

    // Fills `px` for the caller, which passes it on to the renderer, so target and drawing agree.
    // Halves round away from zero: 67 points at scale 0.5 are 33.5, hence 34 pixels.
    bool begin(QSizeF pointSize, double scale, QSize* px) {
        if (!renderer || !renderer->isValid()) return false;
        *px = QSize(int(std::lround(pointSize.width() * scale)), int(std::lround(pointSize.height() * scale)));
        return target.bind(*px);
    }
};

OffscreenRenderer::OffscreenRenderer() : d_(std::make_unique<Impl>()) {
    const DrawingTurn turn;
    if (!d_->target.open()) return;
    d_->renderer = std::make_unique<GLRenderer>();
    if (!d_->renderer->isValid()) d_->target.error = d_->renderer->errorText();
    // Pictures another context let go are freed only once this one draws again.
    d_->renderer->setFlushRequest(queuedFlushRequest(d_->queue, [d = d_.get()] {
        // The flush runs later, outside the constructor's turn, so it takes its own.
        const DrawingTurn turn;
        d->target.releaseTexturesDeletedElsewhere();
    }));
    d_->target.doneCurrent();
}

OffscreenRenderer::~OffscreenRenderer() {
    const DrawingTurn turn;
    // Renderer and framebuffer are released while their context is current, the renderer first.
    if (d_->target.makeCurrent()) {
        d_->renderer.reset();
        d_->target.dropFramebuffer();
        d_->target.doneCurrent();
    }
}

bool OffscreenRenderer::isValid() const { return d_->renderer && d_->renderer->isValid(); }
QString OffscreenRenderer::errorText() const { return d_->target.error; }

QImage OffscreenRenderer::render(Layer& root, QSizeF pointSize, double scale, double now, QColor clear) {
    const DrawingTurn turn;
    QSize px;
    if (!d_->begin(pointSize, scale, &px)) return {};
    d_->renderer->render(root, px, scale, now, clear);
    // takeImage() reads the finished drawing back; renderOnly() leaves this out and calls finish()
    // instead, so its timing excludes the copy.
    return d_->target.takeImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool OffscreenRenderer::renderOnly(Layer& root, QSizeF pointSize, double scale, double now, QColor clear) {
    const DrawingTurn turn;
    QSize px;
    if (!d_->begin(pointSize, scale, &px)) return false;
    d_->renderer->render(root, px, scale, now, clear);
    d_->target.finish();
    return true;
}

// The reference shows the latest draw's figures, or the untouched `none` when no renderer was
// made.
const RenderStats& OffscreenRenderer::lastStats() const {
    return d_->renderer ? d_->renderer->lastStats() : d_->none;
}

}  // namespace zevor::render
