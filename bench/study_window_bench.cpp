// The study window with 16 projector cards: one "Distanza" confirmed in a card
// reaches the show as one study write, and the window follows with one pass
// over its cards and one new set of room inputs.
#include "../tests/control/ControllerRig.h"
#include "study/views/MeterField.h"
#include "study/views/ProjectionStudyView.h"
#include "study/views/ProjectorCard.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::study;

namespace {

struct Window16 {
    test::Rig rig;
    std::unique_ptr<ProjectionStudyView> view;
    int writes = 0;

    Window16() {
        rig.make();
        std::vector<OutputConfig> outputs;
        for (int i = 0; i < 8; ++i) {
            OutputConfig o(QStringLiteral("Uscita %1").arg(i + 1));
            o.region = NormRect{i / 8.0, 0, 1 / 8.0, 1};
            outputs.push_back(o);
        }
        rig.engine.setOutputs(outputs);
        ProjectionStudy study;
        for (int i = 0; i < 16; ++i) {
            ProjectorSpec p;
            p.name = QStringLiteral("Proiettore %1").arg(i + 1);
            p.x = -6 + 0.8 * i;
            p.y = 2.5 + 0.2 * (i % 4);
            p.z = 8 + i;
            p.colorIndex = i;
            p.outputID = rig.engine.outputs()[size_t(i % 8)].id;
            study.projectors.push_back(p);
        }
        rig.controller->setProjection(study);
        view = std::make_unique<ProjectionStudyView>(*rig.controller);
        view->resize(1400, 860);
        view->show();
        QObject::connect(rig.controller.get(), &ShowController::projectionChanged, [this] { ++writes; });
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
};

void BM_WindowFieldEditOf16Cards(benchmark::State& state) {
    Window16 w;
    NumberField* z = w.view->cards().at(5)->meter(QStringLiteral("z"))->field();
    const int writes0 = w.writes;
    const int rooms0 = w.view->roomUpdates();
    int n = 1;  // projector 6 stands at 13 m: begin with 12
    for (auto _ : state) {
        // What Return in the field announces; a real change every time.
        emit z->committed((n++ % 2) ? 12 : 13);
    }
    state.counters["writes"] = benchmark::Counter(double(w.writes - writes0), benchmark::Counter::kAvgIterations);
    state.counters["roomUpdates"] =
        benchmark::Counter(double(w.view->roomUpdates() - rooms0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WindowFieldEditOf16Cards)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
