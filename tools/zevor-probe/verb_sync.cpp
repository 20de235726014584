// zevor-probe rights …: what operator rights allow; sync-client …: a scripted follower of a
// principal over TLS (or plain TCP with --plain), one JSON line per frame received.
#include "Verb.h"

#include "devicelink/Messages.h"
#include "devicelink/Pairing.h"
#include "model/ShowFile.h"
#include "sync/OperatorRights.h"
#include "sync/SyncConnection.h"
#include "sync/SyncProtocol.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <optional>

namespace {

using namespace zevor;
using namespace zevor::sync;

// «-» reads standard input. The failure is already reported here, so callers only have to return
// their exit code.
std::optional<QByteArray> readAllOf(const QString& name) {
    QFile f;
    const bool ok = name == QLatin1String("-") ? f.open(stdin, QIODevice::ReadOnly)
                                                : (f.setFileName(name), f.open(QIODevice::ReadOnly));
    if (!ok) {
        probe::err() << "non riesco a leggere " << name << ": " << f.errorString() << "\n";
        return std::nullopt;
    }
    return f.readAll();
}

// Exit codes: 2 for wrong usage, 1 for a file or a command line that cannot be read, 0 otherwise.
// A refused command is an answer, not a failure, and leaves the code at 0.
int rights(const QStringList& given) {
    QStringList args = given;
    const char* usage = "uso: zevor-probe rights RIGHTS.json [--show SHOW] [COMMANDS|-]\n";
    std::vector<Cue> cues;
    // `--show` and its value may stand anywhere; they are taken out so that what remains is just
    // RIGHTS and, if given, COMMANDS. Without them `cues` stays empty, and allows() judges with no
    // cues.
    if (const auto at = args.indexOf(QStringLiteral("--show")); at >= 0) {
        if (at + 1 >= args.size()) {
            probe::err() << usage;
            return 2;
        }
        try {
            cues = ShowFile::read(args[at + 1]).cues;
        } catch (const DecodeError& e) {
            probe::err() << "show non leggibile: " << e.description() << "\n";
            return 1;
        }
        args.remove(at, 2);
    }
    if (args.isEmpty() || args.size() > 2) {
        probe::err() << usage;
        return 2;
    }
    const auto text = readAllOf(args[0]);
    if (!text) return 1;
    const auto r = OperatorRights::decode(*text);
    if (!r) {
        probe::err() << "diritti non leggibili: servono \"show\", \"board\", \"master\" e \"layers\"\n";
        return 1;
    }
    probe::out() << "riepilogo: " << r->summary() << "\n";
    if (args.size() == 1) {
        // With no commands to judge, each action is tried bare, with none of its other fields set.
        // The cast relies on the action values running from 0 without gaps.
        for (size_t i = 0; i < kShowCommandActionCount; ++i) {
            const ShowCommand c{ShowCommand::Action(i)};
            probe::out() << rawValue(c.action) << ": " << (r->allows(c, cues) ? "permesso" : "rifiutato") << "\n";
        }
        return 0;
    }
    const auto commands = readAllOf(args[1]);
    if (!commands) return 1;
    int rc = 0;
    int line = 0;
    for (const QByteArray& raw : commands->split('\n')) {
        // Counted before blank lines are skipped, so the number in an error is the one an editor
        // shows for the file.
        ++line;
        if (raw.trimmed().isEmpty()) continue;
        try {
            const Json j = json::parse(raw.toStdString());
            // Has to come before fromJson: an unknown action gets the answer «rifiutato» here and
            // does not reach the catch below, which would call the line unreadable and set the
            // exit code to 1.
            if (j.is_object() && j.contains("action") && j["action"].is_string() &&
                !showCommandAction(j["action"].get<std::string>())) {
                // An action this computer does not know is refused, never guessed.
                probe::out() << QString::fromStdString(j["action"].get<std::string>()) << ": rifiutato\n";
                continue;
            }
            const ShowCommand c = ShowCommand::fromJson(j);
            probe::out() << rawValue(c.action) << ": " << (r->allows(c, cues) ? "permesso" : "rifiutato") << "\n";
        } catch (const DecodeError& e) {
            probe::err() << "riga " << line << ": comando non leggibile: " << e.description() << "\n";
            // One bad line does not stop the others; it is only remembered for the exit code.
            rc = 1;
        }
    }
    return rc;
}
ZEVOR_PROBE_VERB("rights", "RIGHTS.json [--show SHOW] [COMMANDS|-]", rights);

// ---- sync-client ---------------------------------------------------------------------------

Json summarizedShow(const SyncShow& s) {
    // The show's file is cut down to its name and number of cues, so the frame fits a readable
    // line. A missing or wrongly typed name becomes "" and missing cues 0, while the optional
    // fields appear only if the frame carried them.
    Json j = Json::object();
    j["kind"] = "show";
    j["name"] = s.file.contains("name") && s.file["name"].is_string() ? s.file["name"] : Json("");
    j["cues"] = s.file.contains("cues") && s.file["cues"].is_array() ? s.file["cues"].size() : 0;
    if (s.standby) j["standby"] = json::encode(*s.standby);
    if (s.outputs) j["outputs"] = json::encode(*s.outputs);
    if (s.outputsOn) j["outputsOn"] = *s.outputsOn;
    if (s.rights) j["rights"] = s.rights->toJson();
    return j;
}

const char* kindName(SyncKind k) {
    // Without a default the compiler can warn when a new SyncKind has no name here; the "?" is for
    // a value outside the enum.
    switch (k) {
    case SyncKind::hello: return "hello";
    case SyncKind::auth: return "auth";
    case SyncKind::pair: return "pair";
    case SyncKind::ping: return "ping";
    case SyncKind::report: return "report";
    case SyncKind::operatorCommand: return "operatorCommand";
    case SyncKind::welcome: return "welcome";
    case SyncKind::paired: return "paired";
    case SyncKind::authResult: return "authResult";
    case SyncKind::show: return "show";
    case SyncKind::command: return "command";
    case SyncKind::pong: return "pong";
    case SyncKind::denied: return "denied";
    }
    return "?";
}

void printLine(const Json& j) {
    probe::out() << QString::fromStdString(json::dumpCompact(j)) << "\n";
    // Flushed line by line, so a script reading through a pipe sees each frame as it arrives and
    // not at exit.
    probe::out().flush();
}

// `stay` is in seconds and counts from authentication, not from the connection.
struct ClientOptions {
    QHostAddress host;
    quint16 port = 0;
    QString id, keysFile, name = QStringLiteral("computer"), role = QStringLiteral("backup");
    bool hello = true, plain = false;
    std::optional<QString> pin, pinFrom, report, command;
    int pings = 0;
    double stay = 0;
};

// A missing or unreadable file gives an empty map, which simply leads to pairing. Entries that are
// not strings are dropped, and a later writeKeys saves only what was kept here.
std::map<QString, QString> readKeys(const QString& path) {
    std::map<QString, QString> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    try {
        const Json j = json::parse(f.readAll().toStdString());
        // The is_object test sits in the loop condition because key() is valid only for objects:
        // an array would otherwise fail at its first element.
        for (auto it = j.begin(); it != j.end() && j.is_object(); ++it)
            if (it.value().is_string()) out[QString::fromStdString(it.key())] = QString::fromStdString(it.value().get<std::string>());
    } catch (const DecodeError&) {
    }
    return out;
}

bool writeKeys(const QString& path, const std::map<QString, QString>& keys) {
    Json j = Json::object();
    for (const auto& [id, key] : keys) j[id.toStdString()] = key.toStdString();
    // QSaveFile writes to a temporary file and replaces the old one at commit, so a failed write
    // keeps the earlier keys. The permissions are narrowed to the owner before any key is written,
    // and commit also reports an error of the write itself.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(QByteArray::fromStdString(json::dumpCompact(j)));
    return f.commit();
}

// The last PIN written to `path` after its first `from` bytes (what was there before this client
// started belongs to another one).
std::optional<QString> lastPinIn(const QString& path, qint64 from) {
    QFile f(path);
    // The min covers a file that has become shorter since the start: reading then begins at its
    // end and finds nothing.
    if (!f.open(QIODevice::ReadOnly) || !f.seek(std::min(from, f.size()))) return std::nullopt;
    // Exactly four digits after a separate word «pin»: «pin 0412» gives 0412 with its zero, «pin
    // 12345» gives nothing, because no word boundary follows the fourth digit.
    static const QRegularExpression pin(QStringLiteral("(?:^|\\s)pin (\\d{4})\\b"));
    std::optional<QString> last;
    for (auto it = pin.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();) last = it.next().captured(1);
    return last;
}

// The callbacks below do the work while exec() runs: a welcome is answered with a stored key or a
// request to pair, a refusal with a PIN, a pairing with the new key, and a good authResult starts
// the report, command and pings. They capture this function's locals by reference, which holds
// because exec() returns before those go.
int syncClient(const QStringList& given) {
    QStringList args = given;
    const char* usage =
        "uso: zevor-probe sync-client HOST:PORT --id DEVICE --keys FILE [--name N] [--role R] [--no-hello] "
        "[--pin PIN] [--pin-from FILE] [--pings N] [--report JSON] [--command JSON] [--stay S] [--plain]\n";
    ClientOptions o;
    if (args.isEmpty()) {
        probe::err() << usage;
        return 2;
    }
    const QString target = args.takeFirst();
    // The last colon separates the port, so an IPv6 address keeps its own: «::1:7000» is host ::1,
    // port 7000. The host must be a numeric address, since QHostAddress does not resolve names,
    // and a port above 65535 fails toUShort.
    const int colon = target.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    o.host = QHostAddress(target.left(colon));
    o.port = quint16(target.mid(colon + 1).toUShort(&portOk));
    if (colon <= 0 || !portOk || o.host.isNull()) {
        probe::err() << usage;
        return 2;
    }
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        // Moves `i` past the value, so it is not read as an option in its turn. If nothing
        // follows, the test that called it fails and the chain falls through to the usage error.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        std::optional<QString> v;
        if (a == QLatin1String("--no-hello")) o.hello = false;
        else if (a == QLatin1String("--plain")) o.plain = true;
        else if (a == QLatin1String("--id") && (v = value())) o.id = *v;
        else if (a == QLatin1String("--keys") && (v = value())) o.keysFile = *v;
        else if (a == QLatin1String("--name") && (v = value())) o.name = *v;
        else if (a == QLatin1String("--role") && (v = value())) o.role = *v;
        else if (a == QLatin1String("--pin") && (v = value())) o.pin = *v;
        else if (a == QLatin1String("--pin-from") && (v = value())) o.pinFrom = *v;
        else if (a == QLatin1String("--pings") && (v = value())) o.pings = v->toInt();
        else if (a == QLatin1String("--report") && (v = value())) o.report = *v;
        else if (a == QLatin1String("--command") && (v = value())) o.command = *v;
        else if (a == QLatin1String("--stay") && (v = value())) o.stay = v->toDouble();
        else {
            probe::err() << usage;
            return 2;
        }
    }
    if (o.id.isEmpty() || o.keysFile.isEmpty()) {
        probe::err() << usage;
        return 2;
    }

    SyncDialer dialer(SyncDialer::Options{!o.plain});
    auto keys = readKeys(o.keysFile);
    std::optional<devicelink::ScanWelcome> welcome;
    std::optional<QByteArray> key;
    // One nonce for the whole run, 32 characters of Base64 from 24 bytes. It goes out with each
    // auth, and the principal's proof is checked against it.
    const QString myNonce = QString::fromLatin1(devicelink::ScanPairing::randomData(24).value_or("0").toBase64());
    bool authenticated = false;
    bool pinSent = false;
    bool pairedNow = false;
    // Failure until finish() says otherwise.
    int rc = 1;
    QTimer pinPoll, pingTimer;
    auto finish = [&](int code) {
        rc = code;
        QCoreApplication::exit(code);
    };
    // Ties a proof to this connection when the dialer has a binding: both sides then sign
    // «nonce:binding», and a proof made over another binding does not match. Without one the nonce
    // stands alone.
    auto bound = [&](const QString& nonce) {
        const auto b = dialer.binding();
        return b ? nonce + QLatin1Char(':') + *b : nonce;
    };
    // Needs `key` and `welcome` set; both callers make sure of it first.
    auto sendAuth = [&] {
        const QString proof = devicelink::ScanPairing::proof(*key, syncClientLabel(), bound(welcome->nonce.value_or(QString())));
        dialer.send(SyncKind::auth, devicelink::ScanAuth{o.id, proof, myNonce}.encoded());
    };
    auto typePin = [&](const QString& pin) {
        pinSent = true;
        dialer.send(SyncKind::pair, devicelink::ScanPair{o.id, pin}.encoded());
    };
    dialer.onReady = [&] {
        if (o.hello) dialer.send(SyncKind::hello, SyncHello{o.name, 1, o.role}.encoded());
    };
    dialer.onClosed = [&](const QString& reason) {
        printLine(Json::object({{"kind", "closed"}, {"reason", reason.toStdString()}}));
        // A principal that closes after authentication ends the run well, even before `--stay` is
        // over; closing earlier is a failure.
        finish(authenticated ? 0 : 1);
    };
    dialer.onFrame = [&](SyncKind kind, const QByteArray& payload) {
        Json line = Json::object();
        if (kind == SyncKind::show) {
            if (auto s = SyncShow::decode(payload)) printLine(summarizedShow(*s));
            else printLine(Json::object({{"kind", "show"}, {"unreadable", true}}));
        } else {
            try {
                line = payload.isEmpty() ? Json::object() : json::parse(payload.toStdString());
                // A payload that is not an object is wrapped, because `kind` is added below and
                // needs an object to go into. It is added last, so it replaces any `kind` in the
                // payload.
                if (!line.is_object()) line = Json::object({{"value", line}});
            } catch (const DecodeError&) {
                line = Json::object({{"unreadable", true}});
            }
            // The pairing key is a secret: never printed.
            if (kind == SyncKind::paired && line.contains("key")) line.erase("key");
            line["kind"] = kindName(kind);
            printLine(line);
        }
        switch (kind) {
        case SyncKind::welcome: {
            welcome = devicelink::ScanWelcome::decode(payload);
            if (!welcome || !welcome->id || !welcome->nonce) {
                finish(1);
                return;
            }
            // Keys are filed under the principal's id, so one file serves several principals. A
            // stored key that is not strict Base64 counts as missing and leads to pairing.
            if (auto k = keys.find(*welcome->id); k != keys.end()) {
                key = devicelink::decodeBase64Strict(k->second);
                if (key) {
                    sendAuth();
                    return;
                }
            }
            typePin(QString());
            // typePin has just set this, but the blank PIN is not the one the user gave. Left
            // true, the refusal that follows would end the run before `--pin` was tried.
            pinSent = false;
            return;
        }
        case SyncKind::authResult: {
            const auto r = devicelink::ScanAuthResult::decode(payload);
            if (!r) return;
            if (r->ok) {
                // The principal has to prove that it holds the key too: its «ok» alone is not
                // believed. Its label differs from the client's and the nonce is ours, so sending
                // our own proof back would not pass.
                if (!key || r->proof != devicelink::ScanPairing::proof(*key, syncServerLabel(), bound(myNonce))) {
                    printLine(Json::object({{"kind", "error"}, {"message", "prova del principale sbagliata"}}));
                    finish(1);
                    return;
                }
                authenticated = true;
                printLine(Json::object({{"kind", "authenticated"}}));
                if (o.report)
                    if (auto rep = SyncReport::decode(o.report->toUtf8())) dialer.send(SyncKind::report, rep->encoded());
                if (o.command)
                    if (auto c = SyncCommandFrame::decode(o.command->toUtf8())) dialer.send(SyncKind::operatorCommand, c->encoded());
                // Shared, because the timer goes on counting after this block has ended.
                auto sent = std::make_shared<int>(0);
                if (o.pings > 0) {
                    QObject::connect(&pingTimer, &QTimer::timeout, [&, sent] {
                        if (*sent >= o.pings) return;
                        ++*sent;
                        dialer.send(SyncKind::ping, SyncPing{double(*sent)}.encoded());
                    });
                    // The first ping, numbered 0, leaves at once and the others follow every half
                    // second: `--pings 3` sends 0, 1, 2 and 3, the last after 1.5 seconds. They go
                    // only while the run lasts, so `--stay` has to be longer than that.
                    pingTimer.start(500);
                    dialer.send(SyncKind::ping, SyncPing{0}.encoded());
                }
                // With no `--stay` the delay is 0 and the run ends at the next turn of the event
                // loop; 2.5 gives 2500 ms, and a negative value counts as 0.
                QTimer::singleShot(int(std::max(0.0, o.stay) * 1000), [&] { finish(0); });
                return;
            }
            // Refused with a key just paired, or after the one PIN given: nothing more to try.
            if (pairedNow || (pinSent && !o.pinFrom)) {
                finish(1);
                return;
            }
            // With both options `--pin` goes first, and the file is polled only after that PIN is
            // refused. Once polling has started, further refusals just wait for a new PIN in the
            // file.
            if (o.pin && !pinSent) typePin(*o.pin);
            else if (o.pinFrom && !pinPoll.isActive()) pinPoll.start(100);
            else if (!o.pin && !o.pinFrom) finish(1);
            return;
        }
        case SyncKind::paired: {
            const auto p = devicelink::ScanPaired::decode(payload);
            if (!p || !welcome) return;
            key = devicelink::decodeBase64Strict(p->key);
            if (!key) return;
            keys[*welcome->id] = p->key;
            // From here on a refusal is final: the key is fresh, so another PIN would not help. If
            // the file cannot be written the run still goes on with the key in memory.
            pairedNow = true;
            if (!writeKeys(o.keysFile, keys)) probe::err() << "non riesco a scrivere " << o.keysFile << "\n";
            pinPoll.stop();
            sendAuth();
            return;
        }
        default:
            return;
        }
    };
    std::optional<QString> lastTyped;
    // Measured before connecting, so a PIN written because of this client lies after the mark. A
    // file that does not exist yet has size 0 and is later read whole.
    const qint64 pinFileStart = o.pinFrom ? QFileInfo(*o.pinFrom).size() : 0;
    QObject::connect(&pinPoll, &QTimer::timeout, [&] {
        const auto pin = lastPinIn(*o.pinFrom, pinFileStart);
        // The timer finds the same last PIN at every tick; comparing it with the one already typed
        // sends each new PIN once.
        if (!pin || pin == lastTyped) return;
        lastTyped = pin;
        typePin(*pin);
    });
    dialer.connectTo(o.host, o.port);
    QCoreApplication::exec();
    // exec()'s own result is not used, since finish() has stored the same code in `rc`.
    return rc;
}
ZEVOR_PROBE_VERB("sync-client",
                 "HOST:PORT --id DEVICE --keys FILE [--name N] [--role R] [--no-hello] [--pin PIN] [--pin-from FILE] "
                 "[--pings N] [--report JSON] [--command JSON] [--stay S] [--plain]",
                 syncClient);

}  // namespace
