/*
 * Passes drawing jobs to a DrawThread and brings the pictures back through a queue. draw() files
 * the callback under a new ticket and posts the job; the job paints through Canvas and calls
 * finish(), which stores the result and wakes the main thread; poll() matches tickets to
 * callbacks. The mutex guards finished_ and wakePosted_, which both threads touch, while waiting_
 * belongs to the main thread and needs no lock.
 */
#include "render/PictureDrawer.h"

#include "render/DrawThread.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <map>

namespace zevor::render {

namespace {

constexpr int kMaxSide = 16384;
// Frame buffers kept for sizes drawn lately (tiles of a bar share a few sizes).
constexpr size_t kKeptSizes = 4;

}  // namespace

struct PictureDrawer::Canvas {
    std::map<std::pair<int, int>, std::unique_ptr<QOpenGLFramebufferObject>> fbos;

    // Finds or makes the framebuffer for a size; null when OpenGL could not make it. The context
    // must be current.
    QOpenGLFramebufferObject* fbo(QSize size) {
        const std::pair<int, int> key{size.width(), size.height()};
        auto it = fbos.find(key);
        if (it == fbos.end()) {
            // No order of use is kept, so a fifth size empties the map and starts again with one
            // entry.
            if (fbos.size() >= kKeptSizes) fbos.clear();
            QOpenGLFramebufferObjectFormat fmt;
            fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
            fmt.setInternalTextureFormat(GL_RGBA8);
            it = fbos.emplace(key, std::make_unique<QOpenGLFramebufferObject>(size, fmt)).first;
        }
        return it->second->isValid() ? it->second.get() : nullptr;
    }

    // Draws one job and reads it back; each failure gives a null image. `stats` is written only
    // for a job with a root and otherwise keeps the caller's defaults.
    QImage draw(DrawThread& t, QSurface* surface, const Job& job, RenderStats* stats) {
        const QSize size = job.pixels;
        if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide) return {};
        if (!t.context().makeCurrent(surface)) return {};
        GLRenderer* renderer = t.renderer();
        QOpenGLFramebufferObject* target = renderer ? fbo(size) : nullptr;
        if (!target || !target->bind()) return {};
        QOpenGLFunctions* gl = t.context().functions();
        if (job.root) {
            renderer->render(*job.root, size, job.scale, job.now, job.clear);
            *stats = renderer->lastStats();
        } else {
            // The picture is premultiplied, so the clear colour must be too: white at alpha 0.5
            // clears to 0.5 in all four channels.
            const QColor c = job.clear.toRgb();
            gl->glClearColor(float(c.redF() * c.alphaF()), float(c.greenF() * c.alphaF()), float(c.blueF() * c.alphaF()),
                             float(c.alphaF()));
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        // Rows of 4-byte pixels need no padding at this alignment, so they land exactly on the
        // image's own rows.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl->glReadPixels(0, 0, size.width(), size.height(), GL_BGRA, GL_UNSIGNED_BYTE, picture.bits());
        target->release();
        // The frame buffer holds the bottom row first.
        picture.mirror(false, true);
        return picture;
    }
};

PictureDrawer::PictureDrawer(int maxInFlight, QObject* parent)
    : QObject(parent), maxInFlight_(std::max(1, maxInFlight)), canvas_(std::make_shared<Canvas>()) {
    // From here on a null thread_ marks the drawer as invalid, and draw() refuses every job.
    if (!shareContext()) {
        error_ = QStringLiteral("OpenGL non disponibile su questo schermo.");
        return;
    }
    // Made here because Qt wants offscreen surfaces created on the GUI thread; the jobs only
    // borrow the pointer.
    surface_ = std::make_unique<QOffscreenSurface>();
    surface_->setFormat(surfaceFormat());
    surface_->create();
    if (surface_->isValid()) thread_ = DrawThread::start(surfaceFormat(), QStringLiteral("vostrane.picture"));
    if (!thread_) error_ = QStringLiteral("Impossibile creare il contesto OpenGL.");
}

PictureDrawer::~PictureDrawer() { stop(); }

bool PictureDrawer::isValid() const { return thread_ != nullptr; }
QString PictureDrawer::errorText() const { return error_; }

bool PictureDrawer::draw(uint64_t key, Job job, Done done) {
    // The limit is checked before any replacement, so with `maxInFlight` pictures under way even a
    // job for a key already queued is refused.
    if (!thread_ || inFlight() >= maxInFlight_) return false;
    const uint64_t ticket = nextTicket_++;
    waiting_.emplace(ticket, std::move(done));
    QSurface* surface = surface_.get();
    const auto replaced = thread_->post(key, ticket, [this, ticket, surface, job = std::move(job)](DrawThread& t) {
        Finished f{ticket, {}, {}};
        f.picture = canvas_->draw(t, surface, job, &f.stats);
        finish(std::move(f));
    });
    // The replaced job's caller hears of it from poll(), never inside draw().
    if (replaced) finish(Finished{*replaced, {}, {}});
    return true;
}

// On the drawing thread.
void PictureDrawer::finish(Finished f) {
    bool wake = false;
    {
        // draw() also comes here, on the main thread, for a replaced job.
        std::lock_guard lock(mutex_);
        finished_.push_back(std::move(f));
        // Only the first result since the last poll() posts a wake-up: three pictures finished
        // before the main loop runs cost one event.
        wake = !wakePosted_;
        wakePosted_ = true;
    }
    // Posted to this object: dropped with it if it goes first (after the join).
    if (wake) QMetaObject::invokeMethod(this, [this] { poll(); }, Qt::QueuedConnection);
}

void PictureDrawer::poll() {
    std::vector<Finished> ready;
    {
        std::lock_guard lock(mutex_);
        ready.swap(finished_);
        // Reset under the same lock as the swap, so a picture finishing right after it posts a new
        // wake-up.
        wakePosted_ = false;
    }
    // Callbacks run only after waiting_ is up to date and the lock is released, so one may call
    // draw() again and find its slot free.
    std::vector<std::pair<Done, QImage>> out;
    for (Finished& f : ready) {
        auto it = waiting_.find(f.ticket);
        if (it == waiting_.end()) continue;  // dropped meanwhile
        out.emplace_back(std::move(it->second), std::move(f.picture));
        waiting_.erase(it);
        stats_ = f.stats;
    }
    for (auto& [done, picture] : out)
        if (done) done(std::move(picture));
    if (!out.empty()) emit delivered();
}

// A picture being drawn right now still reaches finished_ later. poll() then finds no callback for
// its ticket and skips it; tickets count upwards, so it cannot be taken for a newer job.
void PictureDrawer::drop() {
    if (thread_) thread_->clear();
    waiting_.clear();
    std::lock_guard lock(mutex_);
    // wakePosted_ stays as it is: a wake-up already posted still runs poll(), which resets it.
    finished_.clear();
}

void PictureDrawer::stop() {
    if (!thread_) return;
    // The framebuffers belong to the drawing thread's context, so their release is handed to that
    // thread's stop along with the surface.
    thread_->stop(surface_.get(), [canvas = canvas_] { canvas->fbos.clear(); });
    thread_.reset();
    waiting_.clear();
    std::lock_guard lock(mutex_);
    finished_.clear();
}

}  // namespace zevor::render
