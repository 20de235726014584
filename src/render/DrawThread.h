#pragma once
// A thread of its own that draws with an OpenGL context in the share group and
// a renderer keeping its own textures (made on first use, with a surface
// current). It runs the jobs handed to it in order; a job posted under a key
// whose previous job has not started yet takes that one's place, since only
// the newest picture is worth drawing. Made, fed and stopped on the main
// thread; the jobs run on the drawing thread.

#include "render/GLRenderer.h"

#include <QSurfaceFormat>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QOpenGLContext;
class QSurface;
class QThread;

namespace zevor::render {

class DrawThread {
public:
    // Runs on the drawing thread; the context is not current when it starts.
    using Job = std::function<void(DrawThread&)>;

    // Null when no context can be made in the share group.
    static std::unique_ptr<DrawThread> start(const QSurfaceFormat& format, const QString& name);
    ~DrawThread();
    DrawThread(const DrawThread&) = delete;
    DrawThread& operator=(const DrawThread&) = delete;

    // Queues `job`. Returns the ticket of the job it replaced (same key, not
    // started yet), which is dropped unrun; once stopped, `job` itself is
    // dropped and its own ticket returned. `order`: its place among the
    // drawing threads waiting for the turn (none: the thread's own); of the
    // jobs waiting, the lowest order starts first, the same in the order posted.
    std::optional<uint64_t> post(uint64_t key, uint64_t ticket, Job job, std::optional<int> order = std::nullopt);
    // Drops the jobs not started yet.
    void clear();
    // Jobs waiting to start.
    size_t waiting() const;
    // Its place among the drawing threads waiting for the turn (setDrawingTurnOrder).
    void setTurnOrder(int order) { turnOrder_ = order; }

    // Waits for the running job and drops the rest. With `cleanup`, `release`
    // runs on the thread with `cleanup` current, then the renderer is deleted
    // there; without, both are left to the share group.
    void stop(QSurface* cleanup, std::function<void()> release = {});

    // Drawing thread only.
    QOpenGLContext& context() { return *context_; }
    // Needs the context current, with the surface its jobs draw on; null when
    // it cannot draw.
    GLRenderer* renderer();

    // The key of the flush the renderer asks for when other contexts let
    // pictures go (owners post under other keys), and its order: after the frames.
    static constexpr uint64_t kFlushKey = ~uint64_t(0);
    static constexpr int kFlushOrder = 4;

private:
    struct Waiting {
        uint64_t key;
        uint64_t ticket;
        Job job;
        int turnOrder = 0;
        bool expected = false;  // announced to the turns (expectDrawingTurn)
    };
    static void dropExpected(const std::deque<Waiting>& dropped);
    explicit DrawThread(std::unique_ptr<QOpenGLContext> context);
    void run();

    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<GLRenderer> renderer_;
    std::unique_ptr<QThread> thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting> jobs_;
    QSurface* cleanup_ = nullptr;
    std::function<void()> release_;
    bool quit_ = false;
    std::atomic<int> turnOrder_ = 0;
};

}  // namespace zevor::render
