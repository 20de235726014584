#pragma once
// Draws the program with a stage view of its own into an offscreen frame
// buffer and reads it back through two pixel buffer objects: draw() only
// queues the drawing and the read-back, and poll() hands over a picture once
// its fence has passed, never waiting for the GPU. With both buffers still
// being read, a draw is refused (the frame is missed, not queued).
// Main thread only; needs OpenGL (not on the offscreen platform).

#include "media/share/VideoShare.h"
#include "playback/stage/StageView.h"
#include "render/GLRenderer.h"

#include <memory>

namespace zevor {
class MediaClock;
class PlaybackEngine;
}  // namespace zevor

namespace zevor::media {

class GLShareCanvas final : public ShareCanvas {
public:
    GLShareCanvas(PlaybackEngine& engine, StageView::Services services, const MediaClock& clock);
    ~GLShareCanvas() override;

    bool isValid() const;
    // Italian, empty when valid.
    QString errorText() const;

    bool draw(QSize size, std::function<void(QImage)> done) override;
    void poll() override;
    void release() override;

    // Read-backs under way.
    int inFlight() const;
    const render::RenderStats& lastStats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor::media
