/*
 * Finds NDI sources and receives their pictures, with the blocking library calls kept on threads
 * of their own. NdiSources polls for names on one thread and passes changes to its own thread
 * through a queued call; makeFeed turns a source ID into an NdiFeed, which runs an NdiReceiver
 * until it is stopped. The receiver thread copies captured pictures and hands them to the feed's
 * callback. The two threads end differently: the finder is joined, the receiver is only told to
 * stop.
 */
#include "media/ndi/NdiSources.h"

#include "media/VideoFrame.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <thread>

namespace zevor::media {

// What the detached thread works on: it holds this struct by shared pointer and never the
// NdiReceiver, which may be destroyed during a capture. Apart from the atomics nothing here
// changes once the thread runs, so there is no lock.
struct NdiReceiver::Shared {
    std::shared_ptr<NdiRuntime> runtime;
    QByteArray name;
    std::function<void(QImage)> onFrame;
    std::atomic<bool> cancelled{false};
    std::shared_ptr<Counters> counters;
};

NdiReceiver::NdiReceiver(std::shared_ptr<NdiRuntime> runtime, QString ndiName, std::function<void(QImage)> onFrame)
    : shared_(std::make_shared<Shared>()), counters_(std::make_shared<Counters>()) {
    shared_->runtime = std::move(runtime);
    shared_->name = ndiName.toUtf8();
    shared_->onFrame = std::move(onFrame);
    shared_->counters = counters_;
}

NdiReceiver::~NdiReceiver() { cancel(); }

void NdiReceiver::cancel() { shared_->cancelled = true; }

void NdiReceiver::start() {
    auto s = shared_;
    // Detached: a capture waits up to 200 ms, which stopping a source must not wait for. The
    // thread holds the runtime, so the library stays loaded until it has ended, and it owns
    // nothing that outlives it (a QThread left to deleteLater leaked when it ended after the
    // event loop had stopped).
    std::thread([s] {
        // Linux thread names hold at most 15 characters, which this one fills.
        pthread_setname_np(pthread_self(), "vostrane.ndi.re");
        auto& rt = *s->runtime;
        // Runs on the early returns too, and after recvDestroy on the normal way out.
        auto finish = qScopeGuard([&] { s->counters->ended = true; });
        if (!rt.recvCreate || !rt.recvCapture || !rt.recvFreeVideo) return;
        NDIlib_recv_create_v3_t settings{};
        settings.source_to_connect_to.p_ndi_name = s->name.constData();
        settings.color_format = 0;
        settings.bandwidth = 100;
        settings.allow_video_fields = false;
        settings.p_ndi_recv_name = "KIVO Zevor";
        NDIlib_recv_instance_t recv = rt.recvCreate(&settings);
        if (!recv) return;
        while (!s->cancelled) {
            NDIlib_video_frame_v2_t frame{};
            const int type = rt.recvCapture(recv, &frame, nullptr, nullptr, 200);
            if (type != NDIlib_frame_type_video) continue;
            RawFrame raw;
            raw.width = frame.xres;
            raw.height = frame.yres;
            raw.stride = frame.line_stride_in_bytes;
            raw.fourcc = frame.FourCC;
            raw.data = frame.p_data;
            std::optional<QImage> img = copyFrame(raw);
            // The library's buffer goes back before the result is looked at, so refused pictures
            // are returned as well. The image must therefore not point into p_data.
            rt.recvFreeVideo(recv, &frame);
            if (!img) {
                ++s->counters->refused;
                continue;
            }
            ++s->counters->accepted;
            // Called on this thread. A picture still being copied when cancel() comes is dropped,
            // but a call already under way is not waited for, so what onFrame uses must outlive
            // cancel().
            if (!s->cancelled && s->onFrame) s->onFrame(std::move(*img));
        }
        if (rt.recvDestroy) rt.recvDestroy(recv);
    }).detach();
}

std::shared_ptr<NdiFeed> NdiFeed::make(std::shared_ptr<NdiRuntime> runtime, QString ndiName) {
    auto feed = std::make_shared<NdiFeed>(std::move(runtime), std::move(ndiName));
    feed->restartIfNeeded();
    return feed;
}

NdiFeed::NdiFeed(std::shared_ptr<NdiRuntime> runtime, QString ndiName)
    : runtime_(std::move(runtime)), name_(std::move(ndiName)) {}

void NdiFeed::restartIfNeeded() {
    // A receiver already there is left alone; after stopSource a new one is made. Without a ready
    // runtime the feed exists but gets no pictures.
    if (receiver_ || !runtime_ || !runtime_->isReady()) return;
    receiver_ = std::make_unique<NdiReceiver>(runtime_, name_, deliverer());
    receiver_->start();
}

void NdiFeed::stopSource() { receiver_.reset(); }

NdiSources::NdiSources(std::shared_ptr<NdiRuntime> runtime, double period, QObject* parent)
    : QObject(parent), runtime_(std::move(runtime)), period_(period) {
    // With no thread started the list stays empty; hence the joinable() test in the destructor.
    if (!runtime_ || !runtime_->isReady() || !runtime_->findCreate) return;
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "vostrane.ndi.fi");
        NDIlib_find_create_t settings{true, nullptr, nullptr};
        NDIlib_find_instance_t finder = runtime_->findCreate(&settings);
        QStringList last;
        auto wait = std::chrono::milliseconds(500);
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                // True only when quitting; a timeout gives false and goes on to poll.
                if (wake_.wait_for(lock, wait, [this] { return quit_; })) break;
            }
            wait = std::chrono::milliseconds(qint64(period_ * 1000));
            if (!finder || !runtime_->findSources) continue;
            uint32_t count = 0;
            const NDIlib_source_t* sources = runtime_->findSources(finder, &count);
            if (!sources) continue;
            QStringList names;
            for (uint32_t i = 0; i < count; ++i)
                if (sources[i].p_ndi_name) names << QString::fromUtf8(sources[i].p_ndi_name);
            // Sorted so that the same sources in another order do not count as a change.
            std::sort(names.begin(), names.end());
            if (names == last) continue;
            last = names;
            // names_ belongs to the object's thread, so the list is sent there and not written
            // here.
            QMetaObject::invokeMethod(this, [this, names] { setNames(names); }, Qt::QueuedConnection);
        }
        if (finder && runtime_->findDestroy) runtime_->findDestroy(finder);
    });
}

NdiSources::~NdiSources() {
    {
        // Set under the lock so that the change cannot fall between the thread's test of quit_ and
        // its sleep: the wake would be lost and the join would wait out a whole period.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void NdiSources::setNames(QStringList names) {
    if (names == names_) return;
    names_ = std::move(names);
    emit changed();
}

std::vector<LiveSourceInfo> NdiSources::list() const {
    std::vector<LiveSourceInfo> out;
    for (const QString& n : names_) out.push_back(ndiSource(n));
    return out;
}

std::shared_ptr<FrameFeed> NdiSources::makeFeed(const QString& sourceID) {
    return NdiFeed::make(runtime_, sourceTail(sourceID, LiveSourceKind::ndi));
}

}  // namespace zevor::media
