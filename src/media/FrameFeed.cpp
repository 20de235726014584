/*
 * Carries frames from a producer on any thread to the layers that show them. A function from
 * deliverer() queues the image to the main thread, where show() puts it into the shared
 * FeedTexture and tells the frame clock. A generation counter, raised by stop() and by the
 * destructor, decides whether a frame on its way still counts.
 */
#include "media/FrameFeed.h"

#include "render/FrameClock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace zevor::media {

render::TextureFrame FeedTexture::currentFrame() {
    render::TextureFrame f;
    // An empty texture returns before the counters, so a clear() is never counted as a new frame.
    // After two set() calls and two reads, `serial_` is 2 but `taken_` is 1: the skipped image
    // does not count, nor does the repeated read.
    if (image_.isNull()) return f;
    f.image = image_;
    f.size = image_.size();
    f.serial = serial_;
    if (serial_ != lastTaken_) {
        lastTaken_ = serial_;
        ++taken_;
    }
    return f;
}

void FeedTexture::set(QImage image) {
    image_ = std::move(image);
    ++serial_;
}

void FeedTexture::clear() {
    image_ = QImage();
    // The serial moves on here as well and never restarts, so an image set later cannot share a
    // number with one shown before.
    ++serial_;
}

FeedBase::FeedBase()
    : texture_(std::make_shared<FeedTexture>()), generation_(std::make_shared<std::atomic<uint64_t>>(0)) {}

FeedBase::~FeedBase() {
    // Invalidates the functions already handed out. A virtual call from here would reach only the
    // base stopSource(), so a derived feed's source has to be let go earlier.
    generation_->fetch_add(1);
    for (auto& w : layers_)
        if (auto l = w.lock()) l->clearContents();
}

bool FeedBase::isIdle() const { return layerCount() == 0; }

size_t FeedBase::layerCount() const {
    return size_t(std::count_if(layers_.begin(), layers_.end(), [](const auto& w) { return !w.expired(); }));
}

void FeedBase::attach(const render::LayerPtr& layer) {
    if (!layer) return;
    // Layers are held weakly, so entries of destroyed ones stay in the list until an attach() or
    // detach() sweeps them out.
    std::erase_if(layers_, [](const auto& w) { return w.expired(); });
    const bool known = std::any_of(layers_.begin(), layers_.end(),
                                   [&](const auto& w) { return w.lock() == layer; });
    if (!known) layers_.push_back(layer);
    // Shared by every layer: the frame already held shows at once.
    layer->setContents(std::static_pointer_cast<render::TextureSource>(texture_));
    restartIfNeeded();
}

void FeedBase::detach(const render::LayerPtr& layer) {
    const auto before = layers_.size();
    std::erase_if(layers_, [&](const auto& w) {
        auto l = w.lock();
        return !l || l == layer;
    });
    if (layer && layers_.size() != before) layer->clearContents();
}

void FeedBase::stop() {
    // Raised before the source is let go, so frames it still hands over while shutting down are
    // already stale.
    generation_->fetch_add(1);
    stopSource();
    hasFrame_ = false;
    texture_->clear();
}

void FeedBase::show(QImage image) {
    if (image.isNull()) return;
    // The flag is set before the callback, so a nested show() cannot announce a first frame twice.
    // stop() resets it, and the next frame is announced again.
    if (!hasFrame_) {
        hasFrame_ = true;
        if (onFirstFrame_) onFirstFrame_();
    }
    // The size must be read before the move empties `image`.
    frameSize_ = image.size();
    texture_->set(std::move(image));
    render::FrameClock::shared().frameArrived(texture_.get());
}

std::function<void(QImage)> FeedBase::deliverer() {
    // The feed must already be owned by a shared_ptr, or shared_from_this() throws; it cannot be
    // called in a constructor. The weak pointer keeps a producer from prolonging the feed's life,
    // while the shared counter stays readable after the feed is gone.
    std::weak_ptr<FeedBase> weak = shared_from_this();
    auto generation = generation_;
    const uint64_t mine = generation->load();
    return [weak, generation, mine](QImage image) {
        if (generation->load() != mine) return;
        QObject* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app,
            [weak, generation, mine, image = std::move(image)]() mutable {
                // Checked again because stop() may run while the frame waits in the queue: taken
                // at generation 3, a frame that finds 4 here is dropped.
                if (generation->load() != mine) return;
                if (auto feed = weak.lock()) feed->show(std::move(image));
            },
            Qt::QueuedConnection);
    };
}

}  // namespace zevor::media
