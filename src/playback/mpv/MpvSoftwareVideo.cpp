// The software render path: mpv's software renderer draws into pooled pictures
// on a thread of its own, and the main thread takes each finished one.
#include "playback/mpv/MpvInternals.h"

namespace zevor {

mpv_render_context* mpvCore::makeSoftwareRender(mpv_handle* mpv) {
    mpv_render_context* render = nullptr;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render, mpv, params) < 0) return nullptr;
    return render;
}

SoftwareRenderer::SoftwareRenderer(mpv_handle* mpv, mpv_render_context* render, int maxPixels,
                                   std::shared_ptr<MpvShared> shared)
    : mpv_(mpv), render_(render), maxPixels_(maxPixels), shared_(std::move(shared)) {
    thread_ = std::thread([this] { loop(); });
}

SoftwareRenderer::~SoftwareRenderer() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void SoftwareRenderer::request() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    wake_.notify_one();
}

void SoftwareRenderer::setSize(QSize size) {
    {
        std::lock_guard lock(mutex_);
        size_ = size;
        // Only a picture already taken is drawn again: before the first one mpv has
        // nothing to draw and the redraw would deliver a black picture.
        if (!size.isEmpty() && (undrawn_ || (!drawn_.isEmpty() && size != drawn_))) redraw_ = true;
    }
    wake_.notify_one();
}

void SoftwareRenderer::loop() {
    while (true) {
        bool redraw = false;
        QSize size;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return pending_ || redraw_ || quit_; });
            if (quit_) return;
            pending_ = false;
            redraw = std::exchange(redraw_, false);
            size = size_;
        }
        renderOnce(size, redraw);
    }
}

void SoftwareRenderer::renderOnce(QSize size, bool redraw) {
    const uint64_t flags = mpv_render_context_update(render_);
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !redraw) return;
    // The size comes from the main thread's property events, never from
    // asking mpv here: after a load or seek mpv's core waits until the first
    // picture is drawn, so a property read from this thread stalled both
    // until mpv gave up waiting (200 ms on every first picture).
    QSize target = size;
    // Without a size yet the frame is still taken (into a scratch picture), so
    // mpv does not stall; it is drawn again once the size is known.
    const bool scratch = target.isEmpty();
    {
        std::lock_guard lock(mutex_);
        undrawn_ = scratch;
        if (!scratch) drawn_ = size;
    }
    if (scratch) target = QSize(16, 16);
    if (maxPixels_ > 0 && std::max(target.width(), target.height()) > maxPixels_)
        target = target.scaled(maxPixels_, maxPixels_, Qt::KeepAspectRatio);
    uchar* pixels = nullptr;
    QImage image;
    if (scratch) {
        if (scratch_.size() != target) scratch_ = QImage(target, QImage::Format_RGB32);
        pixels = scratch_.bits();
    } else {
        image = take(target, &pixels);
    }
    int sz[2] = {target.width(), target.height()};
    size_t stride = size_t(target.width()) * 4;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sz},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, pixels},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_render(render_, params) < 0 || scratch) return;
    auto shared = shared_;
    mpvCore::postToMain([shared, image = std::move(image)]() mutable {
        if (shared->owner) shared->owner->deliverFrame(std::move(image));
    });
}

QImage SoftwareRenderer::take(QSize size, uchar** pixels) {
    // A pooled picture held by nobody else is written through its constant
    // pixels: bits() would run the image's detach hooks on this thread.
    auto writable = [](QImage& im) { return const_cast<uchar*>(im.constBits()); };
    QImage* spare = nullptr;
    for (QImage& im : pool_) {
        if (!im.isDetached()) continue;
        if (im.size() == size) {
            *pixels = writable(im);
            return im;
        }
        spare = &im;
    }
    QImage fresh(size, QImage::Format_RGB32);
    if (pool_.size() < kPoolSize) pool_.push_back(fresh);
    else if (spare) *spare = fresh;  // a free buffer of an older size makes room
    // Still shared by the pool only: the pixels stay this picture's own.
    *pixels = writable(fresh);
    return fresh;
}

void MpvMediaPlayer::startSoftwareVideo() {
    // mpv's software renderer cannot turn pictures (it aborts on a turned
    // movie): a filter turns them before it, from the file's display matrix.
    setString("video-rotate", QStringLiteral("no"));
    software_ = std::make_unique<SoftwareRenderer>(mpv_, render_, options_.softwareMaxPixels, shared_);
    shared_->software = software_.get();
    mpv_render_context_set_update_callback(
        render_, [](void* p) { static_cast<MpvShared*>(p)->software->request(); }, shared_.get());
}

void MpvMediaPlayer::turnSoftwarePictures(int rotation) {
    // FFmpeg's own turns for a display matrix.
    const char* filter = rotation == 90    ? "lavfi=[transpose=clock]"
                         : rotation == 180 ? "lavfi=[hflip,vflip]"
                         : rotation == 270 ? "lavfi=[transpose=cclock]"
                                           : "";
    if (filter != lastFilter_) {
        lastFilter_ = filter;
        setString("vf", QString::fromLatin1(filter));
    }
}

void MpvMediaPlayer::deliverFrame(QImage image) {
    frames_.size = image.size();
    frames_.image = std::move(image);
    ++frames_.serial;
    if (frames_.onFrame) frames_.onFrame();
}

}  // namespace zevor
