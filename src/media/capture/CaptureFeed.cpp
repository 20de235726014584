/*
 * Opens one device and passes its frames to the base class's deliverer. stream_ is the state that
 * decides: set while a capture is held, null when opening failed, the device ended or the source
 * was stopped. start() acts only on null, so asking again is harmless.
 */
#include "media/capture/CaptureFeed.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zevor::media {

std::shared_ptr<CaptureFeed> CaptureFeed::make(CaptureBackend& backend, QString deviceID) {
    // start() needs weak_from_this(), which is empty until a shared_ptr owns the feed, so it
    // cannot run in the constructor.
    auto feed = std::make_shared<CaptureFeed>(backend, std::move(deviceID));
    feed->start();
    return feed;
}

CaptureFeed::CaptureFeed(CaptureBackend& backend, QString deviceID)
    : backend_(backend), deviceID_(std::move(deviceID)) {}

CaptureFeed::~CaptureFeed() { stream_.reset(); }

void CaptureFeed::restartIfNeeded() {
    if (!stream_) start();
}

void CaptureFeed::start() {
    if (stream_) return;
    std::weak_ptr<FeedBase> weak = weak_from_this();
    CaptureSink sink;
    sink.frame = deliverer();
    // May be called from any thread, so the close is queued to the application's thread; the
    // stream is then not destroyed inside its own callback. After the feed is gone the weak
    // pointer makes this do nothing.
    sink.ended = [weak] {
        QObject* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, [weak] {
            if (auto f = std::static_pointer_cast<CaptureFeed>(weak.lock())) f->ended();
        }, Qt::QueuedConnection);
    };
    stream_ = backend_.open(deviceID_, std::move(sink));
}

void CaptureFeed::ended() {
    // The last frame stays on the layers; the next refresh opens the device again.
    stream_.reset();
}

void CaptureFeed::stopSource() { stream_.reset(); }

}  // namespace zevor::media
