// `run --real --sync principal --listen HOST:PORT`: the real sync service, its events as lines, the
// script verb `sync` and the dump section `sync`.
#include "RealRun.h"
#include "Script.h"
#include "probe_sync.h"
#include "Verb.h"

#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "model/Json.h"
#include "platform/WorkRunner.h"
#include "scan/ScanServer.h"
#include "sync/SyncService.h"

using namespace zevor;
using namespace zevor::sync;

namespace probe {

std::optional<SyncRunOptions>& syncRunOptions() {
    static std::optional<SyncRunOptions> options;
    return options;
}

int takeSyncOptions(QStringList& args, bool real, bool publish) {
    const auto at = args.indexOf(QStringLiteral("--sync"));
    if (at < 0) {
        if (args.contains(QStringLiteral("--listen"))) {
            probe::err() << "--listen vale solo con --sync\n";
            return 2;
        }
        return 0;
    }
    const QString role = args.value(at + 1);
    const bool follower = isFollowerRole(roleFromText(role));
    if (!real || (role != QLatin1String("principal") && !follower)) {
        probe::err() << "--sync vuole --real e il ruolo principal, backup, outputs o operator\n";
        return 2;
    }
    args.remove(at, 2);
    SyncRunOptions o;
    o.role = role;
    o.publish = publish;
    if (const int rc = takeFollowerOptions(args, o); rc != 0) return rc;
    if (follower && !args.contains(QStringLiteral("--listen"))) args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    const auto listen = args.indexOf(QStringLiteral("--listen"));
    const QString where = listen >= 0 ? args.value(listen + 1) : QString();
    const int colon = where.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = colon > 0 ? where.mid(colon + 1).toUInt(&ok) : 0;
    o.address = QHostAddress(where.left(colon));
    if (listen < 0 || !ok || port > 65535 || o.address.isNull()) {
        probe::err() << "--sync vuole --listen INDIRIZZO:PORTA (PORTA 0: la sceglie il sistema)\n";
        return 2;
    }
    o.port = quint16(port);
    args.remove(listen, 2);
    if (const auto n = args.indexOf(QStringLiteral("--name")); n >= 0) {
        if (n + 1 >= args.size() || args[n + 1].trimmed().isEmpty()) {
            probe::err() << "--name vuole il nome del computer\n";
            return 2;
        }
        o.name = args[n + 1];
        args.remove(n, 2);
    }
    syncRunOptions() = o;
    return 0;
}

namespace {

Json optionalText(const std::optional<QString>& t) { return t ? Json(t->toStdString()) : Json(nullptr); }

struct SyncPart {
    SyncPart(ScriptContext& ctx, const SyncRunOptions& options)
        : paths(runPaths(ctx)),
          secrets(devicelink::openSecretStore(paths, [&ctx](const QString& line) { ctx.log.log(syncTexts::category, line); })),
          backupKeys(*secrets, workPools::secrets(), QStringLiteral("syncBackups")),
          principalKeys(*secrets, workPools::secrets(), QStringLiteral("syncPrincipals")) {
        address = options.address;
        if (options.publish) discovery = std::make_unique<devicelink::DnsSdDiscovery>();
        else discovery = std::make_unique<devicelink::FakeDiscovery>();
        ctx.settings.setValue(syncSettings::role, options.role);
        SyncService::Deps d;
        d.controller = ctx.controller.get();
        d.settings = &ctx.settings;
        if (options.clockOffset != 0) {
            offsetClock = std::make_unique<OffsetClock>(ctx.clock(), options.clockOffset);
            d.clock = offsetClock.get();
        } else {
            d.clock = &ctx.clock();
        }
        d.files = &workPools::files();
        d.beep = ctx.controller->services().beep;
        d.scheduler = &ctx.scheduler();
        d.backupKeys = &backupKeys;
        d.principalKeys = &principalKeys;
        d.discovery = discovery.get();
        d.log = [&ctx](const QString& category, const QString& text) { ctx.log.log(category, text); };
        d.computerName = options.name.value_or(scan::systemScanServiceName().mid(syncTexts::servicePrefix.size()));
        d.listenAddress = options.address;
        d.listenPort = options.port;
        service = std::make_unique<SyncService>(std::move(d));
        watch();
        if (isFollowerRole(roleFromText(options.role))) watchFollower(ctx, *service, options);
        backupKeys.load(nullptr);
        service->start();
        recordCommands(ctx);
    }

    // The run keeps every command that reaches onCommand; the principal's hook goes on after it.
    static void recordCommands(ScriptContext& ctx) {
        auto& c = *ctx.controller;
        auto mine = c.onCommand;
        c.onCommand = [&ctx, mine](const ShowCommand& command) {
            ctx.commands.push_back(command);
            if (mine) mine(command);
        };
    }

    void watch() {
        auto& s = *service;
        QObject::connect(&s, &SyncService::listeningChanged, [this] {
            if (service->listening())
                eventLine(QStringLiteral("sync: in ascolto %1:%2").arg(address.toString()).arg(service->port()));
        });
        QObject::connect(&s, &SyncService::pairingChanged, [this] {
            const auto pin = service->pairingPIN();
            if (pin == shownPIN) return;
            shownPIN = pin;
            if (pin)
                eventLine(QStringLiteral("sync: pin ") + *pin + QStringLiteral(" «") +
                          service->pairingDevice().value_or(QString()) + QStringLiteral("» ") +
                          service->pairingAddress().value_or(QString()));
            else
                eventLine(QStringLiteral("sync: pin ritirato"));
        });
        QObject::connect(&s, &SyncService::linked, [](const QString& id) { eventLine(QStringLiteral("sync: collegato ") + id); });
        QObject::connect(&s, &SyncService::unlinked,
                         [](const QString& id) { eventLine(QStringLiteral("sync: scollegato ") + id); });
        QObject::connect(&s, &SyncService::changed, [this] {
            if (service->problem() != shownProblem) {
                shownProblem = service->problem();
                if (shownProblem) eventLine(QStringLiteral("sync: problema ") + *shownProblem);
            }
        });
    }

    // The principal's clock as another computer's would be: its own origin.
    struct OffsetClock final : MediaClock {
        OffsetClock(MediaClock& base, double offset) : base(base), offset(offset) {}
        double now() const override { return base.now() + offset; }
        MediaClock& base;
        double offset;
    };
    std::unique_ptr<OffsetClock> offsetClock;
    AppPaths& paths;
    std::unique_ptr<devicelink::SecretStore> secrets;
    devicelink::KeyRing backupKeys, principalKeys;
    std::unique_ptr<devicelink::Discovery> discovery;
    std::unique_ptr<SyncService> service;
    QHostAddress address = QHostAddress::LocalHost;
    std::optional<QString> shownPIN, shownProblem;
};

SyncPart* part(ScriptContext& ctx) {
    auto it = ctx.parts.find("sync");
    return it == ctx.parts.end() ? nullptr : static_cast<SyncPart*>(it->second.get());
}

Json reportJson(const std::optional<SyncReport>& r) {
    if (!r) return nullptr;
    Json missing = Json::array();
    for (const QString& m : r->missing) missing.push_back(m.toStdString());
    return {{"cues", r->cues}, {"missing", missing}, {"lagMs", r->lagMs}, {"outputsOn", r->outputsOn}};
}

Json assignedJson(const SyncService& s) {
    Json out = Json::array();
    for (const OutputConfig& o : s.assignedOutputs())
        out.push_back({{"id", json::uuidText(o.id).toStdString()},
                       {"name", o.name.toStdString()},
                       {"displayID", s.localDisplayID(o.id) ? Json(*s.localDisplayID(o.id)) : Json(nullptr)},
                       {"displayName", o.displayName ? Json(o.displayName->toStdString()) : Json(nullptr)},
                       {"windowed", o.windowed}});
    return out;
}

Json syncSection(ScriptContext& ctx) {
    auto* p = part(ctx);
    if (!p) return Json(Json::value_t::discarded);
    auto& s = *p->service;
    const double now = ctx.clock().now();
    Json rows = Json::array();
    for (const SyncBackup& b : s.backups()) {
        Json assigned = Json::array();
        for (const QUuid& id : b.assigned) assigned.push_back(json::uuidText(id).toStdString());
        rows.push_back({{"id", b.id.toStdString()},
                        {"name", b.name.toStdString()},
                        {"connected", b.connected},
                        {"responding", b.responding},
                        {"report", reportJson(b.report)},
                        {"isOutputs", b.isOutputs},
                        {"assigned", assigned},
                        {"isOperator", b.isOperator},
                        {"rights", b.rights.toJson()},
                        {"rightsSummary", b.rights.summary().toStdString()}});
    }
    Json links = Json::array();
    for (const auto& [id, l] : s.links())
        links.push_back({{"deviceID", id.toStdString()},
                         {"ready", l.ready},
                         {"needsShow", l.needsShow},
                         {"showsSent", l.showsSent},
                         {"secondsSinceSeen", now - l.lastSeen},
                         {"report", reportJson(l.report)}});
    Json remote = Json::array();
    for (const QUuid& id : ctx.controller->remoteOutputIDs()) remote.push_back(json::uuidText(id).toStdString());
    Json missing = Json::array();
    for (const QString& m : s.missing()) missing.push_back(m.toStdString());
    const QString store = p->secrets->description();
    Json keyStore = nullptr;
    if (store.startsWith(QLatin1String("file"))) keyStore = "file";
    else if (!store.isEmpty()) keyStore = "secretService";
    static const char* const kStatus[] = {"connecting", "pairing", "following", "silent", "tookOver", "failed", "searching"};
    return {
        {"role", roleText(s.role()).toStdString()},
        {"listening", s.listening()},
        {"port", s.listening() ? Json(s.port()) : Json(nullptr)},
        {"advertised", s.advertised()},
        {"problem", optionalText(s.problem())},
        {"needsLocalNetwork", s.needsLocalNetwork()},
        {"pairingDevice", optionalText(s.pairingDevice())},
        {"pairingPIN", optionalText(s.pairingPIN())},
        {"pairingOpen", s.pairingWindowOpen()},
        {"pending", s.pendingCount()},
        {"serviceName", s.serviceName().toStdString()},
        {"serverID", s.serverID().toStdString()},
        {"status", {{"state", kStatus[int(s.status().state)]}, {"name", s.status().name.toStdString()},
                    {"message", s.status().message.toStdString()}}},
        {"found", s.found().size()},
        {"missing", missing},
        {"hasShow", s.hasShow()},
        {"lagMs", s.lagMs()},
        {"roundTripMs", s.roundTripMs()},
        {"commandsRepeated", s.commandsRepeated()},
        {"lastCommand", optionalText(s.lastCommand())},
        {"operatorRightsHere", s.operatorRightsHere() ? s.operatorRightsHere()->toJson() : Json(nullptr)},
        {"assignedOutputs", assignedJson(s)},
        {"clockOffset", s.clockOffset()},
        {"clock", p->offsetClock ? p->offsetClock->now() : ctx.clock().now()},
        {"followsPrincipal", ctx.controller->followsPrincipal},
        {"outputVisible", ctx.controller->outputVisible()},
        {"autoTakeover", s.autoTakeover()},
        {"takeoverSeconds", s.takeoverSeconds()},
        {"mediaFolder", optionalText(s.mediaFolder())},
        {"revision", s.revision()},
        {"tick", s.tick()},
        {"remoteOutputIDs", remote},
        {"rows", rows},
        {"links", links},
        {"keyStore", keyStore},
    };
}

std::optional<QString> syncVerb(ScriptContext& ctx, const QString& args, QTextStream& out) {
    auto* p = part(ctx);
    if (!p) return QStringLiteral("«sync» vuole run --real --sync RUOLO --listen INDIRIZZO:PORTA");
    auto& s = *p->service;
    const QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString sub = words.value(0);
    if (words.size() == 2 && sub == u"role") {
        const SyncRole role = roleFromText(words[1]);
        if (roleText(role) != words[1]) return QStringLiteral("ruolo sconosciuto «") + words[1] + QStringLiteral("»");
        s.setRole(role);
        SyncPart::recordCommands(ctx);
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"pairing" && (words[1] == u"open" || words[1] == u"closed")) {
        s.setPairingWindowOpen(words[1] == u"open");
        return std::nullopt;
    }
    if (words.size() == 4 && sub == u"assign" && (words[3] == u"on" || words[3] == u"off")) {
        const QUuid output = QUuid::fromString(words[1]);
        if (output.isNull() || words[1].size() != 36) return QStringLiteral("«") + words[1] + QStringLiteral("» non è un'uscita");
        s.setAssigned(output, words[3] == u"on", words[2]);
        return std::nullopt;
    }
    if (words.size() >= 3 && sub == u"rights") {
        const QString json = args.mid(args.indexOf(words[1]) + words[1].size()).trimmed();
        const auto rights = OperatorRights::decode(json.toUtf8());
        if (!rights) return QStringLiteral("diritti non leggibili: servono \"show\", \"board\", \"master\" e \"layers\"");
        s.setRights(*rights, words[1]);
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"forget") {
        s.forgetBackup(words[1]);
        return std::nullopt;
    }
    bool handled = false;
    if (auto error = followerSyncVerb(ctx, s, words, out, handled); handled) return error;
    return QStringLiteral("«sync» vuole role RUOLO, pairing open|closed, assign USCITA DISPOSITIVO on|off, rights DISPOSITIVO JSON o forget DISPOSITIVO; su un computer che segue: connect, pin, disconnect, takeover, resume, unlist, list, media, display, recheck, autotakeover, takeover-seconds, wait");
}

const bool registered =
    registerScriptServices({nullptr,
                            [](ScriptContext& ctx) {
                                if (auto& o = syncRunOptions()) ctx.parts["sync"] = std::make_shared<SyncPart>(ctx, *o);
                            }}) &&
    registerScriptVerb("sync", syncVerb) && registerDumpSection("sync", syncSection);

}  // namespace

SyncService* syncServiceOf(ScriptContext& ctx) {
    auto* p = part(ctx);
    return p ? p->service.get() : nullptr;
}

}  // namespace probe
