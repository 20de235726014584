#pragma once
// Every live source of this computer, put together once for the application
// and the probe: cameras, other programs' video over PipeWire, NDI and the
// guest-call slots, with the registry over them.

#include "media/LiveInputs.h"
#include "playback/LiveAudio.h"

#include <QObject>

#include <functional>
#include <memory>

namespace zevor::media {

class CallSources;
class NdiSources;
class PipeWireVideo;
class QtCaptureBackend;
class CaptureBackend;

class LiveSystem final {
public:
    // `calls` none: calls switched off; `openCall` none: every guest voice is silent.
    explicit LiveSystem(Scheduler& scheduler, CallSources* calls = nullptr,
                        std::function<std::unique_ptr<LiveAudio>(int slot)> openCall = {});
    ~LiveSystem();

    LiveInputs& inputs() { return *inputs_; }
    LiveAudioFactory& audio() { return *audio_; }
    NdiSources& ndi() { return *ndi_; }
    PipeWireVideo& pipewire() { return *pipewire_; }
    // This computer's cameras and capture cards.
    CaptureBackend& capture();

private:
    std::unique_ptr<QtCaptureBackend> capture_;
    std::unique_ptr<PipeWireVideo> pipewire_;
    std::unique_ptr<NdiSources> ndi_;
    std::unique_ptr<CallSources> callsOff_;
    std::unique_ptr<LiveAudioFactory> audio_;
    std::unique_ptr<LiveInputs> inputs_;
};

}  // namespace zevor::media
