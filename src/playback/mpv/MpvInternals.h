#pragma once
// What the files of the mpv player share: the player itself (MpvMediaPlayer.cpp),
// the cores and the backend that hands them out (MpvBackend.cpp), and the
// player's two render paths, OpenGL (MpvOpenGLVideo.cpp) and software
// (MpvSoftwareVideo.cpp).

#include "playback/mpv/MpvMediaPlayer.h"

#include "playback/PlayerObservers.h"
#include "platform/Time.h"

#include <QCoreApplication>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <mpv/client.h>
#include <mpv/render.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zevor {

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

namespace mpvCore {

// Runs `fn` on the main thread, on a later turn of its event loop.
void postToMain(std::function<void()> fn);

enum PropId : uint64_t { kTimePos = 1, kDuration, kEof, kWidth, kHeight, kRotate };

// A new mpv core with this program's options, initialised (tens of
// milliseconds: made on a worker). Null when mpv cannot start.
mpv_handle* makeCore(const MpvOptions& options, bool video);
// mpv's software render context on `mpv`; null when it cannot be made.
mpv_render_context* makeSoftwareRender(mpv_handle* mpv);
// Shuts a core down (it waits for its threads: never on the main thread).
void destroyOnWorker(mpv_handle* mpv, mpv_render_context* render, std::shared_ptr<MpvShared> keep);

}  // namespace mpvCore

// mpv's software renderer on a thread of its own, so that converting and
// scaling pictures (several milliseconds a 1080p frame) never holds up the
// main thread; finished pictures are handed over with a queued call.
class SoftwareRenderer {
public:
    SoftwareRenderer(mpv_handle* mpv, mpv_render_context* render, int maxPixels,
                     std::shared_ptr<MpvShared> shared);
    ~SoftwareRenderer();
    // From mpv's update callback (any thread).
    void request();
    // The movie's size as its property events tell it (main thread). A first
    // picture taken before the size was known is drawn again at it.
    void setSize(QSize size);

private:
    void loop();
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

    // The OpenGL path (MpvOpenGLVideo.cpp), with the share context current:
    // makes mpv's OpenGL render context into render_ (false: none could be made).
    bool makeOpenGLRender();
    // Draws every new picture on the main thread, as mpv announces it.
    void startOpenGLVideo();
    // With the share context current: the pictures, their fences, the scratch target.
    void freeOpenGLPictures();

    // The software path (MpvSoftwareVideo.cpp): pictures drawn on a thread of its own.
    void startSoftwareVideo();
    // The filter that turns the next file's pictures upright (`rotation` in degrees).
    void turnSoftwarePictures(int rotation);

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

}  // namespace zevor
