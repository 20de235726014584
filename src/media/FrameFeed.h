#pragma once
// A running live picture shown on layers. One feed serves every layer that
// shows its source: all of them share one texture source, so the compositor
// uploads each new frame once, however many layers show it.

#include "render/Layer.h"
#include "render/TextureSource.h"

#include <QImage>
#include <QSize>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zevor::media {

class FrameFeed {
public:
    virtual ~FrameFeed() = default;
    // No layer attached any more.
    virtual bool isIdle() const = 0;
    // Of the last frame; none before the first.
    virtual std::optional<QSize> frameSize() const = 0;
    // Runs on the main thread when a frame arrives while the feed holds none.
    virtual void setOnFirstFrame(std::function<void()> fn) = 0;
    virtual void attach(const render::LayerPtr& layer) = 0;
    virtual void detach(const render::LayerPtr& layer) = 0;
    // Starts again when the receiver or capture is gone.
    virtual void restartIfNeeded() = 0;
    // Lets the receiver or capture go and forgets the last frame.
    virtual void stop() = 0;
};

// The one picture of a feed as the renderer sees it.
class FeedTexture final : public render::TextureSource {
public:
    render::TextureFrame currentFrame() override;
    void set(QImage image);
    void clear();
    uint64_t serial() const { return serial_; }
    // How often the renderer asked for a frame it had not seen (a new serial).
    uint64_t newFramesTaken() const { return taken_; }

private:
    QImage image_;
    uint64_t serial_ = 0;
    uint64_t lastTaken_ = 0;
    uint64_t taken_ = 0;
};

// The layer bookkeeping and frame hand-over every feed shares. Main thread
// only, except `deliverer()`'s function, which any thread may call.
class FeedBase : public FrameFeed, public std::enable_shared_from_this<FeedBase> {
public:
    FeedBase();
    ~FeedBase() override;

    bool isIdle() const override;
    std::optional<QSize> frameSize() const override { return frameSize_; }
    void setOnFirstFrame(std::function<void()> fn) override { onFirstFrame_ = std::move(fn); }
    void attach(const render::LayerPtr& layer) override;
    void detach(const render::LayerPtr& layer) override;
    void restartIfNeeded() override {}
    void stop() override;

    // Shows `image` on every layer (main thread).
    void show(QImage image);
    bool hasFrame() const { return hasFrame_; }
    const std::shared_ptr<FeedTexture>& texture() const { return texture_; }
    size_t layerCount() const;

    // A function that hands frames to the main thread from any thread. Frames
    // of a function taken before the last stop(), or reaching a feed that is
    // gone, are dropped.
    std::function<void(QImage)> deliverer();

protected:
    // Lets the source go (stop() calls it before forgetting the last frame).
    virtual void stopSource() {}

private:
    std::vector<std::weak_ptr<render::Layer>> layers_;
    std::shared_ptr<FeedTexture> texture_;
    std::optional<QSize> frameSize_;
    std::function<void()> onFirstFrame_;
    bool hasFrame_ = false;
    std::shared_ptr<std::atomic<uint64_t>> generation_;
};

}  // namespace zevor::media
