// The player on one mpv core: taking the core over, loading, mpv's events,
// time and the end, transport, sound and the periodic observers.
#include "playback/mpv/MpvInternals.h"

#include "playback/AudioRouting.h"
#include "playback/MediaProbe.h"
#include "platform/WorkRunner.h"
#include "render/DrawingTurns.h"
#include "playback/Texts.h"

#include <QFileInfo>

#include <cmath>

namespace zevor {

namespace {

// Plays one file at a time on an mpv core that may arrive after the first calls: settings, loads
// and seeks are kept in fields and sent once the core is attached or the file is loaded. Making a
// core and checking a path happen on workers, which post their results back to the main thread.
// mpv's wake-ups lead through a queued call to drainEvents() and handleEvent(), which update time,
// length, size and status and tell the observers. A report may destroy the player, so the event
// path checks a weak pointer to life_ before it goes on.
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

// ---- set-up and tear-down --------------------------------------------------------

MpvMediaPlayer::MpvMediaPlayer(Scheduler& scheduler, const MpvOptions& options,
                               std::shared_ptr<MpvBackend::Gl> gl, bool video, mpv_handle* readyCore,
                               mpv_render_context* readyRender)
    : scheduler_(scheduler), options_(options), gl_(std::move(gl)), video_(video) {
    // Needed before attach(), which gives mpv a bare pointer to this struct.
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
    // The job captures copies and the shared struct, not the player, which may be gone before the
    // worker is done.
    auto shared = shared_;
    const MpvOptions opts = options_;
    const bool withVideo = video_;
    workPools::files().run([shared, opts, withVideo, softwareHere] {
        mpv_handle* mpv = mpvCore::makeCore(opts, withVideo);
        mpv_render_context* render = mpv && softwareHere ? mpvCore::makeSoftwareRender(mpv) : nullptr;
        mpvCore::postToMain([shared, mpv, render] {
            // The owner is read on the main thread, where it is also cleared. With no player left,
            // the new core still has to be shut down.
            if (shared->owner) shared->owner->attach(mpv, render);
            else mpvCore::destroyOnWorker(mpv, render, shared);
        });
    }, {});
}

// The order counts: wake-up callback, render context, kept settings, and the kept file last, so
// that it opens with all of them in place.
void MpvMediaPlayer::attach(mpv_handle* mpv, mpv_render_context* render) {
    if (!mpv) {
        // From here on load() and setRate() return at once.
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
            // Shared ownership keeps the struct alive for the queued call even if the player goes
            // first.
            auto s = static_cast<MpvShared*>(p)->shared_from_this();
            if (s->wakePending.exchange(true)) return;
            mpvCore::postToMain([s] {
                // Cleared before draining: an event that arrives during the drain then posts
                // another call, while a burst before it costs only one.
                s->wakePending = false;
                if (s->owner) s->owner->drainEvents();
            });
        },
        shared_.get());

    if (video_) {
        // The render context must exist before a file loads, or mpv finds no video output.
        const render::DrawingTurn turn(!render_ && gl_);
        // OpenGL is tried first; if its render context cannot be made, render_ is still null and
        // the software one takes over.
        if (!render_ && gl_ && gl_->makeCurrent()) glRender_ = makeOpenGLRender();
        if (!render_) render_ = mpvCore::makeSoftwareRender(mpv_);
        if (render_ && !glRender_) startSoftwareVideo();
        else if (render_) startOpenGLVideo();
    }

    // What was set while the core was being made.
    double mpvVolume = mpvVolumeForGain(volume_);
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &mpvVolume);
    if (muted_) setString("mute", QStringLiteral("yes"));
    if (device_) setString("audio-device", mpvAudioDevice(device_));
    // setString() did nothing while mpv_ was null, so the setters run again with the values they
    // kept.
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
    mpvCore::postToMain([shared] {
        if (shared->owner) shared->owner->drainEvents();
    });
}

MpvMediaPlayer::~MpvMediaPlayer() {
    // Calls already queued for the main thread now find no owner and leave the player alone.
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
    // mpv requires the render context to be freed before its core, so that happens here and the
    // worker gets only the handle.
    if (render_) {
        mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        software_.reset();  // joins its thread: no render call is left running
        shared_->software = nullptr;
        if (glRender_) gl_->makeCurrent();
        mpv_render_context_free(render_);
        render_ = nullptr;
    }
    if (glRender_ && gl_->makeCurrent()) freeOpenGLPictures();
    mpv_handle* h = mpv_;
    mpv_ = nullptr;
    // shared_ goes along so that it outlives the handle whose callbacks point to it.
    mpvCore::destroyOnWorker(h, nullptr, shared_);
}

// ---- loading -----------------------------------------------------------------------

void MpvMediaPlayer::load(const QString& path) {
    if (coreFailed_) return;
    path_ = path;
    ++loadGeneration_;
    status_ = Status::loading;
    error_.clear();
    fileLoaded_ = false;
    // A seek made before the load counts as the starting point: after seek(12.5), time_ is 12.5
    // here and startLoad() sends "start=12.500000".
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
        mpvCore::postToMain([path, gen, shared, exists, regular, rotation] {
            MpvMediaPlayer* self = shared->owner;
            // Two quick loads on a new player get generations 1 and 2; the answer carrying 1 no
            // longer matches and is dropped, whichever check ends first.
            if (!self || gen != self->loadGeneration_) return;
            if (!exists) self->fail(playbackTexts::fileDoesNotExist);
            else if (!regular) self->fail(playbackTexts::notARegularFileReason);
            else self->startLoad(path, rotation);
        });
    }, {});
}

// Without a core only the latest path is kept, and attach() calls again. pendingSeek_ stays set
// until then, so a seek made meanwhile still moves the start.
void MpvMediaPlayer::startLoad(const QString& path, int rotation) {
    if (!mpv_) {
        loadWhenAttached_ = std::make_pair(path, rotation);
        return;
    }
    // Set before the file opens, so that its first picture is already upright.
    if (video_ && render_ && !glRender_) turnSoftwarePictures(rotation);
    QByteArray opts;
    const double start = pendingSeek_.value_or(firstPassStart());
    if (start > 0) opts = "start=" + seconds(start).toUtf8();
    // The start option carries the seek; left set, it would be done a second time when the file
    // has loaded.
    pendingSeek_.reset();
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    glPictureDue_ = glRender_;
    if (opts.isEmpty()) command({"loadfile", file, "replace"});
    else command({"loadfile", file, "replace", opts});
}

// All state is set before the report, whose callback may read it or destroy the player, so nothing
// may follow it. Unlike a core that failed, a later load() can recover from this.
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
    // mpv copies the value during the call, so the local buffer may go. A failure would come back
    // as a reply event, which handleEvent() ignores.
    mpv_set_property_async(mpv_, 0, name, MPV_FORMAT_STRING, &data);
}

void MpvMediaPlayer::command(std::initializer_list<QByteArray> args) {
    if (!mpv_) return;
    std::vector<const char*> argv;
    for (const QByteArray& a : args) argv.push_back(a.constData());
    // mpv reads the arguments up to a null pointer.
    argv.push_back(nullptr);
    mpv_command_async(mpv_, 0, argv.data());
}

QString MpvMediaPlayer::property(const char* name) const {
    if (!mpv_) return {};
    char* s = mpv_get_property_string(mpv_, name);
    if (!s) return {};
    QString out = QString::fromUtf8(s);
    // mpv allocated the string, so it is copied and then freed with mpv's own function.
    mpv_free(s);
    return out;
}

// Adds the frames dropped at output and in the decoder, 3 and 2 giving 5. A counter mpv cannot
// supply counts as 0; -1 means there is no core yet.
int64_t MpvMediaPlayer::droppedFrames() const {
    if (!mpv_) return -1;
    int64_t a = 0, b = 0;
    if (mpv_get_property(mpv_, "frame-drop-count", MPV_FORMAT_INT64, &a) < 0) a = 0;
    if (mpv_get_property(mpv_, "decoder-frame-drop-count", MPV_FORMAT_INT64, &b) < 0) b = 0;
    return a + b;
}

// One wake-up can stand for several events, so the queue is read until it is empty. The timeout of
// 0 keeps the main thread from waiting, and each event is valid only until the next
// mpv_wait_event().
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
        // Once duration_ is set here, a later property event with the same length finds no change
        // and reports nothing.
        if (mpv_get_property(mpv_, "duration", MPV_FORMAT_DOUBLE, &d) >= 0 && std::isfinite(d) && d > 0 &&
            duration_ != d) {
            duration_ = d;
            if (onDuration_) onDuration_(duration_);
            if (life.expired()) return;
        }
        // A seek made after the file was sent to mpv. fileLoaded_ is already true, so seek()
        // passes it on instead of keeping it again.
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
        // Other reasons, such as a new file replacing this one, are no failure. The normal end
        // comes through "eof-reached", because keep-open holds the file.
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) fail(mpvErrorText(end->error));
        break;
    }
    case MPV_EVENT_SEEK:
        // Until playback restarts, time changes are not crossings: a seek from 3 to 10 must not
        // fire an observer at 5.
        seeking_ = true;
        prevTime_.reset();
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        seeking_ = false;
        // Crossings are counted from the new position on.
        prevTime_ = time_;
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* p = static_cast<const mpv_event_property*>(e.data);
        switch (e.reply_userdata) {
        case mpvCore::kTimePos:
            // A property without a value arrives in another format, and its data must not be read
            // as a double.
            if (p->format == MPV_FORMAT_DOUBLE) onTime(*static_cast<double*>(p->data));
            break;
        case mpvCore::kDuration: {
            std::optional<double> d;
            if (p->format == MPV_FORMAT_DOUBLE && std::isfinite(*static_cast<double*>(p->data)))
                d = *static_cast<double*>(p->data);
            if (d != duration_) {
                duration_ = d;
                if (onDuration_) onDuration_(duration_);
            }
            break;
        }
        case mpvCore::kEof:
            if (p->format == MPV_FORMAT_FLAG && *static_cast<int*>(p->data)) reachEnd();
            break;
        case mpvCore::kWidth:
        case mpvCore::kHeight:
        case mpvCore::kRotate: {
            // Width, height and turn come as separate events, and a missing value counts as 0.
            // Until width and height are both positive the size is empty and onSize_ is not
            // called.
            const int64_t v = p->format == MPV_FORMAT_INT64 ? *static_cast<int64_t*>(p->data) : 0;
            (e.reply_userdata == mpvCore::kWidth    ? width_
             : e.reply_userdata == mpvCore::kHeight ? height_
                                                    : rotate_) = v;
            const QSize s = displayedSize(width_, height_);
            if (s != size_) {
                size_ = s;
                if (software_) software_->setSize(size_);
                // A paused movie may bring no further picture, so the current one is drawn again
                // if it went only to the scratch target or has another size.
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
    // With OpenGL, 1920 × 1080 turned by 90 gives 1080 × 1920, while 180 changes nothing. On the
    // software path the filter turns the pictures before they are measured.
    const bool quarter = glRender_ && (rotate_ % 180) != 0;
    return quarter ? QSize(int(h), int(w)) : QSize(int(w), int(h));
}

// onTime() reads *endTime_ after a yes, so a yes must imply that an end time is set.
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
        // With the rate at 0, the time event that follows the seek below cannot stop the player
        // again. That seek is exact because the event may come late: with an end time of 10 and t
        // = 10.02, it goes back to 10.
        rate_ = 0;
        updatePeriodic();
        command({"seek", seconds(*endTime_).toUtf8(), "absolute+exact"});
        reachEnd();
    }
}

// Reached from the out point and from mpv's end of file, sometimes both for one end. endReported_
// lets the first through; a load, a seek to before the end or a play from before the out point
// clears it.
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
    // If the end time moved from 10 to 20 after the stop at 10, playing goes on and the new end is
    // reported again.
    if (rate_ > 0 && !forwardStopsAt(time_)) endReported_ = false;
    // Speed and direction go before unpausing, so that playback does not begin with the old ones.
    // A rate of -2 becomes speed 2.000000 and "backward".
    setString("speed", seconds(speed));
    if (canPlayReverse()) setString("play-dir", rate_ < 0 ? "backward" : "forward");
    setString("pause", "no");
    updatePeriodic();
}

void MpvMediaPlayer::seek(double requested) {
    const std::optional<double> target = playerSeekTarget(requested, duration_);
    if (!target) return;
    const double s = *target;
    // Only the last seek before the file is loaded counts; startLoad() or the loaded event uses it
    // up.
    if (!fileLoaded_) {
        pendingSeek_ = s;
        time_ = s;
        return;
    }
    // currentTime() answers with the target at once, before mpv has got there.
    time_ = s;
    prevTime_.reset();
    // With a length of 60, seek(60) keeps the flag, so an end already reported is not told twice;
    // seek(30) clears it, given no end time before that.
    if (!forwardStopsAt(s) && !(duration_ && s >= *duration_)) endReported_ = false;
    glPictureDue_ = glRender_;
    command({"seek", seconds(s).toUtf8(), "absolute+exact"});
}

void MpvMediaPlayer::setEndTime(std::optional<double> s) {
    // mpv is not told: onTime() compares each new time with it, so a change takes effect at the
    // next time event.
    endTime_ = playerEndTime(s);
}

void MpvMediaPlayer::setLoopRange(std::optional<MediaTimeRange> range) {
    range = playerLoopRange(range);
    loopRange_ = range;
    // mpv does the looping itself. A start below 0 is sent as 0, as in firstPassStart(), and "no"
    // for both points ends the loop.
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
    // volume_ is kept, and attach() sends it.
    if (!mpv_) return;
    double mpvVolume = mpvVolumeForGain(v);
    mpv_set_property_async(mpv_, 0, "volume", MPV_FORMAT_DOUBLE, &mpvVolume);
}

void MpvMediaPlayer::setMuted(bool muted) {
    // Muting is a property of its own in mpv, so the volume is unchanged when the sound returns.
    muted_ = muted;
    setString("mute", muted ? QStringLiteral("yes") : QStringLiteral("no"));
}

void MpvMediaPlayer::setAudioDevice(const std::optional<QString>& deviceId) {
    // An empty id counts as no device chosen.
    device_ = deviceId && !deviceId->isEmpty() ? deviceId : std::nullopt;
    setString("audio-device", mpvAudioDevice(device_));
}

// ---- observers -------------------------------------------------------------------------------

void MpvMediaPlayer::observerRemoved(ObserverId id) {
    auto task = periodicTasks_.find(id);
    // Having no task is normal: the observer may be of another kind, or the player may be stopped.
    if (task == periodicTasks_.end()) return;
    scheduler_.cancel(task->second);
    periodicTasks_.erase(task);
}

// May be called after any change of rate or status. Tasks run whenever a rate is set, even before
// the file has loaded, and stopping cancels them all.
void MpvMediaPlayer::updatePeriodic() {
    const bool run = rate_ != 0 && status_ != Status::failed;
    if (!run) {
        for (const auto& [id, task] : periodicTasks_) scheduler_.cancel(task);
        periodicTasks_.clear();
        return;
    }
    observers_.forEach(PlayerObservers::Kind::periodic, [&](ObserverId id, const PlayerObservers::Observer& o) {
        // A task already running is kept, so going from rate 1 to 2 does not restart its interval.
        if (periodicTasks_.count(id)) return;
        // Guarded: a task that was due when the player went may still run.
        periodicTasks_[id] = scheduler_.every(o.value, [this, id, life = std::weak_ptr<int>(life_)] {
            if (life.expired()) return;
            const PlayerObservers::Observer* found = observers_.find(id);
            if (!found || !found->timeFn) return;
            // Copied because the callback may remove its own observer, which would destroy the
            // function while it runs.
            auto fn = found->timeFn;
            fn(time_);
        });
    });
}

}  // namespace zevor
