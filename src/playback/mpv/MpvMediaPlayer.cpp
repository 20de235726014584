#include "playback/mpv/MpvMediaPlayer.h"

#include "playback/AudioRouting.h"
#include "playback/MediaProbe.h"
#include "playback/PlayerObservers.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "render/DrawingTurns.h"
#include "render/RenderContext.h"
#include "playback/Texts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFunctions>
#include <QTimer>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cmath>
#include <map>
#include <vector>

namespace zevor {

namespace {

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void postToMain(std::function<void()> fn) {
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

enum PropId : uint64_t { kTimePos = 1, kDuration, kEof, kWidth, kHeight, kRotate };

QString seconds(double s) { return QString::number(s, 'f', 6); }

QString mpvErrorText(int error) {
    switch (error) {
    case MPV_ERROR_UNKNOWN_FORMAT: return playbackTexts::unknownFormat;
    case MPV_ERROR_NOTHING_TO_PLAY: return playbackTexts::nothingToPlay;
    case MPV_ERROR_LOADING_FAILED: return playbackTexts::loadingFailed;
    case MPV_ERROR_AO_INIT_FAILED: return playbackTexts::noAudioOutput;
    case MPV_ERROR_VO_INIT_FAILED: return playbackTexts::noVideoOutput;
    default: return QString::fromUtf8(mpv_error_string(error));
    }
}

}  // namespace

struct MpvBackend::Gl {
    ~Gl() {
        // Destroyed after the application (a static backend at exit): the
        // platform is gone, so the context is left to the system.
        if (!QCoreApplication::instance()) {
            (void)context.release();
            (void)surface.release();
        }
    }
    std::unique_ptr<QOffscreenSurface> surface;
    std::unique_ptr<QOpenGLContext> context;
    bool makeCurrent() { return context && context->makeCurrent(surface.get()); }
};

class SoftwareRenderer;

// What mpv's threads may touch: it outlives the mpv handle.
struct MpvShared : std::enable_shared_from_this<MpvShared> {
    SoftwareRenderer* software = nullptr;  // set before mpv may call back, cleared after
    class MpvMediaPlayer* owner = nullptr;  // main thread only; null once the player is gone
    std::atomic<bool> wakePending{false};
    std::atomic<bool> framePending{false};
    std::atomic<int64_t> framePendingSinceNs{0};  // steady clock, when framePending was raised
};

class MpvMediaPlayer;

// mpv's software renderer on a thread of its own, so that converting and
// scaling pictures (several milliseconds a 1080p frame) never holds up the
// main thread; finished pictures are handed over with a queued call.
class SoftwareRenderer {
public:
    SoftwareRenderer(mpv_handle* mpv, mpv_render_context* render, int maxPixels,
                     std::shared_ptr<MpvShared> shared)
        : mpv_(mpv), render_(render), maxPixels_(maxPixels), shared_(std::move(shared)) {
        thread_ = std::thread([this] { loop(); });
    }
    ~SoftwareRenderer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // From mpv's update callback (any thread).
    void request() {
        {
            std::lock_guard lock(mutex_);
            pending_ = true;
        }
        wake_.notify_one();
    }
    // The movie's size as its property events tell it (main thread). A first
    // picture taken before the size was known is drawn again at it.
    void setSize(QSize size) {
        {
            std::lock_guard lock(mutex_);
            size_ = size;
            // Only a picture already taken is drawn again: before the first one mpv has
            // nothing to draw and the redraw would deliver a black picture.
            if (!size.isEmpty() && (undrawn_ || (!drawn_.isEmpty() && size != drawn_))) redraw_ = true;
        }
        wake_.notify_one();
    }

private:
    void loop() {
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
    // `redraw`: draw the current picture again even without a new one.
    void renderOnce(QSize size, bool redraw);
    // A picture of `size` that nobody else holds (from the pool when one is
    // free), and the pixels to draw into.
    QImage take(QSize size, uchar** pixels);

    // Pictures handed to the main thread come back once it dropped them: a
    // few buffers serve every frame (a 1080p picture is 8 MB).
    static constexpr size_t kPoolSize = 4;
    std::vector<QImage> pool_;
    QImage scratch_;

    mpv_handle* mpv_;
    mpv_render_context* render_;
    int maxPixels_;
    std::shared_ptr<MpvShared> shared_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool redraw_ = false;
    bool undrawn_ = false;  // the last picture went to the scratch buffer only
    QSize drawn_;           // the size the last picture was drawn for
    QSize size_;
    bool quit_ = false;
    std::thread thread_;
};

class MpvFrameSource final : public VideoFrameSource {
public:
    uint64_t frameSerial() const override { return serial; }
    QSize frameSize() const override { return size; }
    QImage currentImage() override;
    unsigned currentTexture() override { return fbo && serial > 0 ? fbo->texture() : 0; }
    void* textureFence() override { return fence; }
    void setOnFrame(std::function<void()> fn) override { onFrame = std::move(fn); }

    uint64_t serial = 0;
    QSize size;
    QImage image;  // software path
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    GLsync fence = nullptr;  // set after each picture mpv drew into fbo
    // The two pictures before the current one, oldest first: windows draw on
    // threads of their own from a copy taken a little earlier, so mpv draws
    // each new picture into the oldest of three, never into one still shown.
    struct Drawn {
        std::unique_ptr<QOpenGLFramebufferObject> fbo;
        GLsync fence = nullptr;
    };
    std::deque<Drawn> older;
    std::shared_ptr<MpvBackend::Gl> gl;
    std::function<void()> onFrame;
};

QImage MpvFrameSource::currentImage() {
    if (!fbo) return image;
    const render::DrawingTurn turn;
    if (!gl || !gl->makeCurrent()) return {};
    // toImage() takes row 0 for the bottom; this texture has the top there.
    return fbo->toImage().mirrored(false, true);
}

class MpvMediaPlayer final : public ObservedPlayer {
public:
    // With `readyCore` (made ahead, with `readyRender` on the software path)
    // the player takes it over at once; without, it makes its own on a worker.
    MpvMediaPlayer(Scheduler& scheduler, const MpvOptions& options, std::shared_ptr<MpvBackend::Gl> gl,
                   bool video, mpv_handle* readyCore = nullptr, mpv_render_context* readyRender = nullptr);
    ~MpvMediaPlayer() override;

    void load(const QString& path) override;
    QString path() const override { return path_; }
    Status status() const override { return status_; }
    QString errorText() const override { return error_; }

    void setDefaultRate(double rate) override { defaultRate_ = clampedSpeed(rate); }
    void play() override { setRate(defaultRate_); }
    void pause() override { setRate(0); }
    void setRate(double rate) override;
    double rate() const override { return rate_; }
    bool canPlayReverse() const override { return options_.reversePlayback; }
    void seek(double seconds) override;
    double currentTime() const override { return time_; }
    std::optional<double> duration() const override { return duration_; }
    QSize pictureSize() const override { return size_; }

    void setEndTime(std::optional<double> seconds) override;
    void setLoopRange(std::optional<MediaTimeRange> range) override;
    void setLoopWhole(bool on) override;
    void setHoldLastFrame(bool on) override { hold_ = on; }

    void setVolume(double linear) override;
    void setMuted(bool muted) override;
    void setAudioDevice(const std::optional<QString>& deviceId) override;


    VideoFrameSource& frameSource() override { return frames_; }

    // Main thread, from the queued wake-ups.
    void drainEvents();
    // `redraw`: draw the current picture again even without a new one.
    // `waitedNs`: how long the update that asked for it waited for this call.
    void renderFrame(bool redraw = false, int64_t waitedNs = 0);
    void deliverFrame(QImage image);

    QString property(const char* name) const;
    int64_t droppedFrames() const;

private:
    void setString(const char* name, const QString& value);
    void command(std::initializer_list<QByteArray> args);
    void startLoad(const QString& path, int rotation);
    // Main thread: takes over the core made on a worker (null: it failed).
    void attach(mpv_handle* mpv, mpv_render_context* render);
    void fail(const QString& reason);
    void onTime(double t);
    void reachEnd();
    void updatePeriodic();
    bool forwardStopsAt(double t) const;
    // Where a new item starts without a seek: a loop range's first pass starts at its start.
    double firstPassStart() const { return loopRange_ ? std::max(0.0, loopRange_->start) : 0.0; }
    // The picture's size once turned upright.
    QSize displayedSize(int64_t w, int64_t h) const;
    void handleEvent(const mpv_event& e);

    Scheduler& scheduler_;
    MpvOptions options_;
    std::shared_ptr<MpvBackend::Gl> gl_;
    bool video_;
    std::shared_ptr<MpvShared> shared_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    mpv_handle* mpv_ = nullptr;
    mpv_render_context* render_ = nullptr;
    bool glRender_ = false;
    bool glUndrawn_ = false;  // the last picture went to the scratch target only
    bool glPictureDue_ = false;  // a load or seek whose picture is not drawn yet
    std::unique_ptr<QOpenGLFramebufferObject> glScratch_;
    bool coreFailed_ = false;  // mpv could not start: the player stays failed
    const char* lastFilter_ = "";  // the software path's turning filter now set
    std::unique_ptr<SoftwareRenderer> software_;
    MpvFrameSource frames_;

    QString path_;
    Status status_ = Status::empty;
    QString error_;
    uint64_t loadGeneration_ = 0;
    bool fileLoaded_ = false;
    std::optional<double> pendingSeek_;
    std::optional<std::pair<QString, int>> loadWhenAttached_;  // path and turn
    double rate_ = 0;
    double time_ = 0;
    std::optional<double> prevTime_;
    bool seeking_ = false;
    bool endReported_ = false;
    std::optional<double> duration_;
    QSize size_;
    int64_t width_ = 0, height_ = 0, rotate_ = 0;

    std::map<ObserverId, Scheduler::TaskId> periodicTasks_;  // the armed periodic observers

    void observerAdded(ObserverId id, PlayerObservers::Kind kind) override {
        (void)id;
        if (kind == PlayerObservers::Kind::periodic) updatePeriodic();
    }
    void observerRemoved(ObserverId id) override;
};

// ---- set-up and tear-down --------------------------------------------------------

namespace {

// Cores started or shut down so far (any thread).
std::atomic<uint64_t> gCoreChanges{0};

// A new mpv core with this program's options, initialised (tens of
// milliseconds: made on a worker). Null when mpv cannot start.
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

mpv_render_context* makeSoftwareRender(mpv_handle* mpv) {
    mpv_render_context* render = nullptr;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&render, mpv, params) < 0) return nullptr;
    return render;
}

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

// Shuts a core down (it waits for its threads: never on the main thread).
void destroyOnWorker(mpv_handle* mpv, mpv_render_context* render, std::shared_ptr<MpvShared> keep) {
    workPools::teardown().run([mpv, render, keep] {
        if (render) mpv_render_context_free(render);
        if (mpv) mpv_terminate_destroy(mpv);
        trimWhenQuiet();
    }, {});
}

}  // namespace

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

MpvMediaPlayer::MpvMediaPlayer(Scheduler& scheduler, const MpvOptions& options,
                               std::shared_ptr<MpvBackend::Gl> gl, bool video, mpv_handle* readyCore,
                               mpv_render_context* readyRender)
    : scheduler_(scheduler), options_(options), gl_(std::move(gl)), video_(video) {
    shared_ = std::make_shared<MpvShared>();
    shared_->owner = this;
    frames_.gl = gl_;
    if (readyCore) {
        attach(readyCore, readyRender);
        return;
    }
    // Starting a core costs the calling thread tens of milliseconds: a worker
    // makes it (and the software render context), the main thread takes it
    // over in attach(). Until then every setting is kept and applied there.
    const bool softwareHere = video_ && !gl_;
    auto shared = shared_;
    const MpvOptions opts = options_;
    const bool withVideo = video_;
    workPools::files().run([shared, opts, withVideo, softwareHere] {
        mpv_handle* mpv = makeCore(opts, withVideo);
        mpv_render_context* render = mpv && softwareHere ? makeSoftwareRender(mpv) : nullptr;
        postToMain([shared, mpv, render] {
            if (shared->owner) shared->owner->attach(mpv, render);
            else destroyOnWorker(mpv, render, shared);
        });
    }, {});
}

void MpvMediaPlayer::attach(mpv_handle* mpv, mpv_render_context* render) {
    if (!mpv) {
        coreFailed_ = true;
        status_ = Status::failed;
        error_ = playbackTexts::playerNotStarted;
        rate_ = 0;
        updatePeriodic();
        if (onStatus_) onStatus_(status_);
        return;
    }
    mpv_ = mpv;
    render_ = render;
    mpv_set_wakeup_callback(
        mpv_,
        [](void* p) {
            auto s = static_cast<MpvShared*>(p)->shared_from_this();
            if (s->wakePending.exchange(true)) return;
            postToMain([s] {
                s->wakePending = false;
                if (s->owner) s->owner->drainEvents();
            });
        },
        shared_.get());

    if (video_) {
        // The render context must exist before a file loads, or mpv finds no video output.
        const render::DrawingTurn turn(!render_ && gl_);
        if (!render_ && gl_ && gl_->makeCurrent()) {
            mpv_opengl_init_params glInit{
                [](void* ctx, const char* name) -> void* {
                    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(ctx)->getProcAddress(name));
                },
                gl_->context.get()};
            mpv_render_param params[] = {
                {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
                {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
                {MPV_RENDER_PARAM_INVALID, nullptr}};
            if (mpv_render_context_create(&render_, mpv_, params) >= 0) glRender_ = true;
            else render_ = nullptr;
        }
        if (!render_) render_ = makeSoftwareRender(mpv_);
        if (render_ && !glRender_) {
            // mpv's software renderer cannot turn pictures (it aborts on a turned
            // movie): a filter turns them before it, from the file's display matrix.
            setString("video-rotate", QStringLiteral("no"));
            software_ = std::make_unique<SoftwareRenderer>(mpv_, render_, options_.softwareMaxPixels, shared_);
            shared_->software = software_.get();
            mpv_render_context_set_update_callback(
                render_, [](void* p) { static_cast<MpvShared*>(p)->software->request(); }, shared_.get());
        } else if (render_) {
            mpv_render_context_set_update_callback(
                render_,
                [](void* p) {
                    auto s = static_cast<MpvShared*>(p)->shared_from_this();
                    if (s->framePending.exchange(true)) return;
                    s->framePendingSinceNs = steadyNs();
                    postToMain([s] {
                        const int64_t since = s->framePendingSinceNs;
                        s->framePending = false;
                        if (s->owner) s->owner->renderFrame(false, steadyNs() - since);
                    });
                },
                shared_.get());
        }
    }

    // What was set while the core was being made.
    double mpvVolume = mpvVolumeForGain(volume_);
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &mpvVolume);
    if (muted_) setString("mute", QStringLiteral("yes"));
    if (device_) setString("audio-device", mpvAudioDevice(device_));
    if (loopRange_) setLoopRange(loopRange_);
    if (loopWhole_) setLoopWhole(true);
    if (rate_ != 0) {
        setString("speed", seconds(std::abs(rate_)));
        if (canPlayReverse()) setString("play-dir", rate_ < 0 ? "backward" : "forward");
        setString("pause", "no");
    }
    if (loadWhenAttached_) {
        const auto [path, rotation] = *loadWhenAttached_;
        loadWhenAttached_.reset();
        startLoad(path, rotation);
    }
    // Events that came before the wake-up callback was set; on a later turn,
    // as every callback (attach may run inside createPlayer()).
    auto shared = shared_;
    postToMain([shared] {
        if (shared->owner) shared->owner->drainEvents();
    });
}

MpvMediaPlayer::~MpvMediaPlayer() {
    shared_->owner = nullptr;
    for (const auto& [id, task] : periodicTasks_) scheduler_.cancel(task);
    if (!mpv_) return;  // never attached: the worker's core is shut down when it arrives
    mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
    if (!QCoreApplication::instance()) {
        // At process exit, after the application: no context to free the
        // pictures with and no thread pool; the system takes it all back.
        if (render_) mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        if (software_) {
            software_.reset();
            shared_->software = nullptr;
        }
        (void)frames_.fbo.release();
        for (auto& d : frames_.older) (void)d.fbo.release();
        (void)glScratch_.release();
        return;
    }
    const render::DrawingTurn turn(glRender_);
    if (render_) {
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        software_.reset();  // joins its thread: no render call is left running
        shared_->software = nullptr;
        if (glRender_) gl_->makeCurrent();
        mpv_render_context_free(render_);
        render_ = nullptr;
    }
    if (glRender_ && gl_->makeCurrent()) {
        QOpenGLExtraFunctions* gx = gl_->context->extraFunctions();
        if (frames_.fence) gx->glDeleteSync(frames_.fence);
        frames_.fence = nullptr;
        frames_.fbo.reset();
        for (auto& d : frames_.older)
            if (d.fence) gx->glDeleteSync(d.fence);
        frames_.older.clear();
        glScratch_.reset();
    }
    mpv_handle* h = mpv_;
    mpv_ = nullptr;
    destroyOnWorker(h, nullptr, shared_);
}

// ---- loading -----------------------------------------------------------------------

void MpvMediaPlayer::load(const QString& path) {
    if (coreFailed_) return;
    path_ = path;
    ++loadGeneration_;
    status_ = Status::loading;
    error_.clear();
    fileLoaded_ = false;
    time_ = pendingSeek_.value_or(firstPassStart());
    prevTime_.reset();
    endReported_ = false;
    duration_.reset();
    // Whether the path is a regular file is asked off the main thread: a stat
    // on a dead network mount can hang, and a FIFO must never reach mpv.
    const uint64_t gen = loadGeneration_;
    std::weak_ptr<int> life = life_;
    auto shared = shared_;
    // The software path turns pictures with a filter (the OpenGL one itself).
    const bool turnHere = video_ && !gl_;
    workPools::files().run([path, gen, shared, turnHere] {
        const bool exists = QFileInfo::exists(path);
        const bool regular = isRegularFile(path);
        const int rotation = regular && turnHere ? videoRotation(path) : 0;
        postToMain([path, gen, shared, exists, regular, rotation] {
            MpvMediaPlayer* self = shared->owner;
            if (!self || gen != self->loadGeneration_) return;
            if (!exists) self->fail(playbackTexts::fileDoesNotExist);
            else if (!regular) self->fail(playbackTexts::notARegularFileReason);
            else self->startLoad(path, rotation);
        });
    }, {});
}

void MpvMediaPlayer::startLoad(const QString& path, int rotation) {
    if (!mpv_) {
        loadWhenAttached_ = std::make_pair(path, rotation);
        return;
    }
    if (video_ && render_ && !glRender_) {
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
    QByteArray opts;
    const double start = pendingSeek_.value_or(firstPassStart());
    if (start > 0) opts = "start=" + seconds(start).toUtf8();
    pendingSeek_.reset();
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    glPictureDue_ = glRender_;
    if (opts.isEmpty()) command({"loadfile", file, "replace"});
    else command({"loadfile", file, "replace", opts});
}

void MpvMediaPlayer::fail(const QString& reason) {
    status_ = Status::failed;
    error_ = playbackTexts::cannotPlay(QFileInfo(path_).fileName(), reason);
    rate_ = 0;
    updatePeriodic();
    if (onStatus_) onStatus_(status_);
}

// ---- mpv plumbing --------------------------------------------------------------------

void MpvMediaPlayer::setString(const char* name, const QString& value) {
    if (!mpv_) return;
    const QByteArray v = value.toUtf8();
    const char* data = v.constData();
    mpv_set_property_async(mpv_, 0, name, MPV_FORMAT_STRING, &data);
}

void MpvMediaPlayer::command(std::initializer_list<QByteArray> args) {
    if (!mpv_) return;
    std::vector<const char*> argv;
    for (const QByteArray& a : args) argv.push_back(a.constData());
    argv.push_back(nullptr);
    mpv_command_async(mpv_, 0, argv.data());
}

QString MpvMediaPlayer::property(const char* name) const {
    if (!mpv_) return {};
    char* s = mpv_get_property_string(mpv_, name);
    if (!s) return {};
    QString out = QString::fromUtf8(s);
    mpv_free(s);
    return out;
}

int64_t MpvMediaPlayer::droppedFrames() const {
    if (!mpv_) return -1;
    int64_t a = 0, b = 0;
    if (mpv_get_property(mpv_, "frame-drop-count", MPV_FORMAT_INT64, &a) < 0) a = 0;
    if (mpv_get_property(mpv_, "decoder-frame-drop-count", MPV_FORMAT_INT64, &b) < 0) b = 0;
    return a + b;
}

void MpvMediaPlayer::drainEvents() {
    if (!mpv_) return;
    std::weak_ptr<int> life = life_;
    while (true) {
        mpv_event* e = mpv_wait_event(mpv_, 0);
        if (!e || e->event_id == MPV_EVENT_NONE) break;
        handleEvent(*e);
        if (life.expired()) return;  // a callback dropped the player
    }
}

void MpvMediaPlayer::handleEvent(const mpv_event& e) {
    std::weak_ptr<int> life = life_;
    switch (e.event_id) {
    case MPV_EVENT_FILE_LOADED: {
        fileLoaded_ = true;
        status_ = Status::ready;
        // Read at once so that a ready player knows its length (the property
        // events come a little later).
        double d = 0;
        if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) >= 0 && std::isfinite(d) && d > 0 &&
            duration_ != d) {
            duration_ = d;
            if (onDuration_) onDuration_(duration_);
            if (life.expired()) return;
        }
        if (pendingSeek_) {
            const double t = *pendingSeek_;
            pendingSeek_.reset();
            seek(t);
        }
        if (onStatus_) onStatus_(status_);
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(e.data);
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) fail(mpvErrorText(end->error));
        break;
    }
    case MPV_EVENT_SEEK:
        seeking_ = true;
        prevTime_.reset();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        seeking_ = false;
        prevTime_ = time_;
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        switch (e.reply_userdata) {
        case kTimePos:
            if (p->format == MPV_FORMAT_DOUBLE) onTime(*static_cast<double*>(p->data));
            break;
        case kDuration: {
            std::optional<double> d;
            if (p->format == MPV_FORMAT_DOUBLE && std::isfinite(*static_cast<double*>(p->data)))
                d = *static_cast<double*>(p->data);
            if (d != duration_) {
                duration_ = d;
                if (onDuration_) onDuration_(duration_);
            }
            break;
        }
        case kEof:
            if (p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data)) reachEnd();
            break;
        case kWidth:
        case kHeight:
        case kRotate: {
            const int64_t v = p->format == MPV_FORMAT_INT64 ? *static_cast<int64_t*>(p->data) : 0;
            (e.reply_userdata == kWidth ? width_ : e.reply_userdata == kHeight ? height_ : rotate_) = v;
            const QSize s = displayedSize(width_, height_);
            if (s != size_) {
                size_ = s;
                if (software_) software_->setSize(size_);
                if (glRender_ && !size_.isEmpty() && (glUndrawn_ || (frames_.fbo && frames_.fbo->size() != size_)))
                    renderFrame(true);
                if (onSize_ && !size_.isEmpty()) onSize_(size_);
            }
            break;
        }
        default: break;
        }
        break;
    }
    default: break;
    }
}

// ---- time, boundaries and the end ------------------------------------------------------

QSize MpvMediaPlayer::displayedSize(int64_t w, int64_t h) const {
    if (w <= 0 || h <= 0) return {};
    const bool quarter = glRender_ && (rotate_ % 180) != 0;
    return quarter ? QSize(int(h), int(w)) : QSize(int(w), int(h));
}

bool MpvMediaPlayer::forwardStopsAt(double t) const {
    // The end of the media itself comes as the end-of-file event.
    return stopsForwardAt(t, endTime_, loopRange_ || loopWhole_);
}

void MpvMediaPlayer::onTime(double t) {
    if (!std::isfinite(t)) return;
    time_ = t;
    std::weak_ptr<int> life = life_;
    if (!seeking_ && prevTime_ && t != *prevTime_) {
        const double a = *prevTime_;
        // A jump back while playing forwards is a loop, not a crossing.
        const bool continuous = (rate_ >= 0) ? t > a : t < a;
        if (continuous && !observers_.fireCrossed(a, t, life)) return;
    }
    prevTime_ = t;
    if (rate_ > 0 && forwardStopsAt(t)) {
        // The out point: stop on its picture.
        setString("pause", "yes");
        rate_ = 0;
        updatePeriodic();
        command({"seek", seconds(*endTime_).toUtf8(), "absolute+exact"});
        reachEnd();
    }
}

void MpvMediaPlayer::reachEnd() {
    rate_ = 0;
    updatePeriodic();
    if (endReported_) return;
    endReported_ = true;
    observers_.fireEnd(life_);
}

// ---- transport ---------------------------------------------------------------------------

void MpvMediaPlayer::setRate(double rate) {
    if (coreFailed_) return;
    rate = playerRate(rate, canPlayReverse());
    if (rate == 0) {
        setString("pause", "yes");
        rate_ = 0;
        updatePeriodic();
        return;
    }
    // At the out point (reported already) a play goes nowhere.
    if (rate > 0 && forwardStopsAt(time_) && endReported_) return;
    const double speed = std::abs(rate);
    rate_ = rate;
    if (rate_ > 0 && !forwardStopsAt(time_)) endReported_ = false;
    setString("speed", seconds(speed));
    if (canPlayReverse()) setString("play-dir", rate_ < 0 ? "backward" : "forward");
    setString("pause", "no");
    updatePeriodic();
}

void MpvMediaPlayer::seek(double requested) {
    const std::optional<double> target = playerSeekTarget(requested, duration_);
    if (!target) return;
    const double s = *target;
    if (!fileLoaded_) {
        pendingSeek_ = s;
        time_ = s;
        return;
    }
    time_ = s;
    prevTime_.reset();
    if (!forwardStopsAt(s) && !(duration_ && s >= *duration_)) endReported_ = false;
    glPictureDue_ = glRender_;
    command({"seek", seconds(s).toUtf8(), "absolute+exact"});
}

void MpvMediaPlayer::setEndTime(std::optional<double> s) {
    endTime_ = playerEndTime(s);
}

void MpvMediaPlayer::setLoopRange(std::optional<MediaTimeRange> range) {
    range = playerLoopRange(range);
    loopRange_ = range;
    setString("ab-loop-a", range ? seconds(std::max(0.0, range->start)) : QStringLiteral("no"));
    setString("ab-loop-b", range ? seconds(range->end) : QStringLiteral("no"));
}

void MpvMediaPlayer::setLoopWhole(bool on) {
    loopWhole_ = on;
    setString("loop-file", on ? QStringLiteral("inf") : QStringLiteral("no"));
}

// ---- sound ---------------------------------------------------------------------------------

void MpvMediaPlayer::setVolume(double linear) {
    // Called for every fading player on every tick: an unchanged value stays
    // here, and a new one goes as a number (no text to build).
    const double v = playerVolume(linear);
    if (v == volume_) return;
    volume_ = v;
    if (!mpv_) return;
    double mpvVolume = mpvVolumeForGain(v);
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &mpvVolume);
}

void MpvMediaPlayer::setMuted(bool muted) {
    muted_ = muted;
    setString("mute", muted ? QStringLiteral("yes") : QStringLiteral("no"));
}

void MpvMediaPlayer::setAudioDevice(const std::optional<QString>& deviceId) {
    device_ = deviceId && !deviceId->isEmpty() ? deviceId : std::nullopt;
    setString("audio-device", mpvAudioDevice(device_));
}

// ---- observers -------------------------------------------------------------------------------

void MpvMediaPlayer::observerRemoved(ObserverId id) {
    auto task = periodicTasks_.find(id);
    if (task == periodicTasks_.end()) return;
    scheduler_.cancel(task->second);
    periodicTasks_.erase(task);
}

void MpvMediaPlayer::updatePeriodic() {
    const bool run = rate_ != 0 && status_ != Status::failed;
    if (!run) {
        for (const auto& [id, task] : periodicTasks_) scheduler_.cancel(task);
        periodicTasks_.clear();
        return;
    }
    observers_.forEach(PlayerObservers::Kind::periodic, [&](ObserverId id, const PlayerObservers::Observer& o) {
        if (periodicTasks_.count(id)) return;
        // Guarded: a task that was due when the player went may still run.
        periodicTasks_[id] = scheduler_.every(o.value, [this, id, life = std::weak_ptr<int>(life_)] {
            if (life.expired()) return;
            const PlayerObservers::Observer* found = observers_.find(id);
            if (!found || !found->timeFn) return;
            auto fn = found->timeFn;
            fn(time_);
        });
    });
}

// ---- pictures ------------------------------------------------------------------------------------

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

void MpvMediaPlayer::deliverFrame(QImage image) {
    frames_.size = image.size();
    frames_.image = std::move(image);
    ++frames_.serial;
    if (frames_.onFrame) frames_.onFrame();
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
    postToMain([shared, image = std::move(image)]() mutable {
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

// ---- backend ---------------------------------------------------------------------------------------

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
        if (core) destroyOnWorker(core->mpv, core->render, nullptr);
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
        core.mpv = makeCore(opts, video);
        core.render = core.mpv && softwareHere ? makeSoftwareRender(core.mpv) : nullptr;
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
