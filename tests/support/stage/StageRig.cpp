/*
 * Wires a playback engine to the rig's virtual clock, inline runner and temporary log, then builds
 * cues, layouts, outputs and views for it. The constructor fills in the services, lets the caller
 * alter them, and only then makes the engine. After that, screens() and outputs() hand what they
 * build to this engine, while the cue helpers only return a value.
 */
#include "support/stage/StageRig.h"

namespace zevor::test {

StageRig::StageRig(const std::function<void(PlaybackEngine::Services&)>& adjust) {
    diagnostics = std::make_unique<Diagnostics>(dir.filePath(QStringLiteral("log")), time.wall());
    PlaybackEngine::Services s;
    s.clock = &time;
    s.wall = &time.wall();
    s.scheduler = &time;
    s.loader = &runner;
    s.diagnostics = diagnostics.get();
    if (adjust) adjust(s);
    engine = std::make_unique<PlaybackEngine>(s);
}

// The engine goes first, while the clock, runner and diagnostics whose addresses it received still
// exist.
StageRig::~StageRig() { engine.reset(); }

Cue StageRig::colour(const QString& hex, std::vector<QUuid> screens) {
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

Cue StageRig::generated(GeneratorStyle style, CueLayer layer) {
    Cue c;
    c.kind = CueKind::generator;
    c.transition = TransitionKind::cut;
    c.layer = layer;
    GeneratorSpec g;
    g.style = style;
    c.generator = g;
    return c;
}

void StageRig::screens(int n) {
    ScreenLayout layout;
    layout.blackOutsideScreens = false;
    // Cleared so that screenIDs[i] is the i-th screen of the latest layout, also after a second
    // call.
    screenIDs.clear();
    for (int i = 0; i < n; ++i) {
        StageScreen s;
        s.name = QStringLiteral("S%1").arg(i + 1);
        // With n = 4, the second screen (i = 1) starts at 0.25 and is 0.25 wide; the cast avoids
        // integer division, which would put every screen at 0.
        s.frame = NormRect{double(i) / n, 0, 1.0 / n, 1};
        screenIDs.push_back(s.id);
        layout.screens.push_back(s);
    }
    engine->setLayout(layout);
}

std::vector<OutputConfig> StageRig::outputs(int n) {
    std::vector<OutputConfig> out;
    for (int i = 0; i < n; ++i) {
        OutputConfig o(QStringLiteral("Uscita %1").arg(i + 1));
        o.region = NormRect{double(i) / n, 0, 1.0 / n, 1};
        out.push_back(o);
    }
    engine->setOutputs(out);
    return out;
}

StageView::Services StageRig::services() {
    StageView::Services s;
    s.clock = &time;
    return s;
}

std::unique_ptr<StageView> StageRig::view(StageSource source, QSizeF size, std::optional<QUuid> output) {
    auto v = std::make_unique<StageView>(*engine, source, services());
    v->setDisplayScale(1.0);
    v->setViewSize(size);
    if (output) v->setOutputID(*output);
    return v;
}

}  // namespace zevor::test
