// The mpv cores, made ahead on workers and shut down on them, and the backend
// that hands them to new players.
#include "playback/mpv/MpvInternals.h"

#include "platform/WorkRunner.h"
#include "render/DrawingTurns.h"
#include "render/RenderContext.h"
#include "playback/Texts.h"

#include <QGuiApplication>
#include <QTimer>

#include <malloc.h>

namespace zevor {

namespace mpvCore {

void postToMain(std::function<void()> fn) {
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

namespace {

// Cores started or shut down so far (any thread).
std::atomic<uint64_t> gCoreChanges{0};

}  // namespace

mpv_handle* makeCore(const MpvOptions& options, bool video) {
    ++gCoreChanges;  // no trim while a core starts
    mpv_handle* mpv = mpv_create();
    if (!mpv) return nullptr;
    auto opt = [&](const char* k, const QString& v) { mpv_set_option_string(mpv, k, v.toUtf8().constData()); };
    opt("vo", video ? "libmpv" : "null");
    if (!video) opt("vid", "no");
    opt("hwdec", "no");
    opt("ao", options.audioOutput);
    opt("keep-open", "always");   // hold the last picture: paused at the end, never unloaded
    opt("idle", "yes");
    opt("pause", "yes");
    opt("terminal", "no");
    opt("config", "no");
    opt("load-scripts", "no");
    opt("osc", "no");
    opt("input-default-bindings", "no");
    opt("input-vo-keyboard", "no");
    opt("audio-display", "no");
    opt("video-timing-offset", "0");
    // Gapless audio reports the end as soon as the last samples are queued, and
    // the pause at the end then holds back the tail (~0.4 s) the output still
    // had to play: wait for the output to play out instead.
    opt("gapless-audio", "no");
    // No "video-latency-hacks": it saves the first dropped frame after play(),
    // but now and then the OpenGL renderer then never gets a first picture.
    // Files come from shows that may have been received from elsewhere: no
    // downloads through URL helpers, no references to further files or URLs.
    opt("ytdl", "no");
    opt("access-references", "no");
    opt("load-unsafe-playlists", "no");
    if (mpv_initialize(mpv) < 0) {
        mpv_destroy(mpv);
        return nullptr;
    }
    mpv_observe_property(mpv, kTimePos, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, kDuration, "duration", MPV_FORMAT_DOUBLE);
    // No "pause" observation: its events lag behind our own requests; mpv
    // pauses by itself only at the end, which "eof-reached" tells.
    mpv_observe_property(mpv, kEof, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, kWidth, "dwidth", MPV_FORMAT_INT64);
    mpv_observe_property(mpv, kHeight, "dheight", MPV_FORMAT_INT64);
    // The OpenGL renderer turns the picture itself; dwidth × dheight stay unturned.
    mpv_observe_property(mpv, kRotate, "video-params/rotate", MPV_FORMAT_INT64);
    return mpv;
}

namespace {

// Hands the memory freed by shut-down cores back to the system once no core
// started or stopped for a while: trimming holds the allocator's locks, and
// during a start it held up the new movie's decoders (~100 ms later first picture).
void trimWhenQuiet() {
    const uint64_t seen = ++gCoreChanges;
    postToMain([seen] {
        QTimer::singleShot(1500, QCoreApplication::instance(), [seen] {
            if (gCoreChanges == seen) workPools::teardown().run([] { malloc_trim(0); }, {});
        });
    });
}

}  // namespace

void destroyOnWorker(mpv_handle* mpv, mpv_render_context* render, std::shared_ptr<MpvShared> keep) {
    workPools::teardown().run([mpv, render, keep] {
        if (render) mpv_render_context_free(render);
        if (mpv) mpv_terminate_destroy(mpv);
        trimWhenQuiet();
    }, {});
}

}  // namespace mpvCore

// Cores made ahead on a worker, one of each kind (movie, sound only), so that
// a GO finds one ready instead of waiting for mpv to start.
struct MpvBackend::Spares {
    struct Core {
        mpv_handle* mpv = nullptr;
        mpv_render_context* render = nullptr;
    };
    std::mutex mutex;
    std::optional<Core> ready[2];  // by kind: [video]
    bool making[2] = {false, false};
    bool closed = false;
};

MpvBackend::MpvBackend(Scheduler& scheduler, MpvOptions options)
    : scheduler_(scheduler), options_(std::move(options)), spares_(std::make_shared<Spares>()) {
    // mpv parses numbers with the C locale: main() sets LC_NUMERIC once.
    if (options_.render == MpvOptions::Render::software || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        makeSpare(true);
        return;
    }
    initOpenGL();
    makeSpare(true);
}

void MpvBackend::initOpenGL() {
    // Textures are drawn by the output windows' contexts: mpv's context must
    // be in their share group.
    QOpenGLContext* share = render::shareContext();
    if (!share) return;  // no OpenGL (Qt's offscreen platform): software
    auto gl = std::make_shared<Gl>();
    gl->context = std::make_unique<QOpenGLContext>();
    gl->context->setFormat(share->format());
    gl->context->setShareContext(share);
    if (!gl->context->create() || !gl->context->shareGroup() || gl->context->shareGroup() != share->shareGroup())
        return;
    gl->surface = std::make_unique<QOffscreenSurface>();
    gl->surface->setFormat(gl->context->format());
    gl->surface->create();
    const render::DrawingTurn turn;
    if (!gl->makeCurrent()) return;
    render::learnRasteriser(*gl->context);
    if (options_.render == MpvOptions::Render::automatic) {
        // OpenGL drawn by the CPU (Mesa's llvmpipe under Xvfb) is slower than
        // mpv's own software renderer: keep that one there.
        if (render::isSoftwareRasteriser(*gl->context)) {
            gl->context->doneCurrent();
            return;
        }
    }
    gl_ = std::move(gl);
}

MpvBackend::~MpvBackend() {
    std::optional<Spares::Core> left[2];
    {
        std::lock_guard lock(spares_->mutex);
        spares_->closed = true;
        for (int k = 0; k < 2; ++k) left[k] = std::exchange(spares_->ready[k], std::nullopt);
    }
    if (!QCoreApplication::instance()) return;  // at exit: the system takes them back
    for (auto& core : left)
        if (core) mpvCore::destroyOnWorker(core->mpv, core->render, nullptr);
}

bool MpvBackend::usesOpenGL() const { return gl_ != nullptr; }

void MpvBackend::makeSpare(bool video) {
    const int kind = video ? 1 : 0;
    {
        std::lock_guard lock(spares_->mutex);
        if (spares_->closed || spares_->making[kind] || spares_->ready[kind]) return;
        spares_->making[kind] = true;
    }
    const bool softwareHere = video && !gl_;
    workPools::files().run([spares = spares_, opts = options_, video, kind, softwareHere] {
        Spares::Core core;
        core.mpv = mpvCore::makeCore(opts, video);
        core.render = core.mpv && softwareHere ? mpvCore::makeSoftwareRender(core.mpv) : nullptr;
        {
            std::lock_guard lock(spares->mutex);
            spares->making[kind] = false;
            if (!spares->closed && core.mpv) {
                spares->ready[kind] = core;
                return;
            }
        }
        if (core.render) mpv_render_context_free(core.render);
        if (core.mpv) mpv_terminate_destroy(core.mpv);
    }, {});
}

std::unique_ptr<MediaPlayer> MpvBackend::createPlayer(bool video) {
    std::optional<Spares::Core> core;
    {
        std::lock_guard lock(spares_->mutex);
        core = std::exchange(spares_->ready[video ? 1 : 0], std::nullopt);
    }
    makeSpare(video);  // for the next one
    if (core) return std::make_unique<MpvMediaPlayer>(scheduler_, options_, gl_, video, core->mpv, core->render);
    return std::make_unique<MpvMediaPlayer>(scheduler_, options_, gl_, video);
}

std::optional<MpvOptions::Render> parseMediaRender(const QString& value) {
    const QString v = value.trimmed().toLower();
    if (v.isEmpty() || v == QLatin1String("automatic")) return MpvOptions::Render::automatic;
    if (v == QLatin1String("opengl")) return MpvOptions::Render::opengl;
    if (v == QLatin1String("software")) return MpvOptions::Render::software;
    return std::nullopt;
}

QString mediaRenderLine(bool openGL) {
    return openGL ? playbackTexts::videoOpenGL : playbackTexts::videoSoftware;
}

QString mpvProperty(MediaPlayer& player, const char* name) {
    auto* p = dynamic_cast<MpvMediaPlayer*>(&player);
    return p ? p->property(name) : QString();
}

int64_t mpvDroppedFrames(MediaPlayer& player) {
    auto* p = dynamic_cast<MpvMediaPlayer*>(&player);
    return p ? p->droppedFrames() : -1;
}

}  // namespace zevor
