#pragma once
// A playback engine on virtual time with an inline loader and a log in a
// temporary folder, for stage-view tests and benchmarks; generated cues need
// no media.
#include "control/Diagnostics.h"
#include "playback/PlaybackEngine.h"
#include "stage/StageView.h"
#include "platform/FakeTime.h"
#include "platform/WorkRunner.h"

#include <QSizeF>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zevor::test {

struct StageRig {
    // `adjust` changes the engine's services before the engine is made (a
    // media backend, another clock or scheduler).
    explicit StageRig(const std::function<void(PlaybackEngine::Services&)>& adjust = {});
    ~StageRig();
    StageRig(const StageRig&) = delete;
    StageRig& operator=(const StageRig&) = delete;

    // A full-frame solid-colour cue that cuts in on `screens` (empty: every screen).
    static Cue colour(const QString& hex, std::vector<QUuid> screens = {});
    // A generated picture that cuts in on `layer`.
    static Cue generated(GeneratorStyle style, CueLayer layer = CueLayer::main);
    // A layout of `n` side-by-side screens on a 1920 × 1080 canvas.
    void screens(int n);
    // `n` outputs side by side, each showing its share of the stage; given to the engine.
    std::vector<OutputConfig> outputs(int n);
    StageView::Services services();
    // A view at display scale 1 of `size`, showing `output` when given.
    std::unique_ptr<StageView> view(StageSource source, QSizeF size, std::optional<QUuid> output = std::nullopt);

    VirtualTime time{100.0};
    InlineRunner runner;
    QTemporaryDir dir;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<PlaybackEngine> engine;
    std::vector<QUuid> screenIDs;
};

}  // namespace zevor::test
