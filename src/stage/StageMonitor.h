#pragma once
// How the user interface embeds a stage view: engine, source, and the output
// and focus screen it may change later. Making it creates the view and sets
// both ids; update() sets them where they differ (each change re-renders).
// Engine and source never change on an existing monitor.

#include "stage/StageView.h"

#include <memory>

namespace zevor {

class StageMonitor {
public:
    StageMonitor(PlaybackEngine& engine, StageSource source, std::optional<QUuid> outputID,
                 std::optional<QUuid> focusScreenID, StageView::Services services)
        : view_(std::make_unique<StageView>(engine, source, std::move(services))) {
        update(outputID, focusScreenID);
    }

    void update(const std::optional<QUuid>& outputID, const std::optional<QUuid>& focusScreenID) {
        view_->setOutputID(outputID);
        view_->setFocusScreenID(focusScreenID);
    }

    StageView& view() { return *view_; }

private:
    std::unique_ptr<StageView> view_;
};

}  // namespace zevor
