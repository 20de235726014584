/*
 * Draws the live programme into an offscreen OpenGL texture, paced by the shared frame clock.
 * start() and resize() build the texture first and the stage view after it; step() then compares a
 * frozen copy of the layer tree with the last one and hands over to draw() when something changed
 * and enough time has passed. The flags pending_ and fresh_ carry work left undone from one frame
 * to the next. The GL classes keep one context for all textures, so a texture must be destroyed
 * before its maker.
 */
#include "study/ProgramFeed.h"

#include "platform/Time.h"
#include "render/DrawingTurns.h"
#include "render/GLRenderer.h"
#include "render/LayerWindow.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <cmath>

namespace zevor::study {

namespace {

class GLFeedTextures;

// Owns its framebuffer but borrows the owner's context, both to draw and to free it.
class GLFeedTexture final : public FeedTexture {
public:
    GLFeedTexture(GLFeedTextures& owner, std::unique_ptr<QOpenGLFramebufferObject> fbo)
        : owner_(owner), fbo_(std::move(fbo)) {}
    ~GLFeedTexture() override;
    unsigned texture() const override { return fbo_->texture(); }
    QSize size() const override { return fbo_->size(); }
    bool draw(render::Layer& root, double now) override;

private:
    GLFeedTextures& owner_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

class GLFeedTextures final : public FeedTextures {
public:
    // GL objects can be freed only while their context is current, so the renderer goes here,
    // ahead of the members' own destruction.
    ~GLFeedTextures() override {
        if (!context_) return;
        const render::DrawingTurn turn;
        if (context_->makeCurrent(surface_.get())) {
            renderer_.reset();
            context_->doneCurrent();
        }
    }

    // renderer_ is set last, after the context has become current; if an earlier step fails,
    // current() stays false and make() gives no texture.
    bool prepare() override {
        QOpenGLContext* share = render::shareContext();
        if (!share) return false;
        context_ = std::make_unique<QOpenGLContext>();
        context_->setFormat(render::surfaceFormat());
        // Format and share context count only when set before create().
        context_->setShareContext(share);
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(render::surfaceFormat());
        surface_->create();
        const render::DrawingTurn turn;
        if (!context_->create() || !surface_->isValid() || !context_->makeCurrent(surface_.get())) return false;
        render::learnRasteriser(*context_);
        renderer_ = std::make_unique<render::GLRenderer>();
        // Pictures another context let go are freed only once this one draws again.
        renderer_->setFlushRequest(render::queuedFlushRequest(queue_, [this] {
            const render::DrawingTurn turn;
            if (current()) render::releaseTexturesDeletedElsewhere(*context_);
        }));
        return renderer_->isValid();
    }

    std::unique_ptr<FeedTexture> make(QSize size) override {
        if (!current()) return nullptr;
        QOpenGLFramebufferObjectFormat fmt;
        fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fmt.setInternalTextureFormat(GL_RGBA8);
        auto fbo = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
        if (!fbo->isValid()) return nullptr;
        return std::make_unique<GLFeedTexture>(*this, std::move(fbo));
    }

    // Not a plain query: on success this context is left current on the calling thread.
    bool current() { return context_ && surface_ && renderer_ && context_->makeCurrent(surface_.get()); }
    render::GLRenderer& renderer() { return *renderer_; }
    QOpenGLContext& context() { return *context_; }

private:
    QObject queue_;  // the releases asked from other threads run on the main thread; goes last
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<render::GLRenderer> renderer_;
};

GLFeedTexture::~GLFeedTexture() {
    const render::DrawingTurn turn;
    if (owner_.current()) fbo_.reset();
    else (void)fbo_.release();  // no context to free it in: leaked rather than freed in the wrong one
}

bool GLFeedTexture::draw(render::Layer& root, double now) {
    const render::DrawingTurn turn;
    if (!owner_.current() || !fbo_->bind()) return false;
    owner_.renderer().render(root, fbo_->size(), 1.0, now, Qt::black);
    // The wall samples the texture from another context of the group.
    owner_.context().functions()->glFlush();
    // This unbinds the framebuffer, unlike the unique_ptr release() in the destructor, which gives
    // up ownership.
    fbo_->release();
    return true;
}

}  // namespace

std::unique_ptr<FeedTextures> makeGLFeedTextures() { return std::make_unique<GLFeedTextures>(); }

QSize ProgramFeed::textureSize(double w, double h) {
    // A side that is no number of pixels counts as none.
    if (!std::isfinite(w) || w < 0) w = 0;
    if (!std::isfinite(h) || h < 0) h = 0;
    const double m = std::max(w, h);
    // The guard avoids dividing by zero; a canvas of 0 × 0 ends as 16 × 16. A canvas of 3840 ×
    // 2160 is scaled by 1600 / 3840 to 1600 × 900.
    const double scale = m <= 1 ? 1.0 : std::min(1.0, kLongestSide / m);
    const auto side = [&](double v) { return std::max(kShortestSide, int(std::lround(v * scale))); };
    return QSize(side(w), side(h));
}

ProgramFeed::ProgramFeed(PlaybackEngine& engine, StageView::Services services, std::unique_ptr<FeedTextures> textures)
    : engine_(engine), services_(std::move(services)), textures_(std::move(textures)) {}

ProgramFeed::~ProgramFeed() { stop(); }

unsigned ProgramFeed::texture() const { return texture_ ? texture_->texture() : 0; }

void ProgramFeed::start(QSizeF canvas) {
    // Runs even when already started, so a second start() acts as a resize. A failure here does
    // not stop the start: the feed then runs blind.
    resize(canvas);
    if (running_) return;
    running_ = true;
    pending_ = true;
    if (!registered_) {
        render::FrameClock::shared().addPresenter(this);
        registered_ = true;
    }
    render::FrameClock::shared().requestFrame();
}

void ProgramFeed::resize(QSizeF canvas) {
    const QSize size = textureSize(canvas.width(), canvas.height());
    // Compared after scaling: canvases of 1920 × 1080 and 3840 × 2160 both give 1600 × 900 and
    // share one texture.
    if (size == size_ && texture_) return;
    if (!textures_) return;
    // prepare() is tried once in the feed's life and its result kept, through stop() and a new
    // start() as well.
    if (!prepared_) {
        prepared_ = true;
        preparedOk_ = textures_->prepare();
    }
    if (!preparedOk_) return;
    auto made = textures_->make(size);
    // The old texture, if any, stays on the wall; the next call tries again.
    if (!made) return;
    if (!stage_) {
        stage_ = std::make_unique<StageView>(engine_, StageSource::program(), services_);
        stage_->setDisplayScale(1.0);
    }
    stage_->setViewSize(QSizeF(size));
    // The old texture is freed only now, with its replacement already made, so the two never share
    // an OpenGL name.
    texture_ = std::move(made);
    size_ = size;
    // A new texture holds no picture yet, so its first draw skips the pace limit in step().
    fresh_ = true;
    pending_ = true;
    if (running_) render::FrameClock::shared().requestFrame();
}

void ProgramFeed::stop() {
    if (registered_) {
        // The clock holds a plain pointer to this feed, so it must be withdrawn before the feed
        // goes away; the destructor relies on this.
        render::FrameClock::shared().removePresenter(this);
        registered_ = false;
    }
    running_ = false;
    pending_ = false;
    texture_.reset();
    seen_.reset();
    snapshot_.take(nullptr);
    stage_.reset();
    size_ = QSize();
}

bool ProgramFeed::step() {
    if (!running_ || !texture_ || !stage_) return false;
    const double now = services_.clock ? services_.clock->now() : 0.0;
    const render::LayerPtr& root = stage_->rootLayer();
    if (!root) return false;
    render::LayerPtr copy = snapshot_.take(root);
    // The copies are compared by pointer, since an unchanged tree gives the same copy again.
    // Animations and video frames are asked about separately.
    const bool changed = fresh_ || pending_ || copy != seen_ || root->animatesAt(now) ||
                         render::showsArrivedFrame(*root, render::FrameClock::shared());
    seen_ = std::move(copy);
    if (!changed) return false;
    // The small tolerance lets a tick that is a rounding error short of 1/30 s still draw. On a 60
    // Hz clock every second tick passes.
    if (!fresh_ && now - lastDraw_ < 1.0 / kFramesPerSecond - 1e-6) {
        // seen_ already holds the new tree, so without this flag the postponed change would be
        // forgotten on the next step.
        pending_ = true;
        return false;
    }
    return draw(now);
}

// Works while the feed is not running too, as long as resize() has made the texture and the stage
// view.
bool ProgramFeed::drawNow() {
    if (!texture_ || !stage_) return false;
    return draw(services_.clock ? services_.clock->now() : 0.0);
}

bool ProgramFeed::draw(double now) {
    const render::LayerPtr& root = stage_->rootLayer();
    if (!root) return false;
    root->pruneAnimations(now);
    // A failed draw leaves fresh_, lastDraw_ and the counter as they were.
    if (!texture_->draw(*root, now)) return false;
    // A running animation keeps the feed asking the clock for frames.
    pending_ = root->animatesAt(now);
    fresh_ = false;
    lastDraw_ = now;
    ++drawn_;
    // Called last, so the callback sees the frame already counted.
    if (onFrame) onFrame();
    return true;
}

}  // namespace zevor::study
