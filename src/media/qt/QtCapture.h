#pragma once
// Cameras, capture cards and audio inputs through Qt Multimedia (V4L2 and
// PulseAudio/PipeWire devices on this system).

#include "media/capture/CaptureBackend.h"
#include "playback/LiveAudio.h"

#include <QObject>

#include <functional>
#include <memory>

class QCameraDevice;
class QMediaDevices;
class QVideoFrame;

namespace zevor::media {

// Hands one camera frame to a sink: asks wanted() first and converts only after a yes;
// a frame that converts to nothing then reaches frame() as a null picture.
void deliverVideoFrame(const QVideoFrame& frame, const CaptureSink& sink);
// False for a device none of whose formats Qt can turn into pictures.
bool offersConvertibleFormat(const QCameraDevice& device);

class QtCaptureBackend final : public QObject, public CaptureBackend {
    Q_OBJECT
public:
    explicit QtCaptureBackend(QObject* parent = nullptr);
    ~QtCaptureBackend() override;
    std::vector<LiveSourceInfo> videoDevices() const override;
    std::vector<LiveAudioSourceInfo> audioDevices() const override;
    std::unique_ptr<CaptureStream> open(const QString& deviceID, CaptureSink sink) override;

private:
    QMediaDevices* devices_;
};

// The sound of an audio input played on an output device; starts silent.
class CaptureLiveAudio final : public LiveAudio {
public:
    // None when no input has that id or it cannot be opened.
    static std::unique_ptr<CaptureLiveAudio> open(const QString& inputID);
    ~CaptureLiveAudio() override;

    void setOutputDeviceUID(const std::optional<QString>& uid) override;
    std::optional<QString> outputDeviceUID() const override { return output_; }
    void setVolume(double v) override;
    double volume() const override { return volume_; }
    void stop() override;
    // Bytes moved from the input to the output so far.
    qint64 bytesMoved() const;

private:
    CaptureLiveAudio();
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::optional<QString> output_;
    double volume_ = 0;
};

class QtLiveAudioFactory final : public LiveAudioFactory {
public:
    std::unique_ptr<LiveAudio> openCapture(const QString& sourceID) override;
    // `openCall` opens a guest's voice; none: every slot is silent.
    explicit QtLiveAudioFactory(std::function<std::unique_ptr<LiveAudio>(int slot)> openCall = {})
        : openCall_(std::move(openCall)) {}
    std::unique_ptr<LiveAudio> openCall(int slot) override;

private:
    std::function<std::unique_ptr<LiveAudio>(int slot)> openCall_;
};

}  // namespace zevor::media
