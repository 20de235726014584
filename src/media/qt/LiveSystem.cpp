/*
 * Builds the video sources first and then the registry, which receives plain pointers to them. The
 * registry is the last member declared, so it is destroyed before the sources it points at.
 */
#include "media/qt/LiveSystem.h"

#include "media/calls/CallSources.h"
#include "media/ndi/NdiSources.h"
#include "media/pipewire/PipeWireVideo.h"
#include "media/qt/QtCapture.h"

namespace zevor::media {

LiveSystem::LiveSystem(Scheduler& scheduler, CallSources* calls,
                       std::function<std::unique_ptr<LiveAudio>(int slot)> openCall)
    : capture_(std::make_unique<QtCaptureBackend>()),
      pipewire_(std::make_unique<PipeWireVideo>()),
      ndi_(std::make_unique<NdiSources>(NdiRuntime::shared())),
      audio_(std::make_unique<QtLiveAudioFactory>(std::move(openCall))) {
    // With no call source passed in, an owned CallsOff fills that place, so the fourth pointer is
    // not null. A passed one stays the caller's.
    if (!calls) {
        callsOff_ = std::make_unique<CallsOff>();
        calls = callsOff_.get();
    }
    inputs_ = std::make_unique<LiveInputs>(
        scheduler, LiveInputs::Sources{capture_.get(), pipewire_.get(), ndi_.get(), calls});
}

LiveSystem::~LiveSystem() = default;

CaptureBackend& LiveSystem::capture() { return *capture_; }

}  // namespace zevor::media
