#pragma once
// Draws frozen layer trees (LayerSnapshot::take) offscreen on a thread of its
// own and hands the pictures back to the main thread later: the main thread
// only queues, never waits for the drawing or the read-back. A job queued
// under a key whose previous job has not started yet replaces it; at most
// `maxInFlight` pictures are under way at once (more are refused).
// Main thread only (the pictures arrive on it).

#include "render/GLRenderer.h"
#include "render/Layer.h"

#include <QColor>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QOffscreenSurface;

namespace zevor::render {

class DrawThread;

class PictureDrawer final : public QObject {
    Q_OBJECT
public:
    explicit PictureDrawer(int maxInFlight = 2, QObject* parent = nullptr);
    ~PictureDrawer() override;

    bool isValid() const;
    // Italian, empty when valid.
    QString errorText() const;

    struct Job {
        LayerPtr root;  // frozen; null draws `clear` only
        QSize pixels;
        double scale = 1;  // pixels per point
        double now = 0;    // media clock, for animations
        QColor clear = Qt::black;
    };
    // The picture (top row first, premultiplied 32-bit ARGB) reaches `done`
    // on the main thread; a null one when it was lost or replaced. False when
    // the job was refused; `done` is then never called.
    using Done = std::function<void(QImage)>;
    bool draw(uint64_t key, Job job, Done done);

    // Hands over the finished pictures now (they also arrive by themselves
    // when the main loop runs).
    void poll();
    // Pictures queued, being drawn or finished and not handed over yet.
    int inFlight() const { return int(waiting_.size()); }
    // The pictures under way are dropped: their `done` is never called.
    void drop();
    // Ends the thread (waits for the picture being drawn); draws are refused
    // afterwards. The destructor stops too.
    void stop();

    // Of the last picture handed over.
    const RenderStats& lastStats() const { return stats_; }

signals:
    // After pictures were handed over.
    void delivered();

private:
    struct Finished {
        uint64_t ticket;
        QImage picture;
        RenderStats stats;
    };
    struct Canvas;  // the drawing thread's frame buffers
    void finish(Finished f);

    const int maxInFlight_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::shared_ptr<Canvas> canvas_;
    std::unique_ptr<DrawThread> thread_;
    QString error_;
    uint64_t nextTicket_ = 1;
    std::unordered_map<uint64_t, Done> waiting_;
    std::mutex mutex_;
    std::vector<Finished> finished_;
    bool wakePosted_ = false;
    RenderStats stats_;
};

}  // namespace zevor::render
