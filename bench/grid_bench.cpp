// The input grid: a rebuild after one cue change with 200 cues, the 0.2 s
// strip update of 16 tiles on air (read the play position, repaint), and a
// show of 1,000 to 50,000 cues handed to the grid (the cost per cue stays flat).
#include "../tests/control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/FakeTime.h"
#include "programming/GridPlayback.h"
#include "programming/InputGrid.h"
#include "programming/InputTile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

// Every cue of the show on air, at a position that moves with each read.
class AllOnAir final : public GridPlayback {
public:
    explicit AllOnAir(const ShowController& c) : c_(c) {}
    std::vector<OnAirClip> clips() const override {
        std::vector<OnAirClip> out;
        ++reads_;
        for (const auto& q : c_.cues()) {
            if (!onAir) break;
            OnAirClip clip;
            clip.cueID = q.id;
            clip.layer = q.layer;
            clip.displayName = q.displayName();
            clip.elapsed = double(reads_ % 600) / 10;
            clip.total = 60;
            out.push_back(clip);
        }
        return out;
    }
    double layerOpacity(CueLayer) const override { return 1; }
    void setLayerOpacity(CueLayer, double) override {}
    const ScreenLayout& layout() const override { return layout_; }
    bool onAir = false;

private:
    const ShowController& c_;
    ScreenLayout layout_;
    mutable uint64_t reads_ = 0;
};

std::vector<Cue> showCues(int count, bool gridPlay, const QString& still) {
    std::vector<Cue> cues;
    cues.reserve(size_t(count));
    const CueLayer lines[] = {CueLayer::background, CueLayer::main, CueLayer::windows, CueLayer::overlay};
    for (int i = 0; i < count; ++i) {
        Cue q;
        q.number = QString::number(i + 1);
        q.name = QStringLiteral("Cue ") + q.number;
        q.kind = i % 4 == 0 ? CueKind::image : i % 4 == 1 ? CueKind::blackout : CueKind::generator;
        if (q.kind == CueKind::image) q.filePath = still;
        q.layer = lines[i % 4];
        if (gridPlay) q.gridColumn = i / 4;
        cues.push_back(q);
    }
    return cues;
}

struct Show {
    QTemporaryDir dir;
    VirtualTime time;
    test::ServiceFakes fakes;
    FakePlayback engine;
    std::unique_ptr<ShowController> controller;
    std::unique_ptr<AllOnAir> playback;
    std::unique_ptr<InputGrid> grid;

    Show(int count, bool gridPlay) {
        ControllerServices s;
        s.engine = &engine;
        s.clock = &time;
        s.scheduler = &time;
        controller = std::make_unique<ShowController>(fakes.fill(s));
        const QString still = dir.filePath(QStringLiteral("still.png"));
        QFile(still).open(QIODevice::WriteOnly);
        controller->setGridPlay(gridPlay);
        controller->setCues(showCues(count, gridPlay, still));
        playback = std::make_unique<AllOnAir>(*controller);
        grid = std::make_unique<InputGrid>(*controller, playback.get(), nullptr, &time);
        grid->setAttribute(Qt::WA_DontShowOnScreen);
        grid->resize(1600, 1000);
        grid->show();
        settle();
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_GridRebuildAfterOneCueChange(benchmark::State& state) {
    Show show(int(state.range(0)), state.range(1) != 0);
    int n = 0;
    for (auto _ : state) {
        const QUuid id = show.controller->cues()[size_t(n % 200)].id;
        const QString name = QStringLiteral("Nome ") + QString::number(++n);
        show.controller->update(id, [&](Cue& q) { q.name = name; });
        show.grid->flush();
        show.settle();  // layout, paint of what shows and the old tiles' deletion
    }
    state.counters["tiles"] = double(show.grid->tiles().size());
}
BENCHMARK(BM_GridRebuildAfterOneCueChange)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

// A change of line: the rows change shape, so the grid is built again, keeping
// the tiles that show the same.
void BM_GridRebuildAfterALineChange(benchmark::State& state) {
    Show show(int(state.range(0)), false);
    int n = 0;
    for (auto _ : state) {
        const QUuid id = show.controller->cues()[size_t(n % 200)].id;
        const CueLayer to = ++n % 2 ? CueLayer::windows : CueLayer::main;
        show.controller->update(id, [&](Cue& q) { q.layer = to; });
        show.grid->flush();
        show.settle();
    }
}
BENCHMARK(BM_GridRebuildAfterALineChange)->Arg(200)->Unit(benchmark::kMillisecond);

// A show handed to the grid, which had another of the same size: the list
// stored, the grid built again and laid out, what shows painted. Time per cue
// ("perCue") is flat from 1,000 to 50,000 cues.
void BM_GridTakesAShow(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool gridPlay = state.range(1) != 0;
    Show show(count, gridPlay);
    const QString still = show.dir.filePath(QStringLiteral("still.png"));
    std::vector<Cue> shows[2] = {showCues(count, gridPlay, still), showCues(count, gridPlay, still)};
    int n = 0;
    double longest = 0;  // the grid's own build, one step of the main loop
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Cue> next = shows[++n % 2];
        state.ResumeTiming();
        show.controller->setCues(std::move(next));
        QElapsedTimer build;
        build.start();
        show.grid->flush();
        longest = std::max(longest, build.nsecsElapsed() / 1e6);
        show.settle();
        show.grid->repaint();
    }
    state.counters["perCue"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["buildMs"] = longest;
    state.counters["tiles"] = double(show.grid->tiles().size());
}
BENCHMARK(BM_GridTakesAShow)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Args({50000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_StripUpdateOfTilesOnAir(benchmark::State& state) {
    Show show(int(state.range(0)), true);
    show.playback->onAir = true;
    show.grid->rebuild();
    show.settle();
    for (auto _ : state) {
        show.grid->refreshStrips();
        show.settle();  // the strips' repaint
    }
    int onAir = 0;
    for (auto* t : show.grid->tiles()) onAir += t->state() == InputTile::State::onAir;
    state.counters["onAir"] = onAir;
}
BENCHMARK(BM_StripUpdateOfTilesOnAir)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
