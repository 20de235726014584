#pragma once
// Between a capture stream and a calibration camera: photo requests wait
// here and are answered by the next frame; between them, at most one
// preview every 0.12 s. A frame is converted only when it serves one of the two.

#include "media/capture/CaptureBackend.h"
#include "platform/Time.h"

#include <QImage>

#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zevor {

class FrameGrabber {
public:
    // Called on the delivering thread.
    using Waiter = std::function<void(std::optional<QImage>)>;
    static constexpr double previewInterval = 0.12;

    explicit FrameGrabber(const MediaClock& clock) : clock_(clock) {}

    // Any thread. The answer comes from the first frame handled after this call.
    void addWaiter(Waiter waiter);
    // Any thread: the waiters not yet taken by a frame, the list left empty.
    std::vector<Waiter> takeWaiters();

    // The sink a stream delivers into; it keeps the grabber alive.
    static media::CaptureSink sinkOf(const std::shared_ptr<FrameGrabber>& grabber, std::function<void()> ended);

    // One frame, on the delivering thread: wanted() before converting it, then
    // handle() with the picture (null when it converted to nothing).
    bool wanted();
    void handle(const QImage& picture);

    // Delivering thread; pictures for the preview.
    std::function<void(const QImage&)> onPreview;

private:
    const MediaClock& clock_;
    std::mutex lock_;
    std::vector<Waiter> waiting_;  // guarded by lock_
    // Delivering thread only.
    double lastPreview_ = -std::numeric_limits<double>::infinity();
    bool asked_ = false;
    double elapsed_ = 0;
    std::vector<Waiter> taken_;
};

}  // namespace zevor
