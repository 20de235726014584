#include "render/DrawThread.h"

#include "render/RenderContext.h"

#include <QOpenGLContext>
#include <QThread>

#include <atomic>

namespace zevor::render {

namespace {

// Mesa's software rasteriser is not safe with contexts drawing on several
// threads at once: mapping a texture or a buffer walks the drawing state of
// every context of the process, unlocked, and crashes when another thread
// changes it meanwhile. There the drawing threads take turns; a GPU driver
// lets them run side by side.
std::atomic<int> softwareRasteriser{-1};  // not known yet, no, yes

// Turns in the order asked, so that no window waits behind the others'
// second and third frames (a plain mutex let one window starve for a second).
class Turns {
public:
    void take() {
        std::unique_lock lock(mutex_);
        const uint64_t mine = next_++;
        served_.wait(lock, [&] { return serving_ == mine; });
    }
    void give() {
        {
            std::lock_guard lock(mutex_);
            ++serving_;
        }
        served_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable served_;
    uint64_t next_ = 0;
    uint64_t serving_ = 0;
};

Turns& turns() {
    static Turns t;
    return t;
}

// Held for the whole of one job when the rasteriser is a software one.
class Turn {
public:
    Turn() : taken_(softwareRasteriser.load(std::memory_order_relaxed) != 0) {
        if (taken_) turns().take();
    }
    ~Turn() {
        if (taken_) turns().give();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    const bool taken_;
};

}  // namespace

std::unique_ptr<DrawThread> DrawThread::start(const QSurfaceFormat& format, const QString& name) {
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    context->setShareContext(shareContext());
    if (!context->create()) return nullptr;
    std::unique_ptr<DrawThread> d(new DrawThread(std::move(context)));
    d->thread_.reset(QThread::create([raw = d.get()] { raw->run(); }));
    d->thread_->setObjectName(name);
    d->context_->moveToThread(d->thread_.get());
    d->thread_->start();
    return d;
}

DrawThread::DrawThread(std::unique_ptr<QOpenGLContext> context) : context_(std::move(context)) {}

DrawThread::~DrawThread() { stop(nullptr); }

std::optional<uint64_t> DrawThread::post(uint64_t key, uint64_t ticket, Job job) {
    std::optional<uint64_t> replaced;
    Job dropped;  // let go outside the lock
    {
        std::lock_guard lock(mutex_);
        if (quit_) return ticket;
        for (Waiting& w : jobs_)
            if (w.key == key) {
                replaced = w.ticket;
                dropped = std::move(w.job);
                w.ticket = ticket;
                w.job = std::move(job);
                break;
            }
        if (!replaced) jobs_.push_back(Waiting{key, ticket, std::move(job)});
    }
    wake_.notify_one();
    return replaced;
}

void DrawThread::clear() {
    std::deque<Waiting> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(jobs_);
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
    thread_->wait();
    thread_.reset();
}

GLRenderer* DrawThread::renderer() {
    if (!renderer_) {
        if (softwareRasteriser.load() < 0) softwareRasteriser = isSoftwareRasteriser(*context_) ? 1 : 0;
        renderer_ = std::make_unique<GLRenderer>(TextureCaching::own);
    }
    return renderer_->isValid() ? renderer_.get() : nullptr;
}

void DrawThread::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
            if (quit_) break;
            job = std::move(jobs_.front().job);
            jobs_.pop_front();
        }
        const Turn turn;
        job(*this);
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
    dropped.clear();
    const Turn turn;
    const bool current = cleanup && context_->makeCurrent(cleanup);
    if (current && release) release();
    renderer_.reset();  // without a current context it deletes nothing
    if (current) context_->doneCurrent();
    context_.reset();
}

}  // namespace zevor::render
