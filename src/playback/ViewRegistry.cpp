/*
 * Keeps the list of views and each view's registeredWith_ in step, so that whichever side is
 * destroyed first detaches from the other. Passes over the views tolerate views leaving midway.
 */
#include "playback/ViewRegistry.h"

#include <algorithm>

namespace zevor {

StageViewSink::~StageViewSink() {
    if (registeredWith_) registeredWith_->remove(this);
}

ViewRegistry::ViewRegistry() { scratch_.reserve(16); }

ViewRegistry::~ViewRegistry() {
    for (auto* v : views_) v->registeredWith_ = nullptr;
}

bool ViewRegistry::member(StageViewSink* view) const {
    return std::find(views_.begin(), views_.end(), view) != views_.end();
}

void ViewRegistry::add(StageViewSink* view) {
    if (!view || member(view)) return;
    // A view has one back pointer, so it must leave its old registry first.
    if (view->registeredWith_ && view->registeredWith_ != this) view->registeredWith_->remove(view);
    view->registeredWith_ = this;
    views_.push_back(view);
}

void ViewRegistry::remove(StageViewSink* view) {
    auto it = std::find(views_.begin(), views_.end(), view);
    if (it == views_.end()) return;
    views_.erase(it);
    view->registeredWith_ = nullptr;
    // A view going away while others are marked must not be called afterwards.
    std::replace(scratch_.begin(), scratch_.end(), view, static_cast<StageViewSink*>(nullptr));
}

void ViewRegistry::markAllDirty() {
    ++passes_;
    if (views_.empty()) return;
    // Nested passes fall back to a copy.
    if (!scratch_.empty()) {
        // A non-empty scratch_ means an outer pass is still walking it; refilling it here would
        // break that loop.
        const std::vector<StageViewSink*> copy = views_;
        for (auto* v : copy)
            if (member(v)) v->markDirty();
        return;
    }
    scratch_.assign(views_.begin(), views_.end());
    // Views added during the pass are not in scratch_ and wait for the next one.
    for (size_t i = 0; i < scratch_.size(); ++i)
        if (auto* v = scratch_[i]) v->markDirty();
    scratch_.clear();
}

void ViewRegistry::applyModulations(double now) {
    // member() compares addresses only, so a view destroyed midway is skipped without being
    // touched.
    const std::vector<StageViewSink*> copy = views_;
    for (auto* v : copy)
        if (member(v)) v->applyModulations(now);
}

}  // namespace zevor
