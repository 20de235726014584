// The layer editor: one step of a drag on the position canvas of a
// composition of 8 elements, from the mouse event to the cue written into the
// show, the side form showing the new numbers and the live picture updated
// (the element nodes where OpenGL can be made, else the painted sketch).
#include "../tests/control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "outputs/sketch/CueSketch.h"
#include "programming/LayerEditor.h"
#include "programming/LayerEditorLogic.h"
#include "programming/RectCanvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

struct Show {
    test::ServiceFakes fakes;
    std::unique_ptr<ShowController> controller;

    explicit Show(std::vector<Cue> cues) {
        controller = std::make_unique<ShowController>(fakes.fill({}));
        controller->setCues(std::move(cues));
    }
};

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// range(1): 0 moves the frontmost element (a text), 1 resizes it by its bottom right corner, 2 resizes a
// frontmost generated picture instead.
void BM_LayerEditorDragStep(benchmark::State& state) {
    Cue comp;
    comp.number = QStringLiteral("1");
    comp.kind = CueKind::composition;
    for (int i = 0; i < state.range(0); ++i) {
        const bool text = (i % 2 == 1) != (state.range(1) == 2);
        Cue e = text ? LayerEdit::textElement() : LayerEdit::generatorElement(GeneratorStyle(i % 5));
        e.name = QStringLiteral("Elemento %1").arg(i + 1);
        e.frame = {0.05 * i, 0.05 * i, 0.4, 0.4};
        comp.elements.push_back(e);
    }
    Show show({comp});
    LayerEditor editor(*show.controller, show.controller->cues()[0].id);
    editor.setAttribute(Qt::WA_DontShowOnScreen);
    editor.resize(1200, 760);
    editor.show();
    settle();
    RectCanvas* canvas = editor.canvas();
    // The frontmost element carries the handles: press inside it and drag.
    const QPointF from = state.range(1) == 0 ? canvas->pointAt(0.45, 0.45) : canvas->pointAt(0.75, 0.75);
    send(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
    settle();
    int step = 0;
    int64_t writes = 0;
    QObject::connect(show.controller.get(), &ShowController::cuesChanged, [&] { ++writes; });
    for (auto _ : state) {
        const double dx = (++step % 40) * 2.0;
        send(canvas, QEvent::MouseMove, from + QPointF(dx, dx / 2), Qt::LeftButton);
        if (!canvas->drawsWithOpenGL()) canvas->repaint();
    }
    send(canvas, QEvent::MouseButtonRelease, from, Qt::NoButton);
    if (writes == 0) state.SkipWithError("the drag moved nothing");
    state.counters["writes_per_step"] = double(writes) / double(state.iterations());
    state.counters["opengl"] = canvas->drawsWithOpenGL() ? 1 : 0;
    state.counters["nodes"] = canvas->sketch() ? double(canvas->sketch()->nodes().size()) : 0;
}
BENCHMARK(BM_LayerEditorDragStep)->Args({8, 0})->Args({8, 1})->Args({8, 2})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // On a display (Xvfb) the canvas draws through OpenGL like the application; else offscreen.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
