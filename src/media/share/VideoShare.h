#pragma once
// Sends the program canvas (the whole stage before any projector mapping) to
// other programs on this computer as a PipeWire "Video/Source" stream, to the
// network through an NDI sender, and as a small JPEG, the return picture, to
// the guests of a video call. A 60 Hz tick draws the program offscreen only
// when somebody is due a frame: PipeWire while a program receives (every
// tick), NDI while receivers are connected (every second tick), the return
// picture while guests want it and the previous one is done (every fourth).
// The picture is read back later and handed over without waiting: a sender
// still busy with the previous frame misses this one.
// Main thread only.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zevor {
class Scheduler;
class SettingsStore;
class WorkRunner;
}  // namespace zevor

namespace zevor::media {

namespace shareKeys {
inline constexpr const char* pipewire = "shareSyphon";  // the PipeWire switch, under the key stored files know
inline constexpr const char* ndi = "shareNDI";
inline constexpr const char* name = "shareName";
}  // namespace shareKeys

inline const QString kDefaultShareName = QStringLiteral("KIVO Zevor");
inline constexpr int kMaxShareNameLength = 64;

// Draws the program offscreen and reads it back asynchronously.
class ShareCanvas {
public:
    virtual ~ShareCanvas() = default;
    // Draws the program at `size` pixels and starts reading it back. The
    // picture (top row first, 32-bit BGRA) reaches `done` later on the main
    // thread, or a null image when it was lost. False when nothing was
    // started; `done` is then never called.
    virtual bool draw(QSize size, std::function<void(QImage)> done) = 0;
    // Hands over the pictures whose read-back finished (every tick).
    virtual void poll() {}
    // Drops the offscreen view and its buffers; pictures still being read are dropped.
    virtual void release() = 0;
};

// One way out for the program's frames.
class ShareSender {
public:
    virtual ~ShareSender() = default;
    // Receivers connected now.
    virtual int64_t receivers() = 0;
    // Hands one frame over without waiting; false when it was dropped
    // because the previous one is still on its way.
    virtual bool send(const QImage& frame) = 0;
    // Renames the sender in place; false when it must be made again instead.
    virtual bool rename(const QString&) { return false; }
};

// The guest-call hub: takes the return picture (the byte 4, then a JPEG).
class ReturnPictureSink {
public:
    virtual ~ReturnPictureSink() = default;
    virtual void broadcast(const QByteArray& message, bool droppable) = 0;
};

class VideoShare final : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsStore* settings = nullptr;  // required
        Scheduler* scheduler = nullptr;     // required: the 60 Hz tick and the return picture's hand-back
        WorkRunner* encoder = nullptr;      // required: scales and encodes the return picture
        ShareCanvas* canvas = nullptr;      // none: nothing is drawn (senders exist but get no frames)
        // The program canvas in pixels, read on every drawn tick.
        std::function<QSizeF()> canvasSize;
        // Make a sender (name, canvas size); none when that cannot be done now.
        std::function<std::unique_ptr<ShareSender>(const QString&, QSize)> makePipeWire;
        std::function<std::unique_ptr<ShareSender>(const QString&, QSize)> makeNdi;
        std::function<bool()> ndiReady;     // the NDI runtime is loaded
        ReturnPictureSink* calls = nullptr; // none: return pictures are made and dropped
    };

    struct Counts {
        uint64_t drawn = 0;           // ticks that drew the program
        uint64_t lost = 0;            // draws that could not start or whose read-back was lost
        uint64_t pipewireFrames = 0;  // frames handed to each sender
        uint64_t pipewireDropped = 0;
        uint64_t ndiFrames = 0;
        uint64_t ndiDropped = 0;
        uint64_t returnPictures = 0;  // broadcast to the guests
        // Main-thread time of the ticks that drew (drawing, read-back hand-over, senders).
        double drawSeconds = 0;
        double longestDraw = 0;
    };

    explicit VideoShare(Services services, QObject* parent = nullptr);
    ~VideoShare() override;

    bool pipewireEnabled() const { return pipewireEnabled_; }
    void setPipeWireEnabled(bool on);
    bool ndiEnabled() const { return ndiEnabled_; }
    void setNdiEnabled(bool on);

    // The name as typed; the senders carry senderName().
    const QString& name() const { return name_; }
    // Refuses an empty name, one longer than kMaxShareNameLength characters
    // and one with control characters: the previous name stays and the
    // Italian reason is returned (and kept in nameProblem()). Empty when taken.
    QString setName(const QString& name);
    const QString& nameProblem() const { return nameProblem_; }
    // The name without blanks at either end, or "KIVO Zevor" when that leaves nothing.
    QString senderName() const;
    static QString nameRefusal(const QString& name);

    bool pipewireClients() const { return pipewireClients_; }
    int64_t ndiConnections() const { return ndiConnections_; }
    // The size being drawn; 0 × 0 while nothing is.
    QSize resolution() const { return resolution_; }

    // Brings the senders and the tick in line with the settings; safe at any time.
    void update();
    // The guest-call service wants the return picture (or no longer does).
    void setReturnActive(bool on);
    bool returnActive() const { return returnActive_; }
    bool returnBusy() const { return returnBusy_; }

    // For tests and the probe.
    bool ticking() const { return timer_ != 0; }
    int64_t tick() const { return tick_; }
    bool hasPipeWireSender() const { return pipewire_ != nullptr; }
    bool hasNdiSender() const { return ndi_ != nullptr; }
    const Counts& counts() const { return counts_; }
    // One tick of the 60 Hz timer.
    void renderFrame();

    // The drawn size for a canvas: each side rounded (halves away from zero)
    // and clamped to 16…8192; none for a side that is not a number.
    static std::optional<QSize> drawSize(QSizeF canvas);
    // The return picture's size: 960 wide, an even height of 2…720.
    static QSize returnSize(QSize canvas);
    // The message for the guests: the byte 4, then a JPEG of `picture` scaled
    // to returnSize() (quality 75, rows top first); empty when it cannot be made.
    static QByteArray returnMessage(const QImage& picture);

signals:
    // Any observable value changed (settings, statuses, resolution, name problem).
    void changed();

private:
    void renameSenders();
    void delivered(QImage frame, bool pipewire, bool ndi, bool ret, uint64_t generation);
    template <class T>
    void set(T& field, const T& value);

    Services s_;
    bool pipewireEnabled_ = false;
    bool ndiEnabled_ = false;
    QString name_;
    QString nameProblem_;
    bool pipewireClients_ = false;
    int64_t ndiConnections_ = 0;
    QSize resolution_{0, 0};
    std::unique_ptr<ShareSender> pipewire_;
    std::unique_ptr<ShareSender> ndi_;
    uint64_t timer_ = 0;
    int64_t tick_ = 0;
    bool returnActive_ = false;
    bool returnBusy_ = false;
    // Pictures of an earlier run of the tick are dropped when they arrive.
    uint64_t generation_ = 0;
    Counts counts_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace zevor::media
