#pragma once
// A live sound source (a capture device's input or a guest's voice). The
// engine only sets where it plays and how loud; the sound itself runs on the
// source's own threads.

#include <QString>

#include <memory>
#include <optional>

namespace zevor {

class LiveAudio {
public:
    virtual ~LiveAudio() = default;
    // None plays on the system default output.
    virtual void setOutputDeviceUID(const std::optional<QString>& uid) = 0;
    virtual std::optional<QString> outputDeviceUID() const = 0;
    virtual void setVolume(double v) = 0;  // 0 … 1
    virtual double volume() const = 0;
    // Ends the sound for good.
    virtual void stop() = 0;
};

// Opens live audio sources. A source id "call:N" (N a decimal slot number)
// is the voice of guest-call slot N; any other id names a capture device.
class LiveAudioFactory {
public:
    virtual ~LiveAudioFactory() = default;
    // None when no capture device has that id or it cannot be opened.
    virtual std::unique_ptr<LiveAudio> openCapture(const QString& sourceID) = 0;
    // Never fails.
    virtual std::unique_ptr<LiveAudio> openCall(int slot) = 0;
};

// The guest-call slot of a source id of the form "call:" + decimal digits.
std::optional<int> callSlot(const QString& sourceID);

// Opens the source for `sourceID` by the rule above; none when it fails.
std::unique_ptr<LiveAudio> openLiveAudio(LiveAudioFactory& factory, const QString& sourceID);

}  // namespace zevor
