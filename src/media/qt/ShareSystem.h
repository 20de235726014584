#pragma once
// The program share put together once for the application and the probe: the
// offscreen program canvas, the PipeWire and NDI senders and the worker that
// encodes the return picture, over the engine's layout.

#include "media/share/VideoShare.h"
#include "stage/StageView.h"

#include <memory>

namespace zevor {
class PlaybackEngine;
class WorkPool;
}  // namespace zevor

namespace zevor::media {

class GLShareCanvas;

class ShareSystem final {
public:
    // `live` may be none. Call share().update() once the application runs.
    ShareSystem(SettingsStore& settings, Scheduler& scheduler, PlaybackEngine& engine, LiveLayerHub* live,
                ReturnPictureSink* calls = nullptr);
    ~ShareSystem();

    VideoShare& share() { return *share_; }
    GLShareCanvas& canvas() { return *canvas_; }

private:
    std::unique_ptr<GLShareCanvas> canvas_;
    std::unique_ptr<VideoShare> share_;
};

}  // namespace zevor::media
