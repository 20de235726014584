/*
 * Declares a feed that owns its open capture: dropping stream_ is what ends it.
 */
#pragma once
// The picture of a camera or capture card.

#include "media/FrameFeed.h"
#include "media/capture/CaptureBackend.h"

namespace zevor::media {

class CaptureFeed final : public FeedBase {
public:
    // Use this to create a feed: the constructor alone does not open the device.
    static std::shared_ptr<CaptureFeed> make(CaptureBackend& backend, QString deviceID);
    CaptureFeed(CaptureBackend& backend, QString deviceID);
    ~CaptureFeed() override;

    void restartIfNeeded() override;
    bool capturing() const { return stream_ != nullptr; }

protected:
    void stopSource() override;

private:
    void start();
    void ended();

    // Held by reference, so the backend must outlive the feed.
    CaptureBackend& backend_;
    QString deviceID_;
    std::unique_ptr<CaptureStream> stream_;
};

}  // namespace zevor::media
