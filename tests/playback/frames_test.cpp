// A new picture of a movie on air redraws the views that show it, through the
// frame clock, and no other view; the engine's changes rebuild each stage
// view once in the next frame.
#include "engine_support.h"
#include "playback/FakeMediaPlayer.h"
#include "stage/StageView.h"
#include "render/FrameClock.h"
#include "render/LayerWindow.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;
using render::FrameClock;

namespace {

// Registers itself with the shared clock for as long as it lives and counts the frames in which
// the layer tree under its root shows a newly arrived picture. The shared clock outlives a test,
// so the destructor must take the presenter off again.
class Watcher final : public render::FramePresenter {
public:
    explicit Watcher(render::LayerPtr root) : root_(std::move(root)) { FrameClock::shared().addPresenter(this); }
    ~Watcher() override { FrameClock::shared().removePresenter(this); }
    bool presentFrame() override {
        if (render::showsArrivedFrame(*root_, FrameClock::shared())) ++newPictures;
        return false;
    }
    int newPictures = 0;

private:
    render::LayerPtr root_;
};

class EngineFrames : public EngineTest {};

}  // namespace

TEST_F(EngineFrames, AMovieFrameRedrawsTheViewsShowingItOnly) {
    StageView::Services services;
    services.clock = &time;
    StageView program(*engine, StageSource::program(), services);
    StageView preview(*engine, StageSource::preview(), services);
    program.setViewSize({640, 360});
    preview.setViewSize({640, 360});
    Watcher onProgram(program.rootLayer()), onPreview(preview.rootLayer());

    engine->go(video("1"));
    time.runPending();
    advance(0.1);
    // Uses up whatever pictures the start of the movie brought, so that the count taken below is a
    // settled baseline. The preview needs no baseline: its count must stay 0 from the very start.
    FrameClock::shared().runFrame();
    ASSERT_FALSE(backend.players().empty());
    const int before = onProgram.newPictures;

    QImage frame(16, 9, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // The newest player is the one that go() made; the cast holds because the backend is the fake
    // one.
    static_cast<FakeFrameSource&>(backend.players().back()->frameSource()).pushFrame(frame);
    EXPECT_FALSE(FrameClock::shared().sleeping()) << "a new frame woke the clock";
    FrameClock::shared().runFrame();
    EXPECT_EQ(onProgram.newPictures, before + 1);
    EXPECT_EQ(onPreview.newPictures, 0);
    // With no picture pushed in between, a further frame must not count the old one again.
    FrameClock::shared().runFrame();
    EXPECT_EQ(onProgram.newPictures, before + 1) << "one frame, one redraw";
}
