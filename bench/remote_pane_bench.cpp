// The "Controllo remoto" pane while messages arrive: what one logged message
// costs the main thread with the pane open, with and without the repaint it
// asks for, and what a full refresh and opening the pane cost.
#include "../tests/control/ControllerRig.h"
#include "app/RemoteSettingsPane.h"
#include "remote/RemoteControl.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;

namespace {

struct Open {
    test::Rig rig;
    std::unique_ptr<RemoteControl> remote;
    std::unique_ptr<RemoteSettingsPane> pane;

    Open() {
        rig.withCues(40);
        RemoteControl::Services s;
        s.show = rig.controller.get();
        s.settings = &rig.settings;
        s.clock = &rig.time;
        s.wall = &rig.time.wall();
        s.scheduler = &rig.time;
        remote = std::make_unique<RemoteControl>(std::move(s));
        RemoteSettings settings = remote->settings();
        settings.oscEnabled = true;
        for (const auto& a : remoteActions())
            settings.mappings[RemoteTarget::action(a.action).key()] = {MIDITrigger::Kind::note, 0, uint8_t(int(a.action))};
        remote->setSettings(settings);
        std::map<QString, MIDITrigger> show;
        for (int i = 0; i < 20; ++i)
            show[RemoteTarget::cue(rig.controller->cues()[size_t(i)].id, CueControl::volume).key()] = {
                MIDITrigger::Kind::cc, 1, uint8_t(i)};
        rig.controller->setCueMappings(show);
    }
    void show() {
        RemoteSettingsPane::Hooks hooks;
        hooks.localAddresses = [] { return QStringList{QStringLiteral("192.168.1.4")}; };
        pane = std::make_unique<RemoteSettingsPane>(*remote, *rig.controller, rig.time, hooks);
        pane->resize(960, 680);
        pane->show();
        QCoreApplication::processEvents();
    }
};

// A full log (200 entries): each message drops the oldest row and adds one.
void BM_PaneMessageLogged(benchmark::State& state) {
    const bool paint = state.range(0) != 0;
    Open o;
    o.show();
    for (int i = 0; i < RemoteControl::kMaxLog; ++i) o.remote->addLog(QStringLiteral("OSC 127.0.0.1"), QStringLiteral("/vostrane/next"), true);
    QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        o.remote->addLog(QStringLiteral("OSC 127.0.0.1"), QStringLiteral("/vostrane/master ") + QString::number(++n), true);
        if (paint) QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(o.pane->monitor()->list()->count());
}
BENCHMARK(BM_PaneMessageLogged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The service without a pane, for comparison.
void BM_MessageLoggedWithoutPane(benchmark::State& state) {
    Open o;
    int n = 0;
    for (auto _ : state) o.remote->addLog(QStringLiteral("OSC 127.0.0.1"), QStringLiteral("/vostrane/master ") + QString::number(++n), true);
}
BENCHMARK(BM_MessageLoggedWithoutPane)->Unit(benchmark::kMicrosecond);

// A learn or a settings change redraws every row: 24 commands and 20 assignments.
void BM_PaneRefresh(benchmark::State& state) {
    Open o;
    o.show();
    bool on = false;
    for (auto _ : state) {
        o.remote->setLearnTarget(on ? std::optional(RemoteTarget::action(RemoteAction::go)) : std::nullopt);
        on = !on;
    }
}
BENCHMARK(BM_PaneRefresh)->Unit(benchmark::kMicrosecond);

void BM_PaneOpen(benchmark::State& state) {
    Open o;
    for (auto _ : state) {
        o.show();
        o.pane.reset();
    }
}
BENCHMARK(BM_PaneOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
