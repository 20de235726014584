// What the turns on a software rasteriser cost the main thread (run under X:
// `xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bench/turns_bench`):
// four output windows (960 × 540, each drawing on its own thread) and a main
// window with two panes (480 × 270, drawn and composed on the main thread)
// show trees of 200 layers that all move every 16 ms, for 5 seconds.
//
// Arg 0: every context draws when it likes (as on a GPU; on llvmpipe this is
// the design that crashed). Arg 1: OpenGL work takes turns (the main thread
// goes next, never twice running while a drawing thread waits).
//
// Counters: the main loop's lateness, from a 1 ms timer (mean, 99th
// percentile and longest), frames per output window and per pane.
#include "render/DrawingTurns.h"
#include "render/FrameClock.h"
#include "render/Layer.h"
#include "render/LayerWidget.h"
#include "render/LayerWindow.h"
#include "render/RenderContext.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace zevor::render;

constexpr int kLayers = 200;
constexpr double kSeconds = 5.0;

struct Scene {
    LayerPtr root = Layer::create();
    std::vector<LayerPtr> dots;

    explicit Scene(QSizeF size) {
        root->setAnchorPoint({0, 0});
        root->setBounds(QRectF(QPointF(0, 0), size));
        root->setBackgroundColor(QColor(20, 20, 40));
        for (int i = 0; i < kLayers; ++i) {
            auto d = Layer::create();
            d->setBackgroundColor(QColor::fromHsv((i * 37) % 360, 200, 230));
            d->setOpacity(0.7);
            root->addSublayer(d);
            dots.push_back(d);
        }
    }
    void move(double t) {
        const QSizeF s = root->bounds().size();
        for (int i = 0; i < kLayers; ++i) {
            const double a = t * (0.5 + i * 0.01) + i;
            dots[size_t(i)]->setFrame(QRectF(s.width() * (0.5 + 0.4 * std::cos(a)), s.height() * (0.5 + 0.4 * std::sin(a)),
                                             s.width() / 6, s.height() / 6));
        }
    }
};

void BM_MainThreadBesideDrawingThreads(benchmark::State& state) {
    setDrawsInTurnsForTesting(state.range(0) ? 1 : 0);
    for (auto _ : state) {
        std::vector<std::unique_ptr<Scene>> scenes;
        std::vector<std::unique_ptr<LayerWindow>> windows;
        for (int i = 0; i < 4; ++i) {
            scenes.push_back(std::make_unique<Scene>(QSizeF(960, 540)));
            auto w = std::make_unique<LayerWindow>([] { return 0.0; });
            w->setGeometry(960 * (i % 2), 540 * (i / 2), 960, 540);
            w->setRoot(scenes.back()->root);
            w->show();
            windows.push_back(std::move(w));
        }
        QWidget main;
        auto* row = new QHBoxLayout(&main);
        std::vector<LayerWidget*> panes;
        for (int i = 0; i < 2; ++i) {
            scenes.push_back(std::make_unique<Scene>(QSizeF(480, 270)));
            auto* p = new LayerWidget([] { return 0.0; });
            p->setFixedSize(480, 270);
            p->setRoot(scenes.back()->root);
            row->addWidget(p);
            panes.push_back(p);
        }
        main.show();
        QElapsedTimer clock;
        clock.start();
        QTimer mover;
        mover.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mover, &QTimer::timeout, [&] {
            for (auto& s : scenes) s->move(clock.nsecsElapsed() / 1e9);
            FrameClock::shared().requestFrame();
        });
        mover.start(16);
        // Settle, then count.
        while (clock.elapsed() < 1000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        std::vector<uint64_t> windowStart, paneStart;
        for (auto& w : windows) windowStart.push_back(w->framesPresented());
        for (auto* p : panes) paneStart.push_back(p->framesPresented());
        std::vector<double> late;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        qint64 last = clock.nsecsElapsed();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            late.push_back(std::max(0.0, (now - last) / 1e6 - 1.0));
            last = now;
        });
        tick.start(1);
        const qint64 end = clock.elapsed() + qint64(kSeconds * 1000);
        while (clock.elapsed() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        mover.stop();
        std::sort(late.begin(), late.end());
        double sum = 0;
        for (double l : late) sum += l;
        state.counters["late mean ms"] = late.empty() ? 0 : sum / double(late.size());
        state.counters["late p99 ms"] = late.empty() ? 0 : late[size_t(double(late.size() - 1) * 0.99)];
        state.counters["late max ms"] = late.empty() ? 0 : late.back();
        uint64_t wMin = UINT64_MAX, wMax = 0, pMin = UINT64_MAX, pMax = 0;
        for (size_t i = 0; i < windows.size(); ++i) {
            const uint64_t n = windows[i]->framesPresented() - windowStart[i];
            wMin = std::min(wMin, n);
            wMax = std::max(wMax, n);
        }
        for (size_t i = 0; i < panes.size(); ++i) {
            const uint64_t n = panes[i]->framesPresented() - paneStart[i];
            pMin = std::min(pMin, n);
            pMax = std::max(pMax, n);
        }
        state.counters["window frames min"] = double(wMin);
        state.counters["window frames max"] = double(wMax);
        state.counters["pane frames min"] = double(pMin);
        state.counters["pane frames max"] = double(pMax);
        windows.clear();
    }
    setDrawsInTurnsForTesting(-1);
}
BENCHMARK(BM_MainThreadBesideDrawingThreads)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    prepareShareGroup();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
