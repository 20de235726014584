#pragma once
// Plays a numbered folder of stills, or the frames of an animated image file
// (GIF, animated PNG, animated WebP), as moving pictures: a repeating timer at
// the sequence's rate steps the frame by the end action, the next frame is
// decoded on a worker (one decode in flight per player; ticks that come while
// it decodes are dropped, so a slow disk slows the sequence instead of queueing
// decodes) and the picture goes to every attached frame observer.
//
// Making a player reads the disk (the folder listing and frame 0): do it off
// the main thread. Everything after that runs on the main thread. Only the
// picture shown is held in memory, whatever the sequence's length.

#include "model/CueVocabulary.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace zevor {

class Scheduler;
class WorkRunner;

class ImageSequencePlayer : public std::enable_shared_from_this<ImageSequencePlayer> {
public:
    // Decodes frame i; called on a worker, one call at a time per player.
    using FrameLoader = std::function<QImage(int index)>;
    using ObserverId = uint64_t;

    // The lower-case extensions a folder's images may have.
    static const QStringList& imageExtensions();

    // A folder of images; none when it holds no image files. `fps` is clamped
    // to 1 … 120 (NaN counts as 1).
    static std::shared_ptr<ImageSequencePlayer> fromFolder(const QString& folder, double fps,
                                                           EndAction endAction, Scheduler& scheduler,
                                                           WorkRunner& runner);
    // An animated image file; none unless it holds at least two frames.
    static std::shared_ptr<ImageSequencePlayer> fromAnimated(const QString& file, EndAction endAction,
                                                             Scheduler& scheduler, WorkRunner& runner);
    // Any frame source (tests, generated sequences). `first` is frame 0 as shown
    // at once; frameCount is raised to at least 1.
    static std::shared_ptr<ImageSequencePlayer> make(int frameCount, FrameLoader loader, QImage first,
                                                     double fps, EndAction endAction,
                                                     Scheduler& scheduler, WorkRunner& runner);

    // The image files of a folder in the file manager's order (natural: "img2"
    // before "img10"; case-insensitive extensions; hidden files skipped); empty
    // when the folder cannot be read. Thread-safe.
    static QStringList frames(const QString& folder);
    // One image file; `maxPixel` set: scaled down so that its longer side is at
    // most that, with the file's orientation applied. Null when unreadable.
    static QImage decode(const QString& file, std::optional<int> maxPixel = std::nullopt);
    // The frame delays of an animated file in seconds (each below 0.02 s or
    // missing counted as 0.1 s); empty when it is not animated. Thread-safe.
    static std::vector<double> animationDelays(const QString& file);
    // frameCount ÷ the delays' total (at least 0.01 s), clamped to 1 … 120.
    static double rateForDelays(const std::vector<double>& delays);

    ~ImageSequencePlayer();
    ImageSequencePlayer(const ImageSequencePlayer&) = delete;
    ImageSequencePlayer& operator=(const ImageSequencePlayer&) = delete;

    int frameCount() const { return frameCount_; }
    double fps() const { return fps_; }
    EndAction endAction() const { return endAction_; }
    // The frame shown, or being decoded.
    int frame() const { return frame_; }
    int direction() const { return direction_; }
    const QImage& current() const { return current_; }
    // Raised by one whenever current() changes.
    uint64_t currentSerial() const { return serial_; }
    bool isPlaying() const { return timerArmed_; }
    bool isLoading() const { return loading_; }
    bool ended() const { return ended_; }
    // Why frame 0 could not be decoded ("impossibile leggere f1.exr (formato EXR
    // non supportato)"); empty when it could. Such a player shows nothing.
    const QString& failure() const { return failure_; }

    // Starts (or restarts) the timer at 1 ÷ fps; continues from the frame shown.
    void start();
    // Stops the timer; the frame stays.
    void stop();
    // Frozen: timer ticks are ignored.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    // Called once when the sequence stops at its end (hold last frame, clear).
    void setOnEnd(std::function<void()> fn) { onEnd_ = std::move(fn); }
    // The drawing side: called with the current picture at once and with every
    // new one. Removing an unknown id does nothing.
    ObserverId attach(std::function<void(const QImage&)> fn);
    void detach(ObserverId id);

    // One timer step (public for tests and probes that drive it by hand).
    void tick();

private:
    ImageSequencePlayer(int frameCount, FrameLoader loader, QImage first, double fps, EndAction endAction,
                        Scheduler& scheduler, WorkRunner& runner);
    void frameDecoded(QImage image);

    int frameCount_;
    FrameLoader loader_;
    double fps_;
    EndAction endAction_;
    Scheduler& scheduler_;
    WorkRunner& runner_;
    bool paused_ = false;
    std::function<void()> onEnd_;
    int frame_ = 0;
    QImage current_;
    uint64_t serial_ = 0;
    int direction_ = 1;
    uint64_t timer_ = 0;
    bool timerArmed_ = false;
    bool loading_ = false;
    bool ended_ = false;
    QString failure_;
    ObserverId nextObserver_ = 0;
    std::map<ObserverId, std::function<void(const QImage&)>> observers_;
};

// Clamps a sequence's frame rate to 1 … 120 (NaN gives 1).
double clampedSequenceFps(double fps);

}  // namespace zevor
