/*
 * Keeps small live pictures of the program up to date, one per tile. On each frame presentFrame()
 * asks the registered tiles for a job; a tile answers with a frozen copy of its layer tree, or
 * with nothing when its picture would stay the same. The drawer renders the jobs and hands each
 * image back by the tile's key, and the tile stores and paints it. Tiles register in their
 * constructor and leave in their destructor, and each holds a share of the common Pictures object,
 * which therefore outlives them.
 */
#include "layout/views/ScreenTilePictures.h"

#include "stage/StageMonitor.h"
#include "render/FrameClock.h"
#include "render/LayerSnapshot.h"
#include "render/LayerWindow.h"
#include "render/PictureDrawer.h"

#include <QPainter>

#include <cmath>
#include <unordered_map>

namespace zevor {

namespace {

class TilePicture;

// The bar's drawing thread and the frame clock's view of the tiles.
class Pictures final : public render::FramePresenter {
public:
    Pictures(PlaybackEngine& engine, const MediaClock& clock, LiveLayerHub* live)
        : engine_(engine), clock_(clock), live_(live) {
        render::FrameClock::shared().addPresenter(this);
    }
    // Leaves the frame clock first so that no new jobs come in, then stops the drawer while tiles_
    // still exists. Members are destroyed in reverse order, so without the explicit stop tiles_
    // would be gone before drawer_, and the drawer's callbacks use tiles_.
    ~Pictures() override {
        render::FrameClock::shared().removePresenter(this);
        drawer_.stop();
    }

    PlaybackEngine& engine() { return engine_; }
    const MediaClock& clock() { return clock_; }
    LiveLayerHub* live() { return live_; }

    // Keys count up from 1 and are not given out again, so a late picture for a removed tile
    // cannot reach a newer one, as it could if tiles were known by address.
    uint64_t add(TilePicture* t) {
        tiles_[++lastKey_] = t;
        render::FrameClock::shared().requestFrame();
        return lastKey_;
    }
    void remove(uint64_t key) { tiles_.erase(key); }

    bool presentFrame() override;
    // Holds the answer of the last presentFrame(): true while some visible tile's tree is
    // animating.
    bool wantsNextFrame() const override { return animating_; }
    QString presenterName() const override { return QStringLiteral("SCHERMI"); }
    // Counts pictures delivered to tiles, not clock frames: three tiles redrawn in one frame add
    // three.
    uint64_t framesPresented() const override { return presented_; }
    uint64_t framesChanged() const override { return presented_; }

private:
    PlaybackEngine& engine_;
    const MediaClock& clock_;
    LiveLayerHub* live_;
    // Two pictures a tile: one drawn, one waiting (a newer one takes its place).
    render::PictureDrawer drawer_{64};
    std::unordered_map<uint64_t, TilePicture*> tiles_;
    uint64_t lastKey_ = 0;
    uint64_t presented_ = 0;
    bool animating_ = false;
};

class TilePicture final : public QWidget {
public:
    // pictures_ must stay declared before monitor_: members are initialised in declaration order,
    // and the monitor's arguments read pictures_ after the parameter has been moved from.
    TilePicture(std::shared_ptr<Pictures> pictures, std::optional<QUuid> screen)
        : pictures_(std::move(pictures)),
          monitor_(pictures_->engine(), StageSource::program(), std::nullopt, screen,
                   StageView::Services{&pictures_->clock(), pictures_->live(), nullptr, {}}) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt does not clear the background before painting, so paintEvent has to cover the whole
        // rect in both of its branches.
        setAttribute(Qt::WA_OpaquePaintEvent);
        key_ = pictures_->add(this);
    }
    ~TilePicture() override { pictures_->remove(key_); }

    // The job of this frame, none when nothing changed. Main thread.
    std::optional<render::PictureDrawer::Job> frame(bool* animating) {
        // Leaves force_ as it is, so a redraw that is due waits until the tile can be seen.
        if (!isVisible() || width() <= 0 || height() <= 0) return std::nullopt;
        const QSizeF size(width(), height());
        const double scale = devicePixelRatioF();
        StageView& view = monitor_.view();
        // scale_ starts at 0, so the first visible frame passes here and gives the view its size
        // before anything is drawn.
        if (size != size_ || scale != scale_) {
            size_ = size;
            scale_ = scale;
            view.setDisplayScale(scale);
            view.setViewSize(size);
            force_ = true;
        }
        const render::LayerPtr& root = view.rootLayer();
        const double now = pictures_->clock().now();
        const bool moving = root && root->animatesAt(now);
        *animating = *animating || moving;
        // The serial belongs to the Layer class, not to this tree, so a change in another tree can
        // cause a redraw too. Animations and newly arrived frames are tested apart from it.
        if (!force_ && render::Layer::changeSerial() == drawnSerial_ && !moving &&
            !(root && render::showsArrivedFrame(*root, render::FrameClock::shared())))
            return std::nullopt;
        // Marked as drawn before the job is queued; if the drawer refuses it, retry() sets force_
        // again so the change is not lost.
        force_ = false;
        drawnSerial_ = render::Layer::changeSerial();
        render::PictureDrawer::Job job;
        job.now = now;
        job.scale = scale;
        // Rounded to whole device pixels: 201 points at scale 1.5 make 301.5, so 302.
        job.pixels = QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
        if (root) {
            if (root->bounds().size() != size) {
                root->setAnchorPoint(QPointF(0, 0));
                root->setPosition(QPointF(0, 0));
                root->setBounds(QRectF(QPointF(0, 0), size));
            }
            root->pruneAnimations(now);
            job.root = snapshot_.take(root);
        }
        return job;
    }
    // Refused by the drawing thread: asked again in the next frame.
    void retry() {
        force_ = true;
        render::FrameClock::shared().requestFrame();
    }
    void received(QImage picture) {
        picture.setDevicePixelRatio(scale_);
        picture_ = std::move(picture);
        ++received_;
        update();
    }
    uint64_t framesReceived() const { return received_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A picture may come back after a resize; it is stretched to the present rect until the
        // next one arrives.
        if (picture_.isNull()) p.fillRect(rect(), Qt::black);
        else p.drawImage(QRectF(rect()), picture_);
    }
    void showEvent(QShowEvent*) override {
        // frame() skips hidden tiles, so one job is forced on showing even if no layer has
        // changed.
        force_ = true;
        render::FrameClock::shared().requestFrame();
    }

private:
    std::shared_ptr<Pictures> pictures_;
    StageMonitor monitor_;
    render::LayerSnapshot snapshot_;
    QImage picture_;
    QSizeF size_;
    double scale_ = 0;
    uint64_t key_ = 0;
    uint64_t drawnSerial_ = 0;
    uint64_t received_ = 0;
    bool force_ = true;
};

// Returns whether a job was queued, not whether a picture is finished: finished ones arrive later
// through the callback, which also does the counting.
bool Pictures::presentFrame() {
    bool animating = false, any = false;
    for (auto& [key, tile] : tiles_) {
        auto job = tile->frame(&animating);
        if (!job) continue;
        const uint64_t k = key;
        // The tile may be gone when its picture comes: looked up again then.
        // A null picture was replaced by a newer one (or could not be drawn).
        const bool queued = drawer_.draw(k, std::move(*job), [this, k](QImage picture) {
            auto it = tiles_.find(k);
            if (it == tiles_.end() || picture.isNull()) return;
            ++presented_;
            it->second->received(std::move(picture));
        });
        if (!queued) tile->retry();
        any = any || queued;
    }
    animating_ = animating;
    return any;
}

}  // namespace

// The engine, clock and live hub are held by reference or pointer and must outlive the maker and
// its pictures. Each picture is made without a parent, so the caller takes ownership.
std::function<QWidget*(std::optional<QUuid>)> ScreenTilePictures::maker(PlaybackEngine& engine, const MediaClock& clock,
                                                                        LiveLayerHub* live) {
    auto pictures = std::make_shared<Pictures>(engine, clock, live);
    return [pictures](std::optional<QUuid> screen) -> QWidget* { return new TilePicture(pictures, screen); };
}

// A null pointer also gives none, since the cast of null is null.
std::optional<uint64_t> ScreenTilePictures::framesReceived(const QWidget* picture) {
    if (auto* t = dynamic_cast<const TilePicture*>(picture)) return t->framesReceived();
    return std::nullopt;
}

}  // namespace zevor
