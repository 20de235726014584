/*
 * Hands captured frames to the photo requests waiting for them and passes some on as previews. On
 * the delivering thread wanted() claims the waiting requests and measures the time since the last
 * preview, and handle() then acts on those stored results. The lock covers waiting_ alone, so
 * waiters and the preview callback run outside it.
 */
#include "calibration/FrameGrabber.h"

namespace zevor {

void FrameGrabber::addWaiter(Waiter waiter) {
    std::lock_guard guard(lock_);
    waiting_.push_back(std::move(waiter));
}

std::vector<FrameGrabber::Waiter> FrameGrabber::takeWaiters() {
    std::lock_guard guard(lock_);
    return std::exchange(waiting_, {});
}

media::CaptureSink FrameGrabber::sinkOf(const std::shared_ptr<FrameGrabber>& grabber, std::function<void()> ended) {
    media::CaptureSink sink;
    sink.wanted = [grabber] { return grabber->wanted(); };
    sink.frame = [grabber](QImage picture) { grabber->handle(picture); };
    sink.ended = std::move(ended);
    return sink;
}

bool FrameGrabber::wanted() {
    {
        std::lock_guard guard(lock_);
        taken_ = std::exchange(waiting_, {});
    }
    asked_ = true;
    elapsed_ = clock_.now() - lastPreview_;
    const bool want = !taken_.empty() || elapsed_ > previewInterval;
    if (!want) asked_ = false;
    return want;
}

void FrameGrabber::handle(const QImage& picture) {
    // A backend that converts every frame hands it over without asking first.
    if (!asked_ && !wanted()) return;
    asked_ = false;
    std::vector<Waiter> answered = std::exchange(taken_, {});
    const std::optional<QImage> answer = picture.isNull() ? std::nullopt : std::optional<QImage>(picture);
    for (auto& w : answered) w(answer);
    // A null picture leaves lastPreview_ unchanged, so the next frame can still become the
    // preview.
    if (elapsed_ > previewInterval && answer) {
        lastPreview_ = clock_.now();
        if (onPreview) onPreview(*answer);
    }
}

}  // namespace zevor
