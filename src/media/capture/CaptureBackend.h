#pragma once
// Cameras and capture cards (and audio inputs) of this computer, behind an
// interface: Qt Multimedia in the application, a fake camera in the tests.

#include "media/LiveSources.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

namespace zevor::media {

// What a running capture hands over; each may be called from any thread, one
// frame at a time.
struct CaptureSink {
    std::function<void(QImage)> frame;
    std::function<void()> ended;  // the device went away or failed
    // Asked before a frame is converted; a frame nobody wants is dropped
    // unconverted. Empty: every frame is wanted (the live inputs). After a yes,
    // frame() is called for that frame even when it converts to nothing (with
    // a null picture), so whoever said yes is always answered.
    std::function<bool()> wanted;
};

// Capturing while it exists.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;
    virtual std::vector<LiveSourceInfo> videoDevices() const = 0;
    virtual std::vector<LiveAudioSourceInfo> audioDevices() const = 0;
    // None when no device has that id or it cannot be opened.
    virtual std::unique_ptr<CaptureStream> open(const QString& deviceID, CaptureSink sink) = 0;
    // Italian, why no source of this kind can come (no daemon); empty while they can.
    virtual QString unavailableText() const { return {}; }
    // Runs on the main thread when devices come or go.
    std::function<void()> onDevicesChanged;
};

}  // namespace zevor::media
