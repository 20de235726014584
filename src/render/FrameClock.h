#pragma once
// The one frame clock of the process. Anything that changes a picture wakes
// it (a layer changed, a video or live frame arrived, a view was marked
// dirty); it then runs one frame: every preparation hook (stage views
// rebuilding their trees, at most once per frame), then every presenter that
// has something new to show draws and swaps. While something animates or keeps
// waking it, it runs at the display's refresh; with nothing changing it
// sleeps and nothing is drawn. Main thread only.
//
// Pacing: the first window made while none paces swaps with interval 1 (it
// waits for the vertical blank, after every other window has swapped); every
// other window swaps with interval 0, so no window waits for another's blank.

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

namespace zevor::render {

class Layer;

// FramePresenter::drawOrder of the operator's PROGRAM, of what the audience
// sees (outputs) and of feeds drawn for other windows; everything else is 0.
// PROGRAM goes first: on a renderer that draws in turns its small picture
// delays the outputs by a little, where an output's large one would delay
// PROGRAM by a whole output's draw.
namespace drawOrder {
inline constexpr int program = -3;
inline constexpr int audience = -2;
inline constexpr int feed = -1;
}  // namespace drawOrder

class FramePresenter {
public:
    virtual ~FramePresenter() = default;
    // Draws when something this presenter shows changed since its last frame
    // (or `force` was asked); returns true when it presented a frame.
    virtual bool presentFrame() = 0;
    // Still animating after the last frame: the clock keeps running.
    virtual bool wantsNextFrame() const { return false; }
    // Swaps waiting for the vertical blank: presented after the others.
    virtual bool pacesFrames() const { return false; }
    // Lower first: PROGRAM and the outputs hand their frames over before the
    // other panes, so on a renderer that draws in turns they draw first.
    virtual int drawOrder() const { return 0; }
    // For probes: a name, frames presented, and those whose picture changed.
    virtual QString presenterName() const { return {}; }
    virtual uint64_t framesPresented() const { return 0; }
    virtual uint64_t framesChanged() const { return 0; }
};

class FrameClock final : public QObject {
public:
    static FrameClock& shared();

    // One frame soon: at once when the clock slept, else at the next refresh.
    void requestFrame();
    // A picture that changes by itself (`origin`: TextureSource::origin())
    // has a new frame: presenters showing it draw in the next frame.
    void frameArrived(const void* origin);
    // True during a frame when `origin` got a new picture since the last frame.
    bool arrivedThisFrame(const void* origin) const;
    bool anyArrivedThisFrame() const { return !current_.empty(); }
    // During a frame: when (now()) the first new picture drawn in it arrived; -1 without one.
    double firstArrivalThisFrame() const { return current_.empty() ? -1 : currentArrival_; }
    // Monotonic seconds, the clock pacing and the arrival times are read on.
    static double now();

    using HookId = uint64_t;
    HookId addPreparation(std::function<void()> fn);
    // Work of a frame that no presenter waits for (widgets following the
    // engine): it runs once the presenters have handed their frames over.
    HookId addFollower(std::function<void()> fn);
    // Removes a preparation or a follower.
    void removePreparation(HookId id);
    void addPresenter(FramePresenter* p);
    void removePresenter(FramePresenter* p);
    // The presenters, in the order they registered (a removed one may show as null during a frame).
    const std::vector<FramePresenter*>& presenters() const { return presenters_; }

    // Whether a new window should pace (swap interval 1); claims it when so.
    bool claimPacing(const void* owner);
    void releasePacing(const void* owner);

    // Runs a frame now (tests, probes).
    void runFrame();
    // Runs the frame asked for now if it is due (the clock slept, or a refresh
    // has passed since the last began), rather than after the events queued
    // meanwhile (repaints of widgets); true when it ran. For a command the
    // operator waits to see on the outputs.
    bool runDueFrame();

    // Seconds between refreshes (the primary screen's rate, 60 Hz without one).
    double refreshPeriod() const { return period_; }
    void setRefreshPeriod(double seconds);
    uint64_t frames() const { return frames_; }
    // Main-thread time of the last frame (seconds).
    double lastFrameSeconds() const { return lastFrameSeconds_; }
    bool sleeping() const { return !timer_.isActive() && !inFrame_; }

private:
    FrameClock();
    void schedule();

    QTimer timer_;
    std::vector<std::pair<HookId, std::function<void()>>> preparations_;
    std::vector<std::pair<HookId, std::function<void()>>> followers_;
    std::vector<FramePresenter*> presenters_;
    struct Place {
        int drawOrder;
        bool paces;
        size_t index;
    };
    std::vector<Place> order_;  // this frame's, reused
    std::vector<const void*> arrived_;   // since the last frame
    std::vector<const void*> current_;   // during a frame
    double firstArrival_ = -1;
    double currentArrival_ = -1;
    const void* pacer_ = nullptr;
    HookId nextHook_ = 1;
    double period_ = 1.0 / 60.0;
    double lastStart_ = -1;
    double lastFrameSeconds_ = 0;
    uint64_t frames_ = 0;
    bool inFrame_ = false;
    bool again_ = false;
};

// Work asked for any number of times between two frames runs once, in the
// next frame after the presenters have handed their frames over: widgets that
// follow the engine use it so a burst of commands costs one refresh, not one
// each, and a GO reaches the outputs before any widget is rebuilt.
class OncePerFrame final {
public:
    explicit OncePerFrame(std::function<void()> fn);
    ~OncePerFrame();
    OncePerFrame(const OncePerFrame&) = delete;
    OncePerFrame& operator=(const OncePerFrame&) = delete;
    void request();
    // Runs now when asked for (a reader that must see the latest).
    void flush();
    bool pending() const { return pending_; }

private:
    std::function<void()> fn_;
    FrameClock::HookId hook_ = 0;
    bool pending_ = false;
};

}  // namespace zevor::render
