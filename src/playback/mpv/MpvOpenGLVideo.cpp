// The OpenGL render path: mpv draws each new picture on the main thread into
// one of three textures of the share group, with a fence the windows wait on.
#include "playback/mpv/MpvInternals.h"

#include "render/DrawingTurns.h"

#include <QOpenGLFunctions>

#include <mpv/render_gl.h>

#include <chrono>

namespace zevor {

namespace {

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

QImage MpvFrameSource::currentImage() {
    if (!fbo) return image;
    const render::DrawingTurn turn;
    if (!gl || !gl->makeCurrent()) return {};
    // toImage() takes row 0 for the bottom; this texture has the top there.
    return fbo->toImage().mirrored(false, true);
}

bool MpvMediaPlayer::makeOpenGLRender() {
    mpv_opengl_init_params glInit{
        [](void* ctx, const char* name) -> void* {
            return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(ctx)->getProcAddress(name));
        },
        gl_->context.get()};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render_, mpv_, params) >= 0) return true;
    render_ = nullptr;
    return false;
}

void MpvMediaPlayer::startOpenGLVideo() {
    mpv_render_context_set_update_callback(
        render_,
        [](void* p) {
            auto s = static_cast<MpvShared*>(p)->shared_from_this();
            if (s->framePending.exchange(true)) return;
            s->framePendingSinceNs = steadyNs();
            mpvCore::postToMain([s] {
                const int64_t since = s->framePendingSinceNs;
                s->framePending = false;
                if (s->owner) s->owner->renderFrame(false, steadyNs() - since);
            });
        },
        shared_.get());
}

void MpvMediaPlayer::freeOpenGLPictures() {
    QOpenGLExtraFunctions* gx = gl_->context->extraFunctions();
    if (frames_.fence) gx->glDeleteSync(frames_.fence);
    frames_.fence = nullptr;
    frames_.fbo.reset();
    for (auto& d : frames_.older)
        if (d.fence) gx->glDeleteSync(d.fence);
    frames_.older.clear();
    glScratch_.reset();
}

void MpvMediaPlayer::renderFrame(bool redraw, int64_t waitedNs) {
    if (!render_ || !glRender_) return;
    const uint64_t flags = mpv_render_context_update(render_);
    // mpv holds a new picture for 200 ms at most, then takes it as drawn and
    // no longer announces it: an update that waited that long for a busy main
    // thread may have been that picture. It is mpv's current one, so it is
    // drawn all the same while a load's or a seek's picture is still due, or a
    // paused movie would stay without it for good.
    constexpr int64_t kMpvHoldsAPictureNs = 150'000'000;  // a little under mpv's 200 ms
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !redraw) {
        if (!glPictureDue_ || waitedNs < kMpvHoldsAPictureNs) return;
        if (size_.isEmpty()) {
            glUndrawn_ = true;  // drawn once the size is known
            return;
        }
    }
    const render::DrawingTurn turn;
    if (!gl_->makeCurrent()) return;
    // The first frame can come before the size's property event. No property
    // is read here: mpv's core waits for that first picture to be drawn, and
    // a read would block the main thread until mpv gives up (200 ms). The
    // picture is taken into a scratch target and drawn again at the size.
    glUndrawn_ = size_.isEmpty();
    if (glUndrawn_) {
        if (!glScratch_) glScratch_ = std::make_unique<QOpenGLFramebufferObject>(QSize(16, 16));
        mpv_opengl_fbo fbo{int(glScratch_->handle()), 16, 16, 0};
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(render_, params);
        gl_->context->functions()->glFlush();
        return;
    }
    const QSize target = size_;
    QOpenGLExtraFunctions* gx = gl_->context->extraFunctions();
    MpvFrameSource::Drawn next;
    if (frames_.older.size() >= 2) {
        next = std::move(frames_.older.front());
        frames_.older.pop_front();
        if (next.fence) gx->glDeleteSync(next.fence);
        next.fence = nullptr;
    }
    if (!next.fbo || next.fbo->size() != target) next.fbo = std::make_unique<QOpenGLFramebufferObject>(target);
    if (frames_.fbo) frames_.older.push_back({std::move(frames_.fbo), frames_.fence});
    frames_.fbo = std::move(next.fbo);
    frames_.fence = nullptr;
    mpv_opengl_fbo fbo{int(frames_.fbo->handle()), target.width(), target.height(), 0};
    int flipY = 0;  // row 0 is the top of the picture, as the stage renderer takes textures
    mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                 {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_render(render_, params);
    // The windows sample this texture from their own contexts: they wait on
    // this fence on the GPU. A flush alone left a paused movie's only picture
    // black in a window drawn right after it (nothing draws it again).
    frames_.fence = gx->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    gx->glFlush();
    frames_.size = target;
    glPictureDue_ = false;
    ++frames_.serial;
    if (frames_.onFrame) frames_.onFrame();
}

}  // namespace zevor
