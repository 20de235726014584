// The real remote-control service for `run --listen-osc PORT`: it listens on
// PORT for senders on this machine only, and the `remote` dump section shows
// its state and the last received messages. Once the listener has answered,
// its state is printed as "stato: …". The script verb `wait SECONDS [N]`
// runs the event loop in real time so that packets sent meanwhile arrive,
// ending early once N messages were received in all.
#include "probe_remote.h"

#include "Script.h"
#include "Verb.h"

#include "remote/RemoteControl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "app/RemoteSettingsPane.h"

#include <cmath>

namespace probe {

// Runs a RemoteControl service during a script run and lets the script wait in real time for its
// messages. The port kept here is read once by the registered service hook, so it must be set
// before that hook runs; with no port, no service is made. The hook configures and starts the
// service, then stores it in ctx.parts under "remote". The dump section, the `wait` verb and the
// pane grab find it there, and each copes with its absence.
std::optional<uint16_t>& listenOSCPort() {
    static std::optional<uint16_t> port;
    return port;
}

namespace {

using namespace zevor;

constexpr int kDumpedMessages = 20;

// The count goes up by one per logChanged signal and is never reset, so the N of `wait` is a total
// for the run, not for one wait.
struct Listening {
    std::unique_ptr<RemoteControl> remote;
    int received = 0;  // log entries made since the run began
};

// The cast is unchecked: whatever is stored under "remote" must be a Listening.
Listening* listeningOf(ScriptContext& ctx) {
    const auto it = ctx.parts.find("remote");
    return it == ctx.parts.end() ? nullptr : static_cast<Listening*>(it->second.get());
}

RemoteControl* remoteOf(ScriptContext& ctx) {
    Listening* l = listeningOf(ctx);
    return l ? l->remote.get() : nullptr;
}

Json remoteSection(ScriptContext& ctx) {
    RemoteControl* remote = remoteOf(ctx);
    if (!remote) return nullptr;
    Json messages = Json::array();
    const auto& log = remote->log();
    // The sizes are compared before subtracting because size_t is unsigned: 7 - 20 would wrap to a
    // huge index. With 25 entries this gives 5, so entries 5 to 24 are dumped.
    const size_t from = log.size() > size_t(kDumpedMessages) ? log.size() - kDumpedMessages : 0;
    for (size_t i = from; i < log.size(); ++i)
        messages.push_back({{"source", log[i].source.toStdString()},
                            {"text", log[i].text.toStdString()},
                            {"handled", log[i].handled}});
    return {{"state", remote->oscStatus().toStdString()}, {"listening", remote->oscListening()},
            {"messages", messages}};
}

std::optional<QString> waitRealTime(ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList words = args.split(u' ', Qt::SkipEmptyParts);
    bool ok = words.size() == 1 || words.size() == 2;
    const double seconds = ok ? words[0].toDouble(&ok) : 0;
    // "nan" parses as a number and would pass both range comparisons, hence the isfinite test. The
    // upper limit also keeps the milliseconds below, at most 600000, within an int.
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 600)
        return QStringLiteral("«wait» vuole i secondi, da 0 a 600, e facoltativamente il numero di messaggi");
    std::optional<int> messages;
    if (words.size() == 2) {
        messages = words[1].toInt(&ok);
        if (!ok || *messages < 0) return QStringLiteral("«wait»: numero di messaggi non valido");
    }
    Listening* listening = listeningOf(ctx);
    // Without N or without a listener this stays false, so the wait lasts its full time.
    const auto enough = [&] { return messages && listening && listening->received >= *messages; };
    // Messages from before this wait count too, and their signals are already past. After three
    // messages, `wait 5 3` returns here at once instead of sitting out five seconds.
    if (enough()) return std::nullopt;
    // Blocks in the event loop until the time is up or the messages came.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (messages && listening)
        QObject::connect(listening->remote.get(), &RemoteControl::logChanged, &loop, [&] {
            // The hook connected its counter to this signal first, and Qt calls slots in
            // connection order, so the new message is already counted here. With the loop as
            // context, the connection ends before the captured locals do.
            if (enough()) loop.quit();
        });
    timer.start(int(seconds * 1000));
    loop.exec();
    return std::nullopt;
}

// Initialising this constant runs the lambda, which is what registers the verb and the hook.
const bool registered = [] {
    registerScriptVerb("wait", waitRealTime);
    ScriptServices services;
    services.after = [](ScriptContext& ctx) {
        const auto port = listenOSCPort();
        if (!port) return;
        RemoteControl::Services s;
        s.show = ctx.controller.get();
        s.settings = &ctx.settings;
        s.clock = &ctx.clock();
        s.scheduler = &ctx.scheduler();
        auto listening = std::make_shared<Listening>();
        listening->remote = std::make_unique<RemoteControl>(std::move(s));
        RemoteControl* remote = listening->remote.get();
        // Connected before start() so that no entry is missed. The pointer is raw because
        // Listening owns the remote: a shared_ptr held by the connection would keep both alive in
        // a cycle.
        QObject::connect(remote, &RemoteControl::logChanged, remote, [l = listening.get()] { ++l->received; });
        // Starts from the service's current settings, so only the three OSC fields differ.
        RemoteSettings settings = remote->settings();
        settings.oscEnabled = true;
        settings.oscPort = *port;
        settings.oscAllowedHosts = QStringLiteral("127.0.0.1, ::1");
        remote->setSettings(settings);
        remote->start();
        // Until the listener reports, so the script's first line already hears.
        if (remote->oscStatus() == QStringLiteral("Spento")) {
            QEventLoop loop;
            // Caps the wait at five seconds, so a listener that never reports cannot hang the run.
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            QObject::connect(remote, &RemoteControl::stateChanged, &loop, [&] {
                if (remote->oscStatus() != QStringLiteral("Spento")) loop.quit();
            });
            loop.exec();
        }
        probe::out() << "stato: " << remote->oscStatus() << Qt::endl;
        // Keeps the service alive after the hook returns. The section is registered only here, so
        // a run without a port does not get it.
        ctx.parts["remote"] = listening;
        registerDumpSection("remote", remoteSection);
    };
    registerScriptServices(std::move(services));
    return true;
}();

}  // namespace

int grabRemotePane(ScriptContext& ctx, const QSize& size, const QString& png, const QString& settingsFile) {
    // Declared before the pane, so the pane, which refers to the service, is destroyed first.
    std::unique_ptr<RemoteControl> own;
    RemoteControl* remote = remoteOf(ctx);
    if (!settingsFile.isEmpty()) {
        QFile file(settingsFile);
        if (!file.open(QIODevice::ReadOnly)) {
            err() << "Impossibile leggere le impostazioni \"" << settingsFile << "\": " << file.errorString() << "\n";
            return 1;
        }
        const RemoteSettings::Read read = RemoteSettings::decode(file.readAll());
        if (read.unreadable) {
            err() << "Impostazioni del controllo remoto non leggibili: " << settingsFile << "\n";
            return 1;
        }
        for (const QString& problem : read.problems) err() << problem << "\n";
        // A running service takes the settings directly. Otherwise they are saved first, since the
        // service built below works on the same ctx.settings.
        if (remote) remote->setSettings(read.settings);
        else RemoteSettingsStorage::save(ctx.settings, read.settings);
    }
    if (!remote) {
        RemoteControl::Services s;
        s.show = ctx.controller.get();
        s.settings = &ctx.settings;
        s.clock = &ctx.clock();
        s.scheduler = &ctx.scheduler();
        own = std::make_unique<RemoteControl>(std::move(s));
        remote = own.get();
    }
    RemoteSettingsPane pane(*remote, *ctx.controller, ctx.scheduler());
    pane.setAttribute(Qt::WA_DontShowOnScreen);
    pane.resize(size);
    pane.show();
    // processEvents() does not carry out deferred deletes, so they are sent explicitly. Handling
    // events can post new ones, hence several passes before the picture is taken.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!pane.grab().toImage().save(png, "PNG")) {
        err() << "Impossibile scrivere \"" << png << "\"\n";
        return 1;
    }
    out() << QFileInfo(png).absoluteFilePath() << "\n";
    for (const QString& line : pane.describe()) out() << line << "\n";
    return 0;
}

}  // namespace probe
