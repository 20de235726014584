// live list [--for SECONDS]: the live sources found, one JSON object a line.
// live grab ID OUT.png [--timeout SECONDS]: the first frame of a source as a PNG.
#include "Verb.h"

#include "media/LiveSources.h"
#include "media/ndi/NdiSources.h"
#include "media/pipewire/PipeWireVideo.h"
#include "media/qt/LiveSystem.h"
#include "render/Layer.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <map>

namespace {

using namespace zevor;
using namespace zevor::media;

// The switch has no default, so a compiler that checks switches over enums can point at a kind
// added later without a text here. A value outside the four cases gives a null string.
QString kindName(LiveSourceKind k) {
    switch (k) {
    case LiveSourceKind::pipewire: return QStringLiteral("pipewire");
    case LiveSourceKind::ndi: return QStringLiteral("ndi");
    case LiveSourceKind::call: return QStringLiteral("call");
    case LiveSourceKind::capture: return QStringLiteral("capture");
    }
    return {};
}

// Blocks in the event loop until `seconds` are up or `done()` holds, asked
// again whenever the inputs' sources or what they receive change.
template <class F>
void turnUntil(LiveInputs& inputs, double seconds, F done) {
    // Asked before the loop starts: a condition that holds already may bring no further signal,
    // and the wait would then last its full time.
    if (done()) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done()) loop.quit();
    };
    // The loop is the context object of both connections, so they end with it and check can't run
    // once the locals it refers to are gone.
    QObject::connect(&inputs, &LiveInputs::sourcesChanged, &loop, check);
    QObject::connect(&inputs, &LiveInputs::receivingChanged, &loop, check);
    // Fractions of a millisecond are cut off: 0.5 gives 500. The upper limit in number(), 3600 s,
    // gives 3600000, well within an int, and 0 ends the wait as soon as the loop turns.
    timer.start(int(seconds * 1000));
    loop.exec();
}

// Takes 0 to 3600 with both ends included; a NaN fails the comparisons. The output is written even
// when the text is refused ("abc" leaves 0 in it), so a caller must not go on with it after false.
bool number(const QString& text, double& out) {
    bool ok = false;
    out = text.toDouble(&ok);
    return ok && out >= 0 && out <= 3600;
}

// A backend that isn't ready is reported but doesn't end the verb, since the other one may still
// have sources. The texts go to err(), which keeps out() to JSON alone.
void reportBackends(LiveSystem& live) {
    if (!live.ndi().isReady()) probe::err() << ndiInstallText() << "\n";
    if (!live.pipewire().available()) probe::err() << live.pipewire().unavailableText() << "\n";
}

int runList(const QStringList& args) {
    double seconds = 3;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--for") && i + 1 < args.size() && number(args[i + 1], seconds)) {
            // Steps over the value just read, or the next round would take it for an unknown
            // option.
            ++i;
        } else {
            probe::err() << "uso: zevor-probe live list [--for SECONDI]\n";
            return 2;
        }
    }
    LiveSystem live(mainScheduler());
    reportBackends(live);
    // Every source is shown on a layer of its own so that its frame size is known.
    std::map<QString, render::LayerPtr> layers;
    // Runs again on every sourcesChanged, so the map keeps a source from being attached twice. An
    // entry stays when its source goes away.
    auto attachNew = [&] {
        for (const auto& s : live.inputs().sources())
            if (!layers.count(s.id)) {
                layers[s.id] = render::Layer::create();
                live.inputs().attach(layers[s.id], s.id);
            }
    };
    QObject::connect(&live.inputs(), &LiveInputs::sourcesChanged, attachNew);
    // Sources known before the connection was made are picked up here.
    attachNew();
    // The condition never holds, so the list waits the full time and late sources get their
    // chance.
    turnUntil(live.inputs(), seconds, [] { return false; });
    for (const auto& s : live.inputs().sources()) {
        QJsonObject o{{"id", s.id}, {"name", s.name}, {"kind", kindName(sourceKind(s.id))}, {"model", s.model}};
        if (auto size = live.inputs().frameSize(s.id)) {
            o["width"] = size->width();
            o["height"] = size->height();
        } else {
            // An unknown size is written as null, so both keys are present in every line.
            o["width"] = QJsonValue();
            o["height"] = QJsonValue();
        }
        probe::out() << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    }
    // Goes over the layers, not the current sources, so that those gone in the meantime are
    // detached too.
    for (auto& [id, layer] : layers) live.inputs().detach(layer, id);
    return 0;
}

int runGrab(const QStringList& argsIn) {
    QStringList args = argsIn;
    double timeout = 10;
    if (int i = args.indexOf(QStringLiteral("--timeout")); i >= 0) {
        if (i + 1 >= args.size() || !number(args[i + 1], timeout)) {
            probe::err() << "--timeout vuole un numero di secondi\n";
            return 2;
        }
        // Takes out the option with its value, wherever it stood: "ID --timeout 5 a.png" leaves
        // "ID a.png" for the count below.
        args.remove(i, 2);
    }
    if (args.size() != 2) {
        probe::err() << "uso: zevor-probe live grab ID USCITA.png [--timeout SECONDI]\n";
        return 2;
    }
    const QString id = args[0];
    LiveSystem live(mainScheduler());
    reportBackends(live);
    auto layer = render::Layer::create();
    // Sources found later (the NDI finder, PipeWire) reconnect through the refresh.
    live.inputs().attach(layer, id);
    turnUntil(live.inputs(), timeout, [&] { return live.inputs().receiving().contains(id); });
    // The wait doesn't tell whether it ended by a frame or by the timeout, so the image itself
    // decides: no source or a null image counts as failure.
    const auto src = layer->contents().source;
    const QImage frame = src ? src->currentFrame().image : QImage();
    if (frame.isNull()) {
        probe::err() << "nessun fotogramma da " << id << " entro " << timeout << " s: "
                     << live.inputs().problem(id).value_or(QStringLiteral("Nessun segnale")) << "\n";
        live.inputs().detach(layer, id);
        return 1;
    }
    if (!frame.save(args[1], "PNG")) {
        probe::err() << "impossibile scrivere " << args[1] << "\n";
        return 1;
    }
    probe::out() << QJsonDocument(QJsonObject{{"id", id}, {"width", frame.width()}, {"height", frame.height()},
                                              {"file", args[1]}})
                        .toJson(QJsonDocument::Compact)
                 << "\n";
    live.inputs().detach(layer, id);
    return 0;
}

int runLive(const QStringList& args) {
    // value(0) is an empty string when there are no arguments, which matches neither word and ends
    // at the usage text.
    if (args.value(0) == QLatin1String("list")) return runList(args.mid(1));
    if (args.value(0) == QLatin1String("grab")) return runGrab(args.mid(1));
    probe::err() << "uso: zevor-probe live list [--for SECONDI] | live grab ID USCITA.png [--timeout SECONDI]\n";
    return 2;
}

}  // namespace

ZEVOR_PROBE_VERB("live", "list [--for SECONDI] | grab ID USCITA.png [--timeout SECONDI]", runLive);
