// Stage tree updates in steady state, and offscreen frame times of a
// crossfade drawn through many warp pieces against a plain corner pin.
// Frame-time benchmarks need OpenGL: run under xvfb-run with QT_QPA_PLATFORM=xcb.
#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"
#include "render/TextureSource.h"
#include "support/stage/StageRig.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include "AllocationCount.h"

#include <chrono>
#include <memory>

using namespace zevor;

namespace {

// An engine with warped outputs and a stack of generated clips, all half visible. The member view
// shows the first output and views holds the second onwards, so with the default single output
// views stays empty.
struct Stage : test::StageRig {
    std::unique_ptr<StageView> view;
    OutputConfig output{QStringLiteral("Proiettore")};
    std::vector<OutputConfig> outputs;
    std::vector<std::unique_ptr<StageView>> views;  // one per output

    // `mesh`: a 9 × 9 mesh with smoothing 4 (1,024 pieces) on every output;
    // otherwise a corner pin.
    Stage(bool mesh, int clips, GeneratorStyle style, int outputCount = 1) {
        screens(0);
        // Corners are fractions of the output, pulled in unevenly so that the picture is really
        // warped in both the mesh and the corner-pin case.
        const std::vector<NormPoint> corners = {{0.05, 0.02}, {0.97, 0.06}, {0.93, 0.95}, {0.02, 0.9}};
        output.mapping.corners = corners;
        if (mesh) {
            output.mapping.warp.kind = WarpKind::mesh;
            // 9 × 9 points enclose 8 × 8 cells, and smoothing 4 splits each cell into 4 × 4, which
            // gives 64 × 16 = 1,024 pieces.
            output.mapping.warp.mesh = WarpMesh(9, 9, corners, 4);
        }
        outputs.push_back(output);
        for (int i = 1; i < outputCount; ++i) {
            OutputConfig o = output;
            // The copy carries the first output's id, so it needs a new one: views are tied to
            // their output by id.
            o.id = QUuid::createUuid();
            o.name = QStringLiteral("Proiettore %1").arg(i + 1);
            outputs.push_back(o);
        }
        engine->setOutputs(outputs);
        const char* colours[] = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#FF00FF", "#00FFFF", "#FFFFFF", "#808080"};
        for (int i = 0; i < clips; ++i) {
            Cue c = generated(style);
            c.layerOnTop = true;
            c.generator->color1 = QString::fromLatin1(colours[i % 8]);
            c.generator->color2 = QStringLiteral("#202020");
            engine->go(c);
        }
        // A crossfade in progress: every clip half visible.
        for (const auto& clip : engine->clips()) clip->opacity = 0.5;
        // The StageRig:: prefix is needed because the member called view hides the base class
        // function of the same name. The views come after setOutputs(), which makes their ids
        // known to the engine.
        view = StageRig::view(StageSource::program(), {1920, 1080}, output.id);
        for (size_t i = 1; i < outputs.size(); ++i)
            views.push_back(StageRig::view(StageSource::program(), {1920, 1080}, outputs[i].id));
    }
};

void BM_StageTreeSteady(benchmark::State& state) {
    Stage stage(true, 8, GeneratorStyle::solid);
    stage.view->render();
    // The count is a running total over all layers, so it is read after the first render has built
    // the tree. The difference at the end holds only layers created by the repeated renders.
    const uint64_t created = render::Layer::createdCount();
    for (auto _ : state) stage.view->render();
    state.counters["pieces"] = double(stage.view->pieces().size());
    state.counters["layersCreated"] = double(render::Layer::createdCount() - created);
}
BENCHMARK(BM_StageTreeSteady)->Unit(benchmark::kMicrosecond);

// The main thread's share of a window's frame besides the stage view's own
// update: the frozen copy its drawing thread draws. Nothing changed, then a
// crossfade moving every frame (the rebuild alone, and with the copy).
void BM_FrozenCopySteady(benchmark::State& state) {
    Stage stage(true, 8, GeneratorStyle::solid);
    render::LayerSnapshot snapshot;
    // The first take has the whole tree to copy, so it is done before the loop and the measured
    // ones start from an existing snapshot.
    snapshot.take(stage.view->rootLayer());
    for (auto _ : state) benchmark::DoNotOptimize(snapshot.take(stage.view->rootLayer()));
    state.counters["pieces"] = double(stage.view->pieces().size());
    // Taken from the last snapshot alone; it is not an average over the frames.
    state.counters["copied/frame"] = double(snapshot.lastCopied());
}
BENCHMARK(BM_FrozenCopySteady)->Unit(benchmark::kMicrosecond);

// Every clip's opacity one step further, half of them rising, half falling.
void moveCrossfade(Stage& stage, double t) {
    int i = 0;
    // Only the fraction of t counts. At t = 0.25 clips 0, 2, 4 get 0.5 + 0.4 × 0.75 = 0.8 and
    // clips 1, 3, 5 get 0.5 + 0.4 × 0.25 = 0.6. Opacity stays between 0.5 and 0.9, and jumps back
    // to its starting end when t passes a whole number.
    for (const auto& clip : stage.engine->clips()) clip->opacity = 0.5 + 0.4 * ((i++ % 2) ? t - int(t) : 1 - (t - int(t)));
}

// Shared body of the two crossfade benchmarks. Without copy the loop takes no snapshot and
// copied/frame is 0, so the difference between their times is the cost of the frozen copy.
void crossfade(benchmark::State& state, bool copy) {
    Stage stage(true, 8, GeneratorStyle::solid);
    render::LayerSnapshot snapshot;
    snapshot.take(stage.view->rootLayer());
    double t = 0;
    long copied = 0;
    for (auto _ : state) {
        t += 0.01;
        moveCrossfade(stage, t);
        // The render must come before the take: it brings the layer tree up to the new opacities,
        // and the snapshot reads that tree.
        stage.view->render();
        const auto& root = stage.view->rootLayer();
        if (copy) {
            benchmark::DoNotOptimize(snapshot.take(root));
            copied += snapshot.lastCopied();
        }
    }
    state.counters["copied/frame"] = double(copied) / double(std::max<int64_t>(state.iterations(), 1));
}
// The main thread's whole frame with four mesh outputs on air: each view's
// update and each window's copy.
void BM_FourMeshOutputsCrossfadeFrame(benchmark::State& state) {
    Stage stage(true, 4, GeneratorStyle::solid, 4);
    // Plain pointers that gather the first view and the others in one list; the stage keeps
    // ownership and outlives them.
    std::vector<StageView*> views{stage.view.get()};
    for (const auto& v : stage.views) views.push_back(v.get());
    // One snapshot for each view, matched by index, so every take is compared with the earlier
    // state of the same tree.
    std::vector<render::LayerSnapshot> snapshots(views.size());
    for (size_t i = 0; i < views.size(); ++i) {
        views[i]->render();
        snapshots[i].take(views[i]->rootLayer());
    }
    double t = 0;
    long copied = 0;
    // Where the frame goes: the views' updates against the copies.
    using Clock = std::chrono::steady_clock;
    // Summed over all outputs and frames, then divided by the frames alone: the two counters are
    // the cost of a whole frame with its four outputs, not of one output.
    Clock::duration inViews{}, inCopies{};
    for (auto _ : state) {
        t += 0.01;
        moveCrossfade(stage, t);
        for (size_t v = 0; v < views.size(); ++v) {
            const auto t0 = Clock::now();
            views[v]->render();
            const auto t1 = Clock::now();
            benchmark::DoNotOptimize(snapshots[v].take(views[v]->rootLayer()));
            inViews += t1 - t0;
            inCopies += Clock::now() - t1;
            copied += snapshots[v].lastCopied();
        }
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["outputs"] = double(views.size());
    state.counters["copied/frame"] = double(copied) / n;
    state.counters["viewsUs/frame"] = std::chrono::duration<double, std::micro>(inViews).count() / n;
    state.counters["copiesUs/frame"] = std::chrono::duration<double, std::micro>(inCopies).count() / n;
}
BENCHMARK(BM_FourMeshOutputsCrossfadeFrame)->Unit(benchmark::kMicrosecond);

// A movie playing in a mesh's canvas, nothing else moving: 1,024 pieces,
// each a clipping layer whose view shows the canvas; a new picture every frame.
void BM_MeshCanvasMovieFrozenCopy(benchmark::State& state) {
    // Hands out whatever frame holds at that moment, so the loop plays a movie by writing to this
    // one field.
    struct Feed : render::TextureSource {
        render::TextureFrame frame;
        render::TextureFrame currentFrame() override { return frame; }
    };
    const auto make = [](QRectF frame) {
        auto l = render::Layer::create();
        l->setAnchorPoint({0, 0});
        l->setFrame(frame);
        return l;
    };
    auto root = make(QRectF(0, 0, 1920, 1080));
    // The canvas is never added under root. It is reached only through the piece views that name
    // it as their contents layer.
    auto canvas = make(QRectF(0, 0, 1920, 1080));
    auto movie = make(QRectF(0, 0, 1920, 1080));
    auto feed = std::make_shared<Feed>();
    QImage pictures[2] = {QImage(16, 9, QImage::Format_RGB32), QImage(16, 9, QImage::Format_RGB32)};
    feed->frame.image = pictures[0];
    feed->frame.serial = 1;
    movie->setContents(feed);
    canvas->addSublayer(movie);
    for (int i = 0; i < 1024; ++i) {
        // A grid of 32 × 32 pieces: 32 × 60 = 1920 wide and 32 × 33.75 = 1080 high. Piece 33 is
        // column 1, row 1, at (60, 33.75).
        auto piece = make(QRectF(i % 32 * 60, i / 32 * 33.75, 60, 33.75));
        piece->setMasksToBounds(true);
        // The full-size view is shifted back by the piece's own position, so each piece shows the
        // part of the canvas lying under it. For piece 33 the shift is (-60, -33.75).
        auto view = make(QRectF(-(i % 32) * 60, -(i / 32) * 33.75, 1920, 1080));
        view->setContentsLayer(canvas);
        piece->addSublayer(view);
        root->addSublayer(piece);
    }
    render::LayerSnapshot snapshot;
    snapshot.take(root);
    long copied = 0;
    for (auto _ : state) {
        // The serial rises with every picture and also picks it: 2 takes pictures[0], 3 takes
        // pictures[1].
        ++feed->frame.serial;
        feed->frame.image = pictures[feed->frame.serial % 2];
        benchmark::DoNotOptimize(snapshot.take(root));
        copied += snapshot.lastCopied();
    }
    state.counters["copied/frame"] = double(copied) / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_MeshCanvasMovieFrozenCopy)->Unit(benchmark::kMicrosecond);

void BM_CrossfadeRebuild(benchmark::State& state) { crossfade(state, false); }
void BM_CrossfadeRebuildAndFrozenCopy(benchmark::State& state) { crossfade(state, true); }
BENCHMARK(BM_CrossfadeRebuild)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrossfadeRebuildAndFrozenCopy)->Unit(benchmark::kMicrosecond);

// Built on first use, when main() already has its QGuiApplication, and shared by all frame-time
// benchmarks. It is never deleted, so no destructor runs after the application object is gone.
render::OffscreenRenderer& renderer() {
    static auto* r = new render::OffscreenRenderer;
    return *r;
}

void frame(benchmark::State& state, bool mesh) {
    if (!renderer().isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    Stage stage(mesh, 4, GeneratorStyle::gradient);
    // Fetched once and drawn after every later render(), which relies on the view keeping the same
    // root layer.
    auto& root = *stage.view->rootLayer();
    renderer().renderOnly(root, {1920, 1080}, 1.0, stage.time.now());  // uploads the pictures
    double t = 0;
    long allocs = 0;
    for (auto _ : state) {
        // The crossfade moves every frame, as it does on air.
        t += 0.01;
        moveCrossfade(stage, t);
        // Counts the view's update and the drawing together; moving the opacities stays outside
        // the count, though it is inside the measured time.
        allocs += allocationsDuring([&] {
            stage.view->render();
            renderer().renderOnly(root, {1920, 1080}, 1.0, stage.time.now());
        });
    }
    state.counters["pieces"] = double(stage.view->pieces().size());
    // Draw calls are those of the last frame, while the allocations below are averaged over all
    // frames.
    state.counters["drawCalls"] = double(renderer().lastStats().drawCalls);
    state.counters["allocs/frame"] = double(allocs) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_FrameCornerPin(benchmark::State& state) { frame(state, false); }
void BM_FrameMesh1024(benchmark::State& state) { frame(state, true); }
// Wall-clock time is used because waiting for the graphics driver would not show up in the
// thread's CPU time.
BENCHMARK(BM_FrameCornerPin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameMesh1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// A software-decoded 1080p video: a new RGB32 picture every frame, written
// into the layer's texture.
void BM_SoftwareVideoFrame1080p(benchmark::State& state) {
    if (!renderer().isValid()) {
        state.SkipWithError("OpenGL non disponibile");
        return;
    }
    struct Feed : render::TextureSource {
        render::TextureFrame frame;
        render::TextureFrame currentFrame() override { return frame; }
    };
    auto feed = std::make_shared<Feed>();
    QImage pictures[2] = {QImage(1920, 1080, QImage::Format_RGB32), QImage(1920, 1080, QImage::Format_RGB32)};
    pictures[0].fill(Qt::red);
    pictures[1].fill(Qt::blue);
    auto root = render::Layer::create();
    root->setAnchorPoint({0, 0});
    root->setFrame(QRectF(0, 0, 1920, 1080));
    auto layer = render::Layer::create();
    layer->setAnchorPoint({0, 0});
    layer->setFrame(QRectF(0, 0, 1920, 1080));
    layer->setContents(feed);
    root->addSublayer(layer);
    uint64_t serial = 0;
    long allocs = 0, allocated = 0;
    for (auto _ : state) {
        // The old serial picks the picture and the raised one labels it: the first frame is
        // pictures[0] with serial 1, the next pictures[1] with serial 2.
        feed->frame.image = pictures[serial % 2];
        feed->frame.serial = ++serial;
        allocs += allocationsDuring([&] { renderer().renderOnly(*root, {1920, 1080}, 1.0, 0); });
        // Added up after each draw because the statistics describe the last one. A texture made
        // once and then reused for 200 frames would give 1 / 200 = 0.005 a frame.
        allocated += renderer().lastStats().texturesAllocated;
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["allocs/frame"] = double(allocs) / n;
    state.counters["textureAllocations/frame"] = double(allocated) / n;
}
BENCHMARK(BM_SoftwareVideoFrame1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A platform chosen by the caller is kept. Otherwise xcb is used when DISPLAY is set and
    // offscreen when it is not. This must precede the QGuiApplication, which reads the variable as
    // it is constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
