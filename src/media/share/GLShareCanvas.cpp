#include "media/share/GLShareCanvas.h"

#include "playback/PlaybackEngine.h"
#include "platform/Time.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <array>
#include <cstring>

namespace zevor::media {

namespace {

struct ReadBack {
    GLuint buffer = 0;
    GLsizeiptr capacity = 0;
    // Each read-back has its frame buffer, so a draw never waits for the
    // reading of the previous picture.
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    GLsync fence = nullptr;
    QSize size;
    std::function<void(QImage)> done;
    bool busy = false;
};

}  // namespace

struct GLShareCanvas::Impl {
    PlaybackEngine& engine;
    StageView::Services services;
    const MediaClock& clock;
    std::unique_ptr<QOpenGLContext> context;
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<render::GLRenderer> renderer;
    std::unique_ptr<StageView> view;
    std::array<ReadBack, 2> readBacks;
    QString error;
    render::RenderStats none;

    Impl(PlaybackEngine& e, StageView::Services s, const MediaClock& c) : engine(e), services(std::move(s)), clock(c) {}

    bool current() { return context && surface && context->makeCurrent(surface.get()); }

    void dropBuffers() {
        auto* gl = context->extraFunctions();
        for (ReadBack& r : readBacks) {
            if (r.fence) gl->glDeleteSync(r.fence);
            if (r.buffer) gl->glDeleteBuffers(1, &r.buffer);
            r = ReadBack{};
        }
    }
};

GLShareCanvas::GLShareCanvas(PlaybackEngine& engine, StageView::Services services, const MediaClock& clock)
    : d_(std::make_unique<Impl>(engine, std::move(services), clock)) {
    QOpenGLContext* share = render::shareContext();
    if (!share) {
        d_->error = QStringLiteral("OpenGL non disponibile su questo schermo.");
        return;
    }
    d_->context = std::make_unique<QOpenGLContext>();
    d_->context->setFormat(render::surfaceFormat());
    d_->context->setShareContext(share);
    d_->surface = std::make_unique<QOffscreenSurface>();
    d_->surface->setFormat(render::surfaceFormat());
    d_->surface->create();
    if (!d_->context->create() || !d_->surface->isValid() || !d_->current()) {
        d_->error = QStringLiteral("Impossibile creare il contesto OpenGL.");
        return;
    }
    d_->renderer = std::make_unique<render::GLRenderer>();
    if (!d_->renderer->isValid()) d_->error = d_->renderer->errorText();
    d_->context->doneCurrent();
}

GLShareCanvas::~GLShareCanvas() {
    d_->view.reset();
    if (d_->current()) {
        d_->dropBuffers();
        d_->renderer.reset();
        d_->context->doneCurrent();
    }
}

bool GLShareCanvas::isValid() const { return d_->renderer && d_->renderer->isValid(); }
QString GLShareCanvas::errorText() const { return d_->error; }

int GLShareCanvas::inFlight() const {
    int n = 0;
    for (const ReadBack& r : d_->readBacks) n += r.busy ? 1 : 0;
    return n;
}

const render::RenderStats& GLShareCanvas::lastStats() const {
    return d_->renderer ? d_->renderer->lastStats() : d_->none;
}

bool GLShareCanvas::draw(QSize size, std::function<void(QImage)> done) {
    if (!isValid() || size.isEmpty()) return false;
    poll();
    ReadBack* slot = nullptr;
    for (ReadBack& r : d_->readBacks)
        if (!r.busy) {
            slot = &r;
            break;
        }
    if (!slot || !d_->current()) return false;
    auto* gl = d_->context->extraFunctions();
    auto& fbo = slot->fbo;
    if (!fbo || fbo->size() != size) {
        QOpenGLFramebufferObjectFormat fmt;
        fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fmt.setInternalTextureFormat(GL_RGBA8);
        fbo = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
    }
    if (!fbo->isValid() || !fbo->bind()) return false;
    if (!d_->view) {
        d_->view = std::make_unique<StageView>(d_->engine, StageSource::program(), d_->services);
        d_->view->setDisplayScale(1.0);
    }
    // One point per pixel of the canvas.
    d_->view->setViewSize(QSizeF(size));
    d_->renderer->render(*d_->view->rootLayer(), size, 1.0, d_->clock.now(), Qt::black);

    const GLsizeiptr bytes = GLsizeiptr(size.width()) * 4 * size.height();
    if (!slot->buffer) gl->glGenBuffers(1, &slot->buffer);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, slot->buffer);
    if (slot->capacity != bytes) {
        gl->glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
        slot->capacity = bytes;
    }
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot->fence = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gl->glFlush();
    fbo->release();
    // Other views of the main thread find no context of ours current.
    d_->context->doneCurrent();
    slot->size = size;
    slot->done = std::move(done);
    slot->busy = true;
    return true;
}

void GLShareCanvas::poll() {
    bool any = false;
    for (const ReadBack& r : d_->readBacks) any = any || r.busy;
    if (!any || !d_->current()) return;
    auto* gl = d_->context->extraFunctions();
    std::vector<std::pair<std::function<void(QImage)>, QImage>> ready;
    for (ReadBack& r : d_->readBacks) {
        if (!r.busy) continue;
        // A zero time-out only asks; the main thread never waits for the GPU.
        const GLenum state = gl->glClientWaitSync(r.fence, 0, 0);
        if (state == GL_TIMEOUT_EXPIRED) continue;
        QImage picture;
        if (state != GL_WAIT_FAILED) {
            gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
            const auto* data = static_cast<const uint8_t*>(
                gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, r.capacity, GL_MAP_READ_BIT));
            if (data) {
                picture = QImage(r.size, QImage::Format_ARGB32_Premultiplied);
                const qsizetype row = qsizetype(r.size.width()) * 4;
                // The frame buffer holds the bottom row first.
                for (int y = 0; y < r.size.height(); ++y)
                    std::memcpy(picture.scanLine(y), data + row * (r.size.height() - 1 - y), size_t(row));
                gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
            gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        gl->glDeleteSync(r.fence);
        r.fence = nullptr;
        r.busy = false;
        ready.emplace_back(std::move(r.done), std::move(picture));
        r.done = {};
    }
    d_->context->doneCurrent();
    for (auto& [done, picture] : ready)
        if (done) done(std::move(picture));
}

void GLShareCanvas::release() {
    d_->view.reset();
    if (d_->current()) {
        d_->dropBuffers();
        d_->context->doneCurrent();
    }
}

}  // namespace zevor::media
