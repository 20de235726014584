#pragma once
// The stage views drawing one engine. Views are held weakly: a view leaves on
// its destruction, and a view registered elsewhere moves here. A change marks
// every member dirty; members may register or unregister views while marked.

#include "playback/StageViewSink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zevor {

class ViewRegistry {
public:
    ViewRegistry();
    ViewRegistry(const ViewRegistry&) = delete;
    ViewRegistry& operator=(const ViewRegistry&) = delete;
    ~ViewRegistry();

    void add(StageViewSink* view);
    void remove(StageViewSink* view);
    size_t size() const { return views_.size(); }
    // Every member as it stood when the pass began draws again (once, in its next frame).
    void markAllDirty();
    void applyModulations(double now);
    // Passes of markAllDirty (one per trigger), for tests and probes.
    uint64_t passes() const { return passes_; }

private:
    bool member(StageViewSink* view) const;

    std::vector<StageViewSink*> views_;
    std::vector<StageViewSink*> scratch_;  // the pass in progress; reused
    uint64_t passes_ = 0;
};

}  // namespace zevor
