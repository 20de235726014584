#pragma once
// The live program as a texture of the share group, for the study's wall:
// an offscreen stage view of what is on air, drawn on the frame clock into a
// framebuffer texture at most 30 times a second and only when the program
// changed. Without OpenGL it runs "blind": no texture, nothing drawn, and the
// wall keeps the picture it had. Main thread only.

#include "render/FrameClock.h"
#include "render/Layer.h"
#include "render/LayerSnapshot.h"
#include "stage/StageView.h"

#include <QSize>
#include <QSizeF>

#include <functional>
#include <memory>

namespace zevor {
class PlaybackEngine;
}

namespace zevor::study {

// A texture the feed draws into (first row at the bottom, as OpenGL reads it).
class FeedTexture {
public:
    virtual ~FeedTexture() = default;
    virtual unsigned texture() const = 0;
    virtual QSize size() const = 0;
    // Draws `root` (points = pixels) into the texture; false when it could not.
    virtual bool draw(render::Layer& root, double now) = 0;
};

// Makes the feed's textures. prepare() runs once (an OpenGL context of the
// share group); when it fails no texture is ever asked for.
class FeedTextures {
public:
    virtual ~FeedTextures() = default;
    virtual bool prepare() = 0;
    // None when the texture cannot be made.
    virtual std::unique_ptr<FeedTexture> make(QSize size) = 0;
};

// Framebuffer textures drawn by GLRenderer in a context of the share group.
std::unique_ptr<FeedTextures> makeGLFeedTextures();

class ProgramFeed final : private render::FramePresenter {
public:
    static constexpr double kFramesPerSecond = 30;
    static constexpr int kLongestSide = 1600;
    static constexpr int kShortestSide = 16;

    // The texture's pixel size for a canvas: the longer side at most 1600,
    // neither below 16, never larger than the canvas.
    static QSize textureSize(double canvasWidth, double canvasHeight);

    ProgramFeed(PlaybackEngine& engine, StageView::Services services, std::unique_ptr<FeedTextures> textures);
    ~ProgramFeed() override;
    ProgramFeed(const ProgramFeed&) = delete;
    ProgramFeed& operator=(const ProgramFeed&) = delete;

    // Brings the texture to the canvas's size and starts drawing.
    void start(QSizeF canvas);
    // Makes sure the texture and the stage view exist at the canvas's size;
    // nothing happens while they already do.
    void resize(QSizeF canvas);
    // Stops drawing and drops the stage view and the texture.
    void stop();

    // The current texture (0: none); the same while the size stays.
    unsigned texture() const;
    QSize size() const { return size_; }
    bool running() const { return running_; }
    // Running without a texture (no OpenGL, or none could be made).
    bool blind() const { return running_ && !texture_; }
    const StageView* stage() const { return stage_.get(); }
    uint64_t framesDrawn() const { return drawn_; }

    // Told after every picture drawn into the texture.
    std::function<void()> onFrame;

    // The frame step (the frame clock runs it): draws when the program's
    // tree changed, animates or shows a new video frame, and a thirtieth of
    // a second passed since the last picture; true when it drew.
    bool step();
    // Draws the program now, whatever the pace (the probe's picture).
    bool drawNow();

private:
    bool draw(double now);
    bool presentFrame() override { return step(); }
    bool wantsNextFrame() const override { return running_ && pending_; }
    // Before the panes: the room showing the texture draws its new picture
    // in the same frame rather than the next.
    int drawOrder() const override { return render::drawOrder::feed; }
    QString presenterName() const override { return QStringLiteral("ProgramFeed"); }
    uint64_t framesPresented() const override { return drawn_; }

    PlaybackEngine& engine_;
    StageView::Services services_;
    std::unique_ptr<FeedTextures> textures_;
    bool prepared_ = false;
    bool preparedOk_ = false;
    std::unique_ptr<StageView> stage_;
    std::unique_ptr<FeedTexture> texture_;
    QSize size_;
    bool running_ = false;
    bool registered_ = false;
    bool pending_ = false;   // something changed that is not drawn yet
    bool fresh_ = false;     // a new texture not drawn into yet
    // Whether the program's tree changed: a frozen copy of an unchanged tree
    // is the last one again, whatever changes elsewhere in the process.
    render::LayerSnapshot snapshot_;
    render::LayerPtr seen_;
    double lastDraw_ = -1e9;
    uint64_t drawn_ = 0;
};

}  // namespace zevor::study
