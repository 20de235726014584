// `run --real --scan PORT [--publish]`: the real scan server on 127.0.0.1:PORT, its events as
// lines, the script verb `scan` and the dump section `scan`.
#include "RealRun.h"
#include "Script.h"
#include "probe_scan.h"

#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "model/Json.h"
#include "platform/RegularFile.h"
#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "scan/SavedScan.h"
#include "scan/ScanServer.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace zevor;

namespace probe {

std::optional<ScanRunOptions>& scanRunOptions() {
    static std::optional<ScanRunOptions> options;
    return options;
}

namespace {

// The order of the members matters. They are initialised as declared, so the paths are set before
// the secret store is opened and the store before the key ring that uses it. Destruction goes the
// other way, so the server goes before the discovery and the keys it was given.
struct ScanPart {
    explicit ScanPart(ScriptContext& ctx, const ScanRunOptions& options)
        : paths(runPaths(ctx)),
          // As in the application it lives to the end of the process: work on the secrets pool
          // may still use it after the run.
          secrets(devicelink::openSecretStore(paths, nullptr).release()),
          keys(*secrets, workPools::secrets(), QStringLiteral("scan")) {
        // Only `--publish` uses real DNS-SD; otherwise a fake stands in. Either way the object
        // must exist before the server is built, as the server is handed *discovery.
        if (options.publish) discovery = std::make_unique<devicelink::DnsSdDiscovery>();
        else discovery = std::make_unique<devicelink::FakeDiscovery>();
        scan::ScanServer::Options o;
        o.serviceName = scan::systemScanServiceName();
        o.address = QHostAddress::LocalHost;
        o.port = options.port;
        server = std::make_unique<scan::ScanServer>(o, ctx.settings, ctx.scheduler(), systemWallClock(), keys,
                                                    workPools::scans(), paths, *discovery);
        server->log = [&ctx](const QString& line) { ctx.log.log(QStringLiteral("Scansione"), line); };
        // The signals are connected before the keys are loaded and the server starts, so events
        // raised by those steps are printed as well.
        watch();
        keys.load(nullptr);  // picks the key store, so `dump` can say which
        server->start();
    }

    void watch() {
        auto& s = *server;
        // The lambdas capture this, so the part must stay at one address; it is made by
        // make_shared and never moved. Only the change to listening prints a line, not the change
        // back.
        QObject::connect(&s, &scan::ScanServer::listeningChanged, [this] {
            if (server->listening())
                eventLine(QStringLiteral("scan: in ascolto 127.0.0.1:%1").arg(server->port()));
        });
        QObject::connect(&s, &scan::ScanServer::pairingChanged, [this] {
            const auto pin = server->pairingPIN();
            // The signal can come without a new PIN, so the last one shown is remembered. The same
            // PIN again prints nothing, a different one prints a new line, and its disappearance
            // prints "pin ritirato" once.
            if (pin == shownPIN) return;
            shownPIN = pin;
            if (pin)
                eventLine(QStringLiteral("scan: pin ") + *pin + QStringLiteral(" «") +
                          server->pairingDevice().value_or(QString()) + QStringLiteral("» ") +
                          server->handshake().pairingAddress().value_or(QString()));
            else
                eventLine(QStringLiteral("scan: pin ritirato"));
        });
        // A name prints "collegato" at each signal. Its absence prints "scollegato" only if a
        // device was connected, and the exchange clears the flag, so a second signal without a
        // name stays silent.
        QObject::connect(&s, &scan::ScanServer::deviceNameChanged, [this] {
            if (server->deviceName()) {
                eventLine(QStringLiteral("scan: collegato «") + *server->deviceName() + QStringLiteral("»"));
                connected = true;
            } else if (std::exchange(connected, false)) {
                eventLine(QStringLiteral("scan: scollegato"));
            }
        });
        QObject::connect(&s, &scan::ScanServer::problemChanged, [this] {
            // A problem that goes away prints nothing.
            if (server->problem()) eventLine(QStringLiteral("scan: problema ") + *server->problem());
        });
        QObject::connect(&s, &scan::ScanServer::saved,
                         [](int pieces) { eventLine(QStringLiteral("scan: salvato %1 pezzi").arg(pieces)); });
        QObject::connect(&s, &scan::ScanServer::fileRemoved, [] { eventLine(QStringLiteral("scan: file tolto")); });
    }

    AppPaths& paths;
    devicelink::SecretStore* secrets;
    devicelink::KeyRing keys;
    std::unique_ptr<devicelink::Discovery> discovery;
    std::unique_ptr<scan::ScanServer> server;
    std::optional<QString> shownPIN;
    bool connected = false;
};

// Null when the run has no scan server. The cast is unchecked, so only a ScanPart may be stored
// under "scan".
ScanPart* part(ScriptContext& ctx) {
    auto it = ctx.parts.find("scan");
    return it == ctx.parts.end() ? nullptr : static_cast<ScanPart*>(it->second.get());
}

Json optionalText(const std::optional<QString>& t) { return t ? Json(t->toStdString()) : Json(nullptr); }

Json scanSection(ScriptContext& ctx) {
    auto* p = part(ctx);
    // Without a server the result is a discarded value, which differs from JSON null; null is used
    // below for single facts that are absent.
    if (!p) return Json(Json::value_t::discarded);
    auto& s = *p->server;
    Json pieces = Json::array();
    for (const auto& [id, mesh] : s.meshes())
        pieces.push_back({{"id", json::uuidText(id).toStdString()},
                          {"revision", mesh.revision},
                          {"vertices", mesh.packet->vertices.size()},
                          {"indices", mesh.packet->indices.size()}});
    Json paired = Json::array();
    // Only the device names go into the dump; the keys themselves are left out.
    for (const auto& [device, key] : p->keys.keys()) paired.push_back(device.toStdString());
    Json pose = nullptr;
    // Stays null without a pose, so a missing pose can be told from an empty array.
    if (s.devicePose()) {
        pose = Json::array();
        for (float f : *s.devicePose()) pose.push_back(double(f));
    }
    Json camera = nullptr;
    if (const auto c = s.cameraStatus())
        camera = {{"active", c->active}, {"locked", c->locked}, {"message", optionalText(c->message)}};
    // The store's description is reduced to a fixed word: a text starting with "file" gives
    // "file", any other text "secretService", and an empty one null.
    const QString store = p->secrets->description();
    Json keyStore = nullptr;
    if (store.startsWith(QLatin1String("file"))) keyStore = "file";
    else if (!store.isEmpty()) keyStore = "secretService";
    auto& engine = s.handshake();
    return {
        {"enabled", s.enabled()},
        {"listening", s.listening()},
        {"port", s.listening() ? Json(s.port()) : Json(nullptr)},
        {"problem", optionalText(s.problem())},
        {"deviceName", optionalText(s.deviceName())},
        {"deviceHasLiDAR", s.deviceHasLiDAR()},
        {"deviceHasCamera", s.deviceHasCamera()},
        {"cameraStatus", camera},
        {"devicePose", pose},
        {"revision", s.revision()},
        {"lastUpdate", s.lastUpdate() ? Json(s.lastUpdate()->toUTC().toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr)},
        {"sourceName", optionalText(s.sourceName())},
        {"deviceIgnored", s.deviceIgnored()},
        {"pairingDevice", optionalText(s.pairingDevice())},
        {"pairingPIN", optionalText(s.pairingPIN())},
        {"serviceName", s.serviceName().toStdString()},
        {"serverID", engine.serverID().toStdString()},
        {"pairingOpen", s.pairingWindowOpen()},
        {"pairingSuspended", engine.pairingSuspended()},
        {"pinAttempts", engine.pinAttempts()},
        {"pending", engine.pendingCount()},
        {"paired", paired},
        {"triangleCount", s.triangleCount()},
        {"pieces", pieces},
        {"savedFile", QFileInfo::exists(s.savedPath())},
        {"keyStore", keyStore},
    };
}

std::optional<QString> scanVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    auto* p = part(ctx);
    if (!p) return QStringLiteral("«scan» vuole run --real --scan PORTA");
    auto& s = *p->server;
    const QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString sub = words.value(0);
    // The word count must match exactly, so `scan on now` is not taken as `on` and ends at the
    // usage text.
    if (words.size() == 1 && (sub == u"on" || sub == u"off")) {
        s.setEnabled(sub == u"on");
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"pairing" && (words[1] == u"open" || words[1] == u"closed")) {
        s.setPairingWindowOpen(words[1] == u"open");
        return std::nullopt;
    }
    if (words.size() == 1 && sub == u"clear") {
        s.clearScan();
        return std::nullopt;
    }
    if (words.size() == 1 && sub == u"forget") {
        s.forgetPairedDevices();
        return std::nullopt;
    }
    // Matched on the whole argument text, not on the split words, because the name may contain
    // spaces: `replace a.bin Sala grande` gives the path "a.bin" and the name "Sala grande". The
    // path itself cannot contain spaces.
    static const QRegularExpression replaceLine(QStringLiteral("^replace\\s+(\\S+)\\s+(.+)$"));
    if (const auto m = replaceLine.match(args); m.hasMatch()) {
        const QString path = m.captured(1), name = m.captured(2).trimmed();
        RegularFile file = RegularFile::open(path);
        // Stays empty if the file cannot be opened or if the read gives nothing back, so both
        // cases end in the same message.
        std::optional<QByteArray> bytes;
        if (file.isOpen()) bytes = file.read(file.size());
        if (!bytes) return QStringLiteral("non riesco a leggere «") + path + QStringLiteral("»");
        const auto pieces = scan::readSavedScan(*bytes);
        // A file without pieces is refused before replace() is called, so the scan held by the
        // server stays as it was.
        if (pieces.empty()) return QStringLiteral("«") + path + QStringLiteral("» non contiene pezzi");
        s.replace(pieces, name);
        return std::nullopt;
    }
    return QStringLiteral("«scan» vuole on, off, pairing open|closed, clear, forget o replace FILE NOME");
}

}  // namespace

// The pointer is borrowed: the server belongs to the part in ctx.parts.
zevor::scan::ScanServer* scanServerOf(ScriptContext& ctx) {
    auto* p = part(ctx);
    return p ? p->server.get() : nullptr;
}

namespace {

// Initialising this constant does the registering. The calls are chained with &&, so each runs
// only if the one before it returned true.
const bool registered =
    registerScriptServices({nullptr,
                            [](ScriptContext& ctx) {
                                // Building the part already starts the server. The part keeps
                                // references into ctx, so it must not outlive it.
                                if (auto& o = scanRunOptions()) ctx.parts["scan"] = std::make_shared<ScanPart>(ctx, *o);
                            }}) &&
    registerScriptVerb("scan", scanVerb) && registerDumpSection("scan", scanSection);

}  // namespace
}  // namespace probe
