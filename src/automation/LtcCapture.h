#pragma once
// The LTC input: one channel of an audio input through an LtcDecoder on the
// capture thread; every decoded frame and a failure reach the main thread.

#include "automation/Timecode.h"

#include <QString>

#include <functional>
#include <memory>

namespace zevor {

class LtcCapture {
public:
    // Each runs on the main thread; none runs once the capture is destroyed.
    struct Handlers {
        std::function<void()> listening;                     // the input opened
        std::function<void(const Timecode&)> frame;          // a decoded frame, as read
        std::function<void(const QString& reason)> failed;   // could not open, or lost
    };
    virtual ~LtcCapture() = default;
};

// Opens `deviceUid` (empty: the default input) and reads `channel` (held to
// the device's channels). Must be made on the main thread.
using LtcCaptureFactory =
    std::function<std::unique_ptr<LtcCapture>(const QString& deviceUid, int channel, LtcCapture::Handlers handlers)>;

// On the sound server, through AudioInputStream.
LtcCaptureFactory audioLtcCaptures();

}  // namespace zevor
