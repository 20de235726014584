/*
 * Builds a playback engine whose clock, wall time and scheduler all come from one virtual time
 * object. The constructor makes the diagnostics first because the engine gets a raw pointer to
 * them. `screens` then installs a layout and keeps its ids, which a test can pass to `colour`.
 */
#include "stage_support.h"

namespace zevor::test {

StageFixture::StageFixture() {
    diagnostics = std::make_unique<Diagnostics>(dir.filePath(QStringLiteral("log")), time.wall());
    PlaybackEngine::Services s;
    s.clock = &time;
    s.wall = &time.wall();
    s.scheduler = &time;
    s.loader = &runner;
    s.diagnostics = diagnostics.get();
    engine = std::make_unique<PlaybackEngine>(s);
}

// Ends the engine while the objects behind its raw pointers still live.
StageFixture::~StageFixture() { engine.reset(); }

Cue StageFixture::colour(const QString& hex, std::vector<QUuid> screens) {
    Cue c;
    c.kind = CueKind::generator;
    c.transition = TransitionKind::cut;
    c.transitionDuration = 0;
    GeneratorSpec g;
    g.style = GeneratorStyle::solid;
    g.color1 = hex;
    c.generator = g;
    c.screenIDs = std::move(screens);
    return c;
}

void StageFixture::screens(int n) {
    ScreenLayout layout;
    layout.blackOutsideScreens = false;
    screenIDs.clear();
    for (int i = 0; i < n; ++i) {
        StageScreen s;
        s.name = QStringLiteral("S%1").arg(i + 1);
        // With n = 4, screen i = 1 starts at 0.25 and is 0.25 wide.
        s.frame = NormRect{double(i) / n, 0, 1.0 / n, 1};
        screenIDs.push_back(s.id);
        layout.screens.push_back(s);
    }
    engine->setLayout(layout);
}

StageView::Services StageFixture::services() {
    StageView::Services s;
    s.clock = &time;
    return s;
}

}  // namespace zevor::test
