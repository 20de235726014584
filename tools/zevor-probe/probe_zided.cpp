// `run --real --zided PORT [--publish]`: the real control-room server on 127.0.0.1:PORT, its
// events as lines, the script verb `zided` and the dump section `zided`. Keys never appear.
#include "RealRun.h"
#include "Script.h"
#include "probe_zided.h"

#include "devicelink/Discovery.h"
#include "devicelink/SecretStore.h"
#include "control/ShowController.h"
#include "model/Json.h"
#include "platform/WorkRunner.h"
#include "scan/ScanServer.h"
#include "zided/ZidedServer.h"

using namespace zevor;

namespace probe {

// The one slot for the whole process, returned by reference so that `run` can fill it before the
// start. The service hook at the end of the file reads it: while it is empty no ZidedPart is made,
// and the verb, the dump section and zidedServerOf all take their "no server" branch.
std::optional<ZidedRunOptions>& zidedRunOptions() {
    static std::optional<ZidedRunOptions> options;
    return options;
}

namespace {

// Owns what the server is given by plain pointer. Members are destroyed in reverse order, so the
// server goes before the discovery and the key ring it points to; keep it declared after them.
struct ZidedPart {
    // The members are initialized in declaration order: paths, then secrets opened from them, then
    // keys built on secrets. Reordering the fields would let one read another that is not yet set.
    ZidedPart(ScriptContext& ctx, const ZidedRunOptions& options)
        : paths(runPaths(ctx)),
          // Lives to the end of the process, as in the application: the secrets pool may still use it.
          secrets(devicelink::openSecretStore(paths, nullptr).release()),
          keys(*secrets, workPools::secrets(), zided::ZidedServer::kKeyService) {
        // Must exist before the server, which receives the raw pointer through Services and keeps
        // no ownership of it here.
        if (options.publish) discovery = std::make_unique<devicelink::DnsSdDiscovery>();
        else discovery = std::make_unique<devicelink::FakeDiscovery>();
        zided::ZidedServer::Options o;
        o.serviceName = scan::systemScanServiceName();
        o.address = QHostAddress::LocalHost;
        o.port = options.port;
        server = std::make_unique<zided::ZidedServer>(
            o, zided::ZidedServer::Services{&ctx.settings, &ctx.scheduler(), &keys, discovery.get(), ctx.controller.get()});
        // Connected before the keys are loaded and the server starts, so that signals raised by
        // those two calls are already printed.
        watch();
        keys.load(nullptr);  // picks the key store, so `dump` can say which
        server->start();
    }

    void watch() {
        auto& s = *server;
        // `changed` does not say what changed, so the handler compares the server's state with
        // what it last printed and writes a line only for a difference.
        QObject::connect(&s, &zided::ZidedServer::changed, [this] {
            // Only the step from not listening to listening prints. A stop just updates the flag,
            // so that a later start is announced again.
            if (server->listening() != wasListening) {
                wasListening = server->listening();
                // The port is read back from the server and not from the options: with port 0 the
                // system chooses, and this line tells which number it took.
                if (wasListening) eventLine(QStringLiteral("zided: in ascolto 127.0.0.1:%1").arg(server->port()));
            }
            const auto pin = server->pairingPIN();
            const auto device = server->pairingDevice();
            const auto address = server->pairingAddress();
            // Nothing new to print if the PIN is the same and, while there is one, its device and
            // address are too. The same PIN with another address prints again; without a PIN the
            // device and address are ignored.
            if (pin == shownPIN && (!pin || (device == shownDevice && address == shownAddress))) return;
            if (pin)
                eventLine(QStringLiteral("zided: pin ") + *pin + QStringLiteral(" «") + device.value_or(QString()) +
                          QStringLiteral("» ") + address.value_or(QString()));
            else
                eventLine(QStringLiteral("zided: pin ritirato"));
            // The three are stored together, as they stood in the last printed line, because the
            // test above compares them as one.
            shownPIN = pin;
            shownDevice = device;
            shownAddress = address;
        });
        QObject::connect(&s, &zided::ZidedServer::paired,
                         [](const QString& id) { eventLine(QStringLiteral("zided: abbinato ") + id); });
        QObject::connect(&s, &zided::ZidedServer::linked,
                         [](const QString& id) { eventLine(QStringLiteral("zided: collegato ") + id); });
        QObject::connect(&s, &zided::ZidedServer::unlinked,
                         [](const QString& id) { eventLine(QStringLiteral("zided: scollegato ") + id); });
        QObject::connect(&s, &zided::ZidedServer::connectionClosed, [](const QString& address, const QString& why) {
            eventLine(QStringLiteral("zided: chiusa ") + address + QStringLiteral(" (") + why + QStringLiteral(")"));
        });
    }

    AppPaths& paths;
    devicelink::SecretStore* secrets;
    devicelink::KeyRing keys;
    std::unique_ptr<devicelink::Discovery> discovery;
    std::unique_ptr<zided::ZidedServer> server;
    bool wasListening = false;
    std::optional<QString> shownPIN, shownDevice, shownAddress;
};

// The map does not know the type of its values, so the cast relies on the key: "zided" is filled
// at the end of this file, with a ZidedPart.
ZidedPart* part(ScriptContext& ctx) {
    auto it = ctx.parts.find("zided");
    return it == ctx.parts.end() ? nullptr : static_cast<ZidedPart*>(it->second.get());
}

}  // namespace

// The pane's code uses the null result to leave out its dump section and to let `grab zided` fall
// back to an idle server.
zided::ZidedServer* zidedServerOf(ScriptContext& ctx) {
    auto* p = part(ctx);
    return p ? p->server.get() : nullptr;
}

namespace {

// An absent text becomes JSON null instead of a missing key, so the dump has the same keys in
// every state.
Json optionalText(const std::optional<QString>& t) { return t ? Json(t->toStdString()) : Json(nullptr); }

Json zidedSection(ScriptContext& ctx) {
    auto* p = part(ctx);
    // A discarded value, unlike null, stands for "no such section in this run"; null would read as
    // a section that exists but is empty.
    if (!p) return Json(Json::value_t::discarded);
    auto& s = *p->server;
    // Started explicitly as an object, and the lists below as arrays: a default Json is null, so
    // without any devices the dump would show null instead of {} or [].
    Json names = Json::object();
    for (const auto& [id, name] : s.deviceNames()) names[id.toStdString()] = name.toStdString();
    Json links = Json::array();
    for (const QString& id : s.linkIDs()) links.push_back(id.toStdString());
    Json devices = Json::array();
    for (const auto& d : s.devices())
        devices.push_back({{"id", d.id.toStdString()},
                           {"name", d.name.toStdString()},
                           {"connected", d.connected},
                           {"role", d.role.toJson()}});
    Json roles = Json::object();
    for (const auto& [id, role] : s.roles()) roles[id.toStdString()] = role.toJson();
    Json lastSent = Json::object();
    // A link to which nothing was sent still gets its key, with null, so it can be told from an ID
    // that has no link at all.
    for (const auto& [id, link] : s.links())
        lastSent[id.toStdString()] = link.lastSent ? link.lastSent->toJson() : Json(nullptr);
    const QString store = p->secrets->description();
    Json keyStore = nullptr;
    // Only the kind of store is dumped, taken from the start of its description: text beginning
    // with "file" gives "file", any other text "secretService", and an empty one leaves null.
    if (store.startsWith(QLatin1String("file"))) keyStore = "file";
    else if (!store.isEmpty()) keyStore = "secretService";
    // The JSON library makes an object of this list because each element is a pair that begins
    // with a string. One element of another shape would turn the whole result into an array.
    return {
        {"enabled", s.enabled()},
        {"listening", s.listening()},
        {"serviceName", s.serviceName().toStdString()},
        {"problem", optionalText(s.problem())},
        {"needsLocalNetwork", s.needsLocalNetwork()},
        {"pairingOpen", s.pairingWindowOpen()},
        {"pairingSuspended", s.pairingSuspended()},
        {"pairingPIN", optionalText(s.pairingPIN())},
        {"pairingDevice", optionalText(s.pairingDevice())},
        {"deviceNames", names},
        {"pending", s.pendingCount()},
        {"links", links},
        {"keyStore", keyStore},
        {"devices", devices},
        {"roles", roles},
        {"lastSent", lastSent},
    };
}

// Returns nothing on success and the error text otherwise. Each form checks its exact number of
// words, so `on now` is not taken as `on` but falls through to the usage text.
std::optional<QString> zidedVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    auto* p = part(ctx);
    if (!p) return QStringLiteral("«zided» vuole run --real --zided PORTA");
    auto& s = *p->server;
    const QStringList words = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // value(0) yields an empty string for an empty list, so a bare `zided` reaches the usage text
    // instead of indexing out of range.
    const QString sub = words.value(0);
    // The pane gets the raw text and not the split words: a role entry may hold spaces, which the
    // split would lose.
    if (sub == u"pane") return zidedPaneVerb(ctx, s, args.section(QLatin1Char(' '), 1).trimmed());
    if (words.size() == 1 && (sub == u"on" || sub == u"off")) {
        s.setEnabled(sub == u"on");
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"pairing" && (words[1] == u"open" || words[1] == u"closed")) {
        s.setPairingWindowOpen(words[1] == u"open");
        return std::nullopt;
    }
    if (words.size() == 2 && sub == u"forget") {
        s.forget(words[1]);
        return std::nullopt;
    }
    if (sub == u"role" && words.size() >= 3) {
        const QString& id = words[1];
        const QString& kind = words[2];
        if (words.size() == 3 && kind == u"waiting") {
            s.setRole(id, zided::ZidedRole::waiting());
            return std::nullopt;
        }
        if (words.size() == 3 && kind == u"show") {
            s.setRole(id, zided::ZidedRole::show());
            return std::nullopt;
        }
        if (words.size() == 4 && kind == u"board") {
            // By the cue's number; a cue that is not a board still takes the role (the tablet then
            // reports it missing).
            for (const auto& cue : ctx.controller->cues())
                if (cue.number == words[3]) {
                    // The role stores the cue's id, not the number typed. The search stops at the
                    // first match, so if two cues share a number the earlier one in the list is
                    // taken.
                    s.setRole(id, zided::ZidedRole::board(cue.id));
                    return std::nullopt;
                }
            return QStringLiteral("nessun cue numero «") + words[3] + QStringLiteral("»");
        }
        return QStringLiteral("«zided role» vuole ID waiting|show|board NUMERO");
    }
    return QStringLiteral("«zided» vuole on, off, pairing open|closed, forget ID o role ID waiting|show|board NUMERO");
}

// Runs during static initialization, and && stops at the first registration that returns false.
// The first hook is null because this part adds nothing to the controller's services; the second
// builds the part, whose constructor reads ctx.controller.
const bool registered =
    registerScriptServices({nullptr,
                            [](ScriptContext& ctx) {
                                if (auto& o = zidedRunOptions()) ctx.parts["zided"] = std::make_shared<ZidedPart>(ctx, *o);
                            }}) &&
    registerScriptVerb("zided", zidedVerb) && registerDumpSection("zided", zidedSection);

}  // namespace
}  // namespace probe
