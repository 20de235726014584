// The call server's tick with four guests on air, a QR picture of a link, and
// the window "Chiamate" brought up to date after a slot change.
#include "calls/CallCertificate.h"
#include "calls/CallHub.h"
#include "calls/CallServer.h"
#include "calls/CallSlotMedia.h"
#include "calls/views/CallsView.h"
#include "calls/views/QRCode.h"
#include "devicelink/SecretStore.h"
#include "platform/FakeTime.h"
#include "platform/Settings.h"
#include "platform/WorkRunner.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace zevor;
using namespace zevor::calls;

namespace {

// Calls done inside open() itself, with an empty optional and without opening a port, so whatever
// the server does on completion runs before open() returns.
struct NoListening final : CallListening {
    void open(quint16, const CallIdentity&, std::function<void(std::optional<QString>)> done) override { done(std::nullopt); }
    void close() override {}
};

// A server with calls on and four guests joined through its event handler.
struct Bench {
    // The order of the members matters. The hub takes time in its initialiser, so time comes
    // first, and server comes last so that it is destroyed first, while the settings, hub, runner
    // and secrets it was given pointers to still exist.
    VirtualTime time;
    CallHub hub{time, [](int) { return std::make_shared<CountingSlotMedia>(); }};
    MemorySettings settings;
    NoListening listening;
    InlineRunner runner;
    devicelink::MemorySecretStore secrets;
    // The numbers after "call:" are the 1 to 4 that the constructor passes to handle();
    // "cam:front" is on air too but belongs to no guest.
    std::set<QString> onAir{QStringLiteral("call:1"), QStringLiteral("call:2"), QStringLiteral("call:3"),
                            QStringLiteral("call:4"), QStringLiteral("cam:front")};
    std::unique_ptr<CallServer> server;

    Bench() {
        // Written before the server is built and started, so calls are already on whenever it
        // reads the setting.
        settings.setValue(QString::fromLatin1(callSettings::enabled), true);
        CallServer::Services s;
        s.settings = &settings;
        s.scheduler = &time;
        s.wall = &time.wall();
        s.hub = &hub;
        s.listening = &listening;
        s.identity = [] { return std::optional<CallIdentity>(CallIdentity{}); };
        s.identityRunner = &runner;
        s.addresses = [] { return QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.7")}; };
        // Runs the function on the spot, so nothing handed over here waits for an event loop,
        // which these benchmarks do not run.
        s.toMain = [](std::function<void()> fn) { fn(); };
        server = std::make_unique<CallServer>(std::move(s));
        server->setSecrets(&secrets, &runner);
        // Gives out a copy of the set at each call. The lambda holds this, so a Bench must stay
        // where it was built.
        server->setOnAir([this] { return onAir; });
        server->start();
        for (int n = 1; n <= 4; ++n) server->handle({n, CallHub::Event::Kind::joined, QStringLiteral("Ospite %1").arg(n)});
        // Done here so that going on air is not part of the timed ticks.
        server->tick();  // all four on air from here
    }
};

// Virtual time stands still between the ticks, so each one starts from the same instant with the
// same four guests.
void BM_TickFourGuestsOnAir(benchmark::State& state) {
    Bench b;
    for (auto _ : state) b.server->tick();
    benchmark::DoNotOptimize(b.server->callSlots());
}
BENCHMARK(BM_TickFourGuestsOnAir);

void BM_QrPictureOfALink(benchmark::State& state) {
    Bench b;
    // Fetched once, outside the loop, so the figure covers the picture and not the making of the
    // link.
    const QString link = b.server->link(3);
    for (auto _ : state) {
        QImage code = QRCode::image(link);
        // constBits() reads the pixels in place, where bits() could copy a shared image and add to
        // the figure.
        benchmark::DoNotOptimize(code.constBits());
    }
}
BENCHMARK(BM_QrPictureOfALink)->Unit(benchmark::kMillisecond);

void BM_WindowAfterASlotChange(benchmark::State& state) {
    Bench b;
    // The view holds a pointer to the server of b, so b is declared first and outlives it.
    CallsView view({b.server.get(), nullptr, &b.time, nullptr});
    view.resize(640, 600);
    view.show();
    // Bench has already joined guest 2, so the first pass flips this to false and sends left, the
    // next sends joined, and so on: each event is a real change, and the figure is the mean of the
    // two kinds.
    bool joined = true;
    for (auto _ : state) {
        // A guest leaves or joins again: the server tells the window, which reads it all again.
        joined = !joined;
        if (joined) b.server->handle({2, CallHub::Event::Kind::joined, QStringLiteral("Ospite 2")});
        else b.server->handle({2, CallHub::Event::Kind::left, {}});
    }
    benchmark::DoNotOptimize(view.rows().size());
}
BENCHMARK(BM_WindowAfterASlotChange)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin when the application object is built, so this comes first. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
