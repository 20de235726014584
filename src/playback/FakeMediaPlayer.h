#pragma once
// A scriptable player for tests: media time moves with an injected clock
// (VirtualTime in tests), events fire exactly at their media times through the
// injected scheduler, and every call is recorded as a short text.
//
//   VirtualTime t;
//   FakeMediaBackend backend(t, t);
//   backend.defaults.duration = 12.0;
//   auto p = backend.createPlayer();
//   p->load("/m/a.mov"); t.runPending();      // ready on the next turn
//   p->play(); t.advance(12.0);               // end observers fire at 12 s
//   backend.last()->calls();                  // {"load /m/a.mov", "play"}

#include "playback/MediaPlayer.h"
#include "playback/PlayerObservers.h"

#include <map>
#include <vector>

namespace zevor {

class FakeFrameSource final : public VideoFrameSource {
public:
    uint64_t frameSerial() const override { return serial_; }
    QSize frameSize() const override { return image_.size(); }
    QImage currentImage() override { return image_; }
    unsigned currentTexture() override { return 0; }
    void setOnFrame(std::function<void()> fn) override { onFrame_ = std::move(fn); }

    // Test side: a new picture (raises the serial and calls the frame callback).
    void pushFrame(const QImage& image);

private:
    QImage image_;
    uint64_t serial_ = 0;
    std::function<void()> onFrame_;
};

// What the next load() gives.
struct FakeMediaScript {
    std::optional<double> duration = 10.0;
    QSize pictureSize{1920, 1080};
    bool canPlayReverse = true;
    // Set: the load fails with this text.
    std::optional<QString> failure;
    // Seconds from load() to ready/failed (0: the next main-loop turn).
    double loadDelay = 0;
};

class FakeMediaPlayer final : public ObservedPlayer {
public:
    using Script = FakeMediaScript;

    FakeMediaPlayer(MediaClock& clock, Scheduler& scheduler, Script script = {});
    ~FakeMediaPlayer() override;

    // ---- test side ------------------------------------------------------------
    Script script;
    const std::vector<QString>& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // Number of recorded calls starting with `prefix` ("play", "setVolume"…).
    int callCount(const QString& prefix) const;
    FakeFrameSource& fakeFrames() { return frames_; }
    int endObserverCount() const;
    // False for a player made with createPlayer(false).
    bool video = true;

    // ---- MediaPlayer ----------------------------------------------------------
    void load(const QString& path) override;
    QString path() const override { return path_; }
    Status status() const override { return status_; }
    QString errorText() const override { return error_; }

    void setDefaultRate(double rate) override;
    void play() override;
    void pause() override;
    void setRate(double rate) override;
    double rate() const override { return rate_; }
    bool canPlayReverse() const override { return canReverse_; }
    void seek(double seconds) override;
    double currentTime() const override;
    std::optional<double> duration() const override { return duration_; }
    QSize pictureSize() const override { return size_; }

    void setEndTime(std::optional<double> seconds) override;
    void setLoopRange(std::optional<MediaTimeRange> range) override;
    void setLoopWhole(bool on) override;
    void setHoldLastFrame(bool on) override;

    void setVolume(double linear) override;
    void setMuted(bool muted) override;
    void setAudioDevice(const std::optional<QString>& deviceId) override;


    VideoFrameSource& frameSource() override { return frames_; }

private:
    void record(QString text) { calls_.push_back(std::move(text)); }
    void finishLoad();
    // Takes the position at the clock's now as the new base.
    void rebase();
    void reschedule();
    void onTimer();
    // Periodic observers count their interval from now (when playback starts moving).
    void restartPeriodic();
    // Where playing forwards stops: the out point or the duration, the earlier; none before either is known.
    std::optional<double> forwardStop() const;
    bool moving() const { return status_ == Status::ready && rate_ != 0; }

    friend class FakeMediaBackend;
    MediaClock& clock_;
    Scheduler& scheduler_;
    std::shared_ptr<std::vector<FakeMediaPlayer*>> registry_;
    uint64_t timerTask_ = 0;
    bool timerArmed_ = false;
    uint64_t loadTask_ = 0;
    bool loadArmed_ = false;

    std::vector<QString> calls_;
    FakeFrameSource frames_;
    QString path_;
    Status status_ = Status::empty;
    QString error_;
    std::optional<double> duration_;
    QSize size_;
    bool canReverse_ = true;

    double rate_ = 0;
    double basePos_ = 0;
    double baseTime_ = 0;

    // Expires with the player: a callback may destroy it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::map<ObserverId, double> nextDue_;  // periodic observers: clock time of the next call

    void beforeObserverAdded(PlayerObservers::Kind kind) override;
    void observerAdded(ObserverId id, PlayerObservers::Kind kind) override;
    void observerRemoved(ObserverId id) override { nextDue_.erase(id); }
};

class FakeMediaBackend final : public MediaBackend {
public:
    FakeMediaBackend(MediaClock& clock, Scheduler& scheduler) : clock_(clock), scheduler_(scheduler) {}
    std::unique_ptr<MediaPlayer> createPlayer(bool video = true) override;

    // Script given to every new player.
    FakeMediaPlayer::Script defaults;
    // The players alive now, oldest first (a destroyed player leaves the list).
    const std::vector<FakeMediaPlayer*>& players() const { return *live_; }
    FakeMediaPlayer* last() const { return live_->empty() ? nullptr : live_->back(); }
    // Players made so far, destroyed ones included.
    int createdCount() const { return created_; }

private:
    MediaClock& clock_;
    Scheduler& scheduler_;
    std::shared_ptr<std::vector<FakeMediaPlayer*>> live_ =
        std::make_shared<std::vector<FakeMediaPlayer*>>();
    int created_ = 0;
};

}  // namespace zevor
