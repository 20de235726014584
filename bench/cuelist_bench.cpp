// The cue list and the inspector: a full repaint of the list of 1,000 cues,
// a change of standby in it, a show of 1,000 to 50,000 cues handed to the
// list (the cost per cue stays flat), and opening the inspector on a
// composition of 8 elements.
#include "../tests/control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "programming/CueListModel.h"
#include "programming/CueListView.h"
#include "programming/EffectsSection.h"
#include "programming/InspectorView.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Sections.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

struct Show {
    test::ServiceFakes fakes;
    VirtualTime& time = fakes.time;
    FakePlayback& engine = fakes.engine;
    MemorySettings& settings = fakes.settings;
    std::unique_ptr<ShowController> controller;
    explicit Show(std::vector<Cue> cues) {
        controller = std::make_unique<ShowController>(fakes.fill({}));
        controller->setCues(std::move(cues));
    }
};

std::vector<Cue> manyCues(int count) {
    std::vector<Cue> cues;
    for (int i = 0; i < count; ++i) {
        Cue q;
        q.number = QString::number(i + 1);
        q.name = QStringLiteral("Cue ") + q.number;
        q.kind = i % 3 == 0 ? CueKind::image : i % 3 == 1 ? CueKind::blackout : CueKind::generator;
        q.continueMode = i % 5 == 0 ? ContinueMode::autoFollow : ContinueMode::none;
        cues.push_back(q);
    }
    return cues;
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_CueListFullRepaint(benchmark::State& state) {
    Show show(manyCues(int(state.range(0))));
    CueListView list(*show.controller, nullptr);
    list.setAttribute(Qt::WA_DontShowOnScreen);
    list.resize(1000, 800);
    list.show();
    settle();
    for (auto _ : state) list.table()->viewport()->repaint();
    state.counters["rows"] = list.model()->rowCount();
}
BENCHMARK(BM_CueListFullRepaint)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_CueListStandbyChange(benchmark::State& state) {
    Show show(manyCues(int(state.range(0))));
    CueListView list(*show.controller, nullptr);
    list.setAttribute(Qt::WA_DontShowOnScreen);
    list.resize(1000, 800);
    list.show();
    settle();
    size_t n = 0;
    for (auto _ : state) {
        show.controller->setSelection(show.controller->cues()[++n % 1000].id);
        list.table()->viewport()->repaint();
    }
}
BENCHMARK(BM_CueListStandbyChange)->Arg(1000)->Unit(benchmark::kMillisecond);

// A show handed to the list, which had another of the same size: the rows
// reset and what shows painted. Time per cue ("perCue") is flat from 1,000 to
// 50,000 cues.
void BM_CueListTakesAShow(benchmark::State& state) {
    const int count = int(state.range(0));
    Show show(manyCues(count));
    CueListView list(*show.controller, nullptr);
    list.setAttribute(Qt::WA_DontShowOnScreen);
    list.resize(1000, 800);
    list.show();
    settle();
    std::vector<Cue> shows[2] = {manyCues(count), manyCues(count)};
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Cue> next = shows[++n % 2];
        state.ResumeTiming();
        show.controller->setCues(std::move(next));
        settle();
        list.table()->viewport()->repaint();
    }
    state.counters["perCue"] =
        benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CueListTakesAShow)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Opens the inspector, advanced part shown, on a show of the one cue `cue`,
// once per iteration.
void openInspector(benchmark::State& state, const Cue& cue, int height) {
    Show show({cue});
    show.settings.setValue(QStringLiteral("inspectorShowAdvanced"), true);
    const QUuid id = show.controller->cues()[0].id;
    for (auto _ : state) {
        CueInspector form(*show.controller, id, nullptr, &show.settings);
        form.setAttribute(Qt::WA_DontShowOnScreen);
        form.resize(380, height);
        form.show();
        form.repaint();
        settle();
    }
}

void BM_InspectorOpensOnAComposition(benchmark::State& state) {
    Cue comp;
    comp.number = QStringLiteral("1");
    comp.kind = CueKind::composition;
    for (int i = 0; i < state.range(0); ++i) {
        Cue e;
        e.number = QString::number(i + 1);
        e.kind = CueKind::generator;
        comp.elements.push_back(e);
    }
    openInspector(state, comp, 1400);
}
BENCHMARK(BM_InspectorOpensOnAComposition)->Arg(8)->Unit(benchmark::kMillisecond);

// Opening the inspector on a text, generator or prize-board cue with four
// effects, the advanced part open.
void BM_InspectorOpensOnAKind(benchmark::State& state) {
    Cue q;
    q.number = QStringLiteral("1");
    q.kind = CueKind(state.range(0));
    for (auto k : {VideoEffectKind::hue, VideoEffectKind::blur, VideoEffectKind::monochrome, VideoEffectKind::vignette})
        q.effects.emplace_back(k);
    openInspector(state, q, 2400);
    state.SetLabel(label(q.kind).toStdString());
}
BENCHMARK(BM_InspectorOpensOnAKind)
    ->Arg(int(CueKind::text))
    ->Arg(int(CueKind::generator))
    ->Arg(int(CueKind::board))
    ->Unit(benchmark::kMillisecond);

// One step of an effect's slider being dragged: the cue is written, and the
// form follows it in place and repaints (arg 1), or, as a whole rebuild
// would, is built again (arg 0: for comparison).
void BM_InspectorEffectSliderStep(benchmark::State& state) {
    Cue q;
    q.number = QStringLiteral("1");
    q.kind = CueKind::text;
    for (auto k : {VideoEffectKind::hue, VideoEffectKind::blur, VideoEffectKind::monochrome, VideoEffectKind::vignette})
        q.effects.emplace_back(k);
    Show show({q});
    show.settings.setValue(QStringLiteral("inspectorShowAdvanced"), true);
    show.controller->setSelection(show.controller->cues()[0].id);
    InspectorView view(*show.controller, nullptr, &show.settings);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(380, 2400);
    view.show();
    settle();
    const bool inPlace = state.range(0) == 1;
    int step = 0;
    for (auto _ : state) {
        CueInspector* form = view.inspector();
        auto* fx = form->section(Inspector::Section::effects)->findChild<EffectsSection*>();
        DoubleSlider* slider = fx->blocks()[0].sliders[0];
        slider->setSliderDown(true);
        slider->setValue(100 + (++step % 800));
        if (!inPlace) form->setShowAdvanced(true);
        view.repaint();
        settle();
    }
}
BENCHMARK(BM_InspectorEffectSliderStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
