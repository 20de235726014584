/*
 * Runs posted jobs one at a time on a thread that owns an OpenGL context. post() queues a job
 * under the mutex and wakes run(), which picks the lowest order, lets go of the lock and runs the
 * job inside a drawing turn. stop() sets the quit flag and waits; run() then drops what is still
 * queued, cleans up and destroys the context on its own thread.
 */
#include "render/DrawThread.h"

#include "render/DrawingTurns.h"
#include "render/RenderContext.h"

#include <QOpenGLContext>
#include <QThread>

#include <algorithm>

namespace zevor::render {

std::unique_ptr<DrawThread> DrawThread::start(const QSurfaceFormat& format, const QString& name) {
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    context->setShareContext(shareContext());
    if (!context->create()) return nullptr;
    std::unique_ptr<DrawThread> d(new DrawThread(std::move(context)));
    d->thread_.reset(QThread::create([raw = d.get()] { raw->run(); }));
    d->thread_->setObjectName(name);
    // A context can be made current only on the thread it belongs to, and its present thread has
    // to hand it over, so this comes before the thread starts.
    d->context_->moveToThread(d->thread_.get());
    d->thread_->start();
    return d;
}

DrawThread::DrawThread(std::unique_ptr<QOpenGLContext> context) : context_(std::move(context)) {}

DrawThread::~DrawThread() { stop(nullptr); }

std::optional<uint64_t> DrawThread::post(uint64_t key, uint64_t ticket, Job job, std::optional<int> jobOrder) {
    std::optional<uint64_t> replaced;
    Job dropped;  // let go outside the lock
    {
        std::lock_guard lock(mutex_);
        if (quit_) return ticket;
        // Keys are unique in the queue, so the first match ends the search. The entry keeps its
        // position, order and announcement, and jobOrder is ignored: with ticket 1 waiting under a
        // key, posting ticket 2 there returns 1 and adds no entry.
        for (Waiting& w : jobs_)
            if (w.key == key) {
                replaced = w.ticket;
                dropped = std::move(w.job);
                w.ticket = ticket;
                w.job = std::move(job);
                break;
            }
        if (!replaced) {
            const int order = jobOrder.value_or(turnOrder_);
            // Announced with the mutex held, so run() cannot take the entry before its expected
            // flag is set.
            jobs_.push_back(Waiting{key, ticket, std::move(job), order, expectDrawingTurn(order)});
        }
    }
    wake_.notify_one();
    return replaced;
}

// An announcement left behind would make threads of a later order sit out the hold for work that
// never comes.
void DrawThread::dropExpected(const std::deque<Waiting>& dropped) {
    for (const Waiting& w : dropped)
        if (w.expected) dropExpectedTurn(w.turnOrder);
}

void DrawThread::clear() {
    std::deque<Waiting> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(jobs_);
    }
    dropExpected(dropped);
}

size_t DrawThread::waiting() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void DrawThread::stop(QSurface* cleanup, std::function<void()> release) {
    if (!thread_) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        cleanup_ = cleanup;
        release_ = std::move(release);
    }
    wake_.notify_one();
    // A caller drawing itself (a widget closing in its paint) lets the thread
    // finish its job and clean up meanwhile.
    const TurnLent lent;
    thread_->wait();
    thread_.reset();
}

GLRenderer* DrawThread::renderer() {
    if (!renderer_) {
        learnRasteriser(*context_);
        renderer_ = std::make_unique<GLRenderer>(TextureCaching::own);
        // The storage of pictures another context let go stays until this
        // context draws again: a thread with nothing more to draw is given
        // that little drawing to do.
        QSurface* surface = context_->surface();
        // Repeated requests share one key, so at most one flush waits. The surface current at the
        // first call is captured and has to outlive these jobs.
        renderer_->setFlushRequest([this, surface] {
            post(kFlushKey, 0, [surface](DrawThread& t) {
                if (t.context().makeCurrent(surface)) releaseTexturesDeletedElsewhere(t.context());
            }, kFlushOrder);
        });
    }
    return renderer_->isValid() ? renderer_.get() : nullptr;
}

void DrawThread::run() {
    for (;;) {
        Job job;
        int order = 0;
        bool expected = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (quit_) break;
            auto first = std::min_element(jobs_.begin(), jobs_.end(),
                                          [](const Waiting& a, const Waiting& b) { return a.turnOrder < b.turnOrder; });
            job = std::move(first->job);
            order = first->turnOrder;
            expected = first->expected;
            // Removed before it runs, so a post under the same key during the job queues a new
            // entry.
            jobs_.erase(first);
        }
        setDrawingTurnOrder(order);
        if (expected) {
            const ExpectedTurn turn(order);
            job(*this);
        } else {
            const DrawingTurn turn;
            job(*this);
        }
    }
    QSurface* cleanup;
    std::function<void()> release;
    std::deque<Waiting> dropped;
    {
        std::lock_guard lock(mutex_);
        cleanup = cleanup_;
        release = std::move(release_);
        dropped.swap(jobs_);
    }
    dropExpected(dropped);
    dropped.clear();
    const DrawingTurn turn;
    // release is skipped when cleanup is null or cannot be made current.
    const bool current = cleanup && context_->makeCurrent(cleanup);
    if (current && release) release();
    renderer_.reset();  // without a current context it deletes nothing
    if (current) context_->doneCurrent();
    context_.reset();
}

}  // namespace zevor::render
