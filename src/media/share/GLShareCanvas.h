#pragma once
// Draws the program for the share: the main thread keeps a stage view of its
// own, takes a frozen copy of its tree and queues it; a drawing thread draws
// it offscreen and reads it back, and the picture reaches the main thread
// later (poll(), or the main loop). With two pictures still under way a draw
// is refused (the frame is missed, not queued). Main thread only; needs
// OpenGL (not on the offscreen platform).

#include "media/share/VideoShare.h"
#include "stage/StageView.h"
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

    // Pictures under way (queued, drawn or not handed over yet).
    int inFlight() const;
    const render::RenderStats& lastStats() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor::media
