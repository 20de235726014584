#pragma once
// What the engine needs of a view that draws it: draw again after a change
// of the engine's state, and take the modulation time. A view registers itself with
// PlaybackEngine::registerView() and leaves the registry when it is
// destroyed (the registry holds it weakly), so a view never outlives its slot.

namespace zevor {

class ViewRegistry;

class StageViewSink {
public:
    StageViewSink() = default;
    StageViewSink(const StageViewSink&) = delete;
    StageViewSink& operator=(const StageViewSink&) = delete;
    virtual ~StageViewSink();

    // Draw again from the engine's current state, synchronously.
    virtual void render() = 0;
    // The engine's state changed. A view drawn by the frame clock rebuilds
    // once in the next frame however often it is marked; the default draws now.
    virtual void markDirty() { render(); }
    // Modulation time in seconds (not called while the picture is frozen).
    virtual void applyModulations(double now) { (void)now; }

private:
    friend class ViewRegistry;
    ViewRegistry* registeredWith_ = nullptr;  // cleared by the registry's end
};

}  // namespace zevor
