#include "media/share/GLShareCanvas.h"

#include "playback/PlaybackEngine.h"
#include "platform/Time.h"
#include "render/LayerSnapshot.h"
#include "render/PictureDrawer.h"

namespace zevor::media {

namespace {

// One picture drawn while the next waits: the share never falls further behind.
constexpr int kInFlight = 2;

}  // namespace

struct GLShareCanvas::Impl {
    PlaybackEngine& engine;
    StageView::Services services;
    const MediaClock& clock;
    render::PictureDrawer drawer{kInFlight};
    std::unique_ptr<StageView> view;
    render::LayerSnapshot snapshot;
    uint64_t frames = 0;

    Impl(PlaybackEngine& e, StageView::Services s, const MediaClock& c) : engine(e), services(std::move(s)), clock(c) {}
};

GLShareCanvas::GLShareCanvas(PlaybackEngine& engine, StageView::Services services, const MediaClock& clock)
    : d_(std::make_unique<Impl>(engine, std::move(services), clock)) {}

GLShareCanvas::~GLShareCanvas() {
    // The thread ends before the view whose copies it may still be drawing goes.
    d_->drawer.stop();
    d_->view.reset();
}

bool GLShareCanvas::isValid() const { return d_->drawer.isValid(); }
QString GLShareCanvas::errorText() const { return d_->drawer.errorText(); }
int GLShareCanvas::inFlight() const { return d_->drawer.inFlight(); }
const render::RenderStats& GLShareCanvas::lastStats() const { return d_->drawer.lastStats(); }

bool GLShareCanvas::draw(QSize size, std::function<void(QImage)> done) {
    if (!isValid() || size.isEmpty()) return false;
    poll();
    if (d_->drawer.inFlight() >= kInFlight) return false;
    if (!d_->view) {
        d_->view = std::make_unique<StageView>(d_->engine, StageSource::program(), d_->services);
        d_->view->setDisplayScale(1.0);
    }
    // One point per pixel of the canvas.
    d_->view->setViewSize(QSizeF(size));
    const render::LayerPtr& root = d_->view->rootLayer();
    render::PictureDrawer::Job job;
    job.now = d_->clock.now();
    job.pixels = size;
    job.clear = Qt::black;
    if (root) {
        root->pruneAnimations(job.now);
        job.root = d_->snapshot.take(root);
    }
    // Every frame its own key: one queued is drawn and sent, never replaced.
    return d_->drawer.draw(++d_->frames, std::move(job), std::move(done));
}

void GLShareCanvas::poll() { d_->drawer.poll(); }

void GLShareCanvas::release() {
    d_->drawer.drop();
    d_->view.reset();
    d_->snapshot.take(nullptr);
}

}  // namespace zevor::media
