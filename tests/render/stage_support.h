#pragma once
// A playback engine on virtual time for stage-view tests, with generated
// colour cues (they need no media).
#include "control/Diagnostics.h"
#include "playback/PlaybackEngine.h"
#include "playback/WorkRunner.h"
#include "playback/stage/StageView.h"
#include "platform/FakeTime.h"

#include <QTemporaryDir>

#include <memory>

namespace zevor::test {

struct StageFixture {
    StageFixture();
    ~StageFixture();

    // A full-frame solid-colour cue that cuts in on `screens` (empty: every screen).
    static Cue colour(const QString& hex, std::vector<QUuid> screens = {});
    // A layout of `n` side-by-side screens on a 1920 × 1080 canvas.
    void screens(int n);
    StageView::Services services();

    VirtualTime time{100.0};
    InlineRunner runner;
    QTemporaryDir dir;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<PlaybackEngine> engine;
    std::vector<QUuid> screenIDs;
};

}  // namespace zevor::test
