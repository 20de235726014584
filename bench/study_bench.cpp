// The projection study's room: rebuilding a study of 16 projectors, an update
// that changes nothing, one frame of the program feed and one of the room
// (OpenGL: run under xvfb-run with Mesa), and the feed left alone while
// nothing on air changes.
#include "AllocationCount.h"

#include "render/FrameClock.h"
#include "render/OffscreenSceneRenderer.h"
#include "study/ProgramFeed.h"
#include "study/StudyRoom.h"
#include "study/StudyScene.h"
#include "support/stage/StageRig.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::study;

namespace {

// Shared input of the study and room benchmarks: eight outputs side by side, each an eighth of the
// width, and sixteen projectors spread over them. The layout keeps its defaults.
struct Study16 {
    ProjectionStudy study;
    ScreenLayout layout;
    std::vector<OutputConfig> outputs;
    Study16() {
        for (int i = 0; i < 8; ++i) {
            OutputConfig o;
            o.region = NormRect{i / 8.0, 0, 1 / 8.0, 1};
            outputs.push_back(o);
        }
        for (int i = 0; i < 16; ++i) {
            ProjectorSpec p;
            p.name = QStringLiteral("Proiettore %1").arg(i + 1);
            // x runs evenly from -6 to 6, y repeats 2.5, 2.7, 2.9, 3.1, and z grows from 8 to 23,
            // so no two projectors share a position.
            p.x = -6 + 0.8 * i;
            p.y = 2.5 + 0.2 * (i % 4);
            p.z = 8 + i;
            p.colorIndex = i;
            // Two projectors take each output: numbers 3 and 11 both get the id of outputs[3].
            p.outputID = outputs[size_t(i % 8)].id;
            study.projectors.push_back(p);
        }
    }
};

void BM_RebuildStudyOf16Projectors(benchmark::State& state) {
    const Study16 s;
    // The inputs are gathered once, with the fourth projector selected, so the loop times the
    // build alone.
    const SceneInputs in = SceneInputs::of(s.study, s.layout, s.outputs, s.study.projectors[3].id, true, true);
    size_t nodes = 0;
    for (auto _ : state) {
        auto built = StudyScene::build(in);
        nodes = built.size();
        benchmark::DoNotOptimize(built);
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_RebuildStudyOf16Projectors)->Unit(benchmark::kMillisecond);

void BM_UnchangedUpdate(benchmark::State& state) {
    const Study16 s;
    StudyScene scene;
    const std::optional<QUuid> selection = s.study.projectors[3].id;
    // This first update takes in the study; the ones in the loop pass equal arguments and so
    // measure the case where nothing changed.
    scene.update(s.study, s.layout, s.outputs, selection, true, true);
    long allocs = 0;
    for (auto _ : state)
        allocs += allocationsDuring([&] {
            benchmark::DoNotOptimize(scene.update(s.study, s.layout, s.outputs, selection, true, true));
        });
    // The total is averaged over the iterations; the floor of 1 keeps the division defined.
    state.counters["allocs/update"] = double(allocs) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_UnchangedUpdate)->Unit(benchmark::kMicrosecond);

// Blocks until the GL commands issued so far are complete. It needs a context current on the
// calling thread and does nothing without one.
void finishGL() {
    if (QOpenGLContext* c = QOpenGLContext::currentContext()) c->functions()->glFinish();
}

void BM_FeedFrame1600x900(benchmark::State& state) {
    test::StageRig rig;
    rig.screens(2);
    rig.engine->go(test::StageRig::generated(GeneratorStyle::gradient));
    ProgramFeed feed(*rig.engine, rig.services(), makeGLFeedTextures());
    feed.start(QSizeF(1920, 1080));
    if (!feed.texture()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    // One frame is drawn and finished before the loop, so first-frame work stays out of the
    // timing.
    feed.drawNow();
    finishGL();
    for (auto _ : state) {
        feed.drawNow();
        // Waiting inside the loop makes the time include the drawing itself, not just the queueing
        // of its commands.
        finishGL();
    }
    // Reports the size the feed actually uses, which is its own choice and not necessarily the
    // 1920 × 1080 given to start.
    state.counters["width"] = feed.size().width();
    state.counters["height"] = feed.size().height();
}
BENCHMARK(BM_FeedFrame1600x900)->Unit(benchmark::kMillisecond)->UseRealTime();

// Shared body of the two room benchmarks. samples only selects a renderer: 0 takes the plain one,
// any other value the one made with 4.
void roomFrame(benchmark::State& state, int samples) {
    // Both renderers are made on the first call, whichever is wanted, and reused when the library
    // calls the benchmark again. They are not deleted, so no destructor runs after main's
    // application object is gone.
    static auto* plain = new render::OffscreenSceneRenderer;
    static auto* multisampled = new render::OffscreenSceneRenderer(4);
    auto* renderer = samples ? multisampled : plain;
    if (!renderer->isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    const Study16 s;
    StudyScene scene;
    scene.update(s.study, s.layout, s.outputs, s.study.projectors[3].id, true, true);
    std::vector<render::SceneNode> nodes = scene.nodes();
    // The screens' picture goes into this local copy of the nodes; the scene and its serial stay
    // as they were.
    nodes[StudyScene::kScreenNode].texture.image = screensImage(s.layout);
    const render::SceneCamera camera = *StudyCamera::pose(AudienceView{}, s.study, s.layout);
    // An untimed first frame; the loop then repeats it with the same nodes, serial and camera.
    renderer->renderOnly(nodes, scene.serial(), camera, render::SceneLights{}, {1400, 860});
    for (auto _ : state) renderer->renderOnly(nodes, scene.serial(), camera, render::SceneLights{}, {1400, 860});
    state.counters["nodes"] = double(nodes.size());
}
void BM_RoomFrame1400x860(benchmark::State& state) { roomFrame(state, 0); }
// As the window draws it: four samples per pixel.
void BM_RoomFrame1400x860Multisampled(benchmark::State& state) { roomFrame(state, 4); }
BENCHMARK(BM_RoomFrame1400x860)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoomFrame1400x860Multisampled)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames of the clock with the feed running and nothing on air changing.
void BM_IdleFramesWithTheFeedRunning(benchmark::State& state) {
    test::StageRig rig;
    rig.screens(1);
    rig.engine->go(test::StageRig::colour("#3366ff"));
    ProgramFeed feed(*rig.engine, rig.services(), makeGLFeedTextures());
    feed.start(QSizeF(1920, 1080));
    if (!feed.texture()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    // Frames on both sides of a one-second step let the start of the cue settle before the
    // baseline count is read, so those draws are left out of the result.
    render::FrameClock::shared().runFrame();
    rig.time.advance(1);
    render::FrameClock::shared().runFrame();
    const uint64_t before = feed.framesDrawn();
    int64_t frames = 0;
    for (auto _ : state) {
        // Virtual time moves one 60 Hz step before each clock frame, so the loop runs without
        // waiting for real time.
        rig.time.advance(1.0 / 60);
        render::FrameClock::shared().runFrame();
        ++frames;
    }
    // Draws since the baseline per clock frame: 0 means the feed was left alone, while 30 draws
    // over 600 frames would give 0.05.
    state.counters["feedDraws/frame"] = double(feed.framesDrawn() - before) / double(std::max<int64_t>(frames, 1));
}
BENCHMARK(BM_IdleFramesWithTheFeedRunning)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // A platform set by the caller wins; otherwise xcb is used when DISPLAY is set, and offscreen
    // when it is not.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
