// The follower's side of `run --real --sync backup|outputs|operator`: `--follow NAME=HOST:PORT`
// (the principals the run lists as found), `--clock-offset S`, the status and sound events, and the
// follower's words of the `sync` verb.
#include "RealRun.h"
#include "Script.h"
#include "probe_sync.h"
#include "Verb.h"

#include "control/ShowController.h"
#include "sync/SyncService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThread>

using namespace zevor;
using namespace zevor::sync;

namespace probe {

namespace {

// One list for the whole process: the `--follow` options fill it, `sync list` and `sync unlist`
// edit it, `sync connect` reads it. An edit stays here until publish() hands it to the service.
std::vector<SyncFound>& listed() {
    static std::vector<SyncFound> list;
    return list;
}

// Cuts at the first '=' and the last ':', so an IPv6 literal keeps its own colons. An empty name
// or an empty host is refused before anything is converted, and so is a host name, because
// QHostAddress reads numeric addresses and looks nothing up.
std::optional<SyncFound> parseFollow(const QString& text) {
    const int eq = text.indexOf(QLatin1Char('='));
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (eq <= 0 || colon <= eq + 1) return std::nullopt;
    bool ok = false;
    const uint port = text.mid(colon + 1).toUInt(&ok);
    const QHostAddress address(text.mid(eq + 1, colon - eq - 1));
    if (!ok || port == 0 || port > 65535 || address.isNull()) return std::nullopt;
    return SyncFound{text.left(eq), address, quint16(port)};
}

void publish(SyncService& s) {
    auto list = listed();
    // Works on a copy, so listed() keeps its order of insertion. Equal names keep that order too,
    // because the sort is stable.
    std::stable_sort(list.begin(), list.end(), [](const SyncFound& a, const SyncFound& b) { return a.name < b.name; });
    s.foundChanged(std::move(list));
}

const char* caseText(SyncStatus::Case c) {
    // Indexed by the enumerator's number, so the words must follow the order of SyncStatus::Case
    // and a new case needs its word here. `sync wait` compares against these same words.
    static const char* const kStatus[] = {"connecting", "pairing", "following", "silent", "tookOver", "failed", "searching"};
    return kStatus[int(c)];
}

}  // namespace

int takeFollowerOptions(QStringList& args, SyncRunOptions& o) {
    // Each accepted pair is removed and the search starts again, so the option may be repeated.
    // When it is the last word, value() gives an empty string, which parseFollow refuses.
    for (int at = args.indexOf(QStringLiteral("--follow")); at >= 0; at = args.indexOf(QStringLiteral("--follow"))) {
        const auto f = parseFollow(args.value(at + 1));
        if (!f) {
            probe::err() << "--follow vuole NOME=INDIRIZZO:PORTA\n";
            return 2;
        }
        o.follow.emplace_back(f->name, f->address, f->port);
        args.remove(at, 2);
    }
    if (const auto at = args.indexOf(QStringLiteral("--clock-offset")); at >= 0) {
        bool ok = false;
        const double s = args.value(at + 1).toDouble(&ok);
        if (!ok || !std::isfinite(s)) {
            probe::err() << "--clock-offset vuole i secondi\n";
            return 2;
        }
        o.clockOffset = s;
        args.remove(at, 2);
    }
    return 0;
}

void watchFollower(ScriptContext& ctx, SyncService& service, const SyncRunOptions& options) {
    // The list is static, so what an earlier call left has to go first.
    listed().clear();
    for (const auto& [name, address, port] : options.follow) listed().push_back(SyncFound{name, address, port});
    // The connection has no receiver object and ends with the service. A failed state prints its
    // message, the others print the name.
    QObject::connect(&service, &SyncService::statusChanged, [&service] {
        const SyncStatus& st = service.status();
        eventLine(QStringLiteral("sync: stato ") + QLatin1String(caseText(st.state)) + QStringLiteral(" «") +
                  (st.state == SyncStatus::Case::failed ? st.message : st.name) + QStringLiteral("»"));
    });
    QObject::connect(&service, &SyncService::soundPlayed, [](SystemSound sound) {
        eventLine(sound == SystemSound::alarm ? QStringLiteral("sync: suono allarme") : QStringLiteral("sync: suono subentro"));
    });
    // After the service has started to follow.
    ctx.scheduler().post([&service] { publish(service); });
}

std::optional<QString> followerSyncVerb(ScriptContext&, SyncService& s, const QStringList& words, QTextStream& out,
                                        bool& handled) {
    // Set first and withdrawn only at the end, so a refused argument still counts as handled. A
    // known word with the wrong number of arguments falls through to the end and is left to the
    // caller. The returned text is an error, nullopt is success.
    handled = true;
    const QString sub = words.value(0);
    // Joined again with blanks so that names may contain them: `connect Sala Grande` looks for
    // "Sala Grande".
    const QString rest = words.mid(1).join(QLatin1Char(' '));
    // The run's list, also before its first publication reached the service.
    auto entry = [&](const QString& name) -> std::optional<SyncFound> {
        for (const SyncFound& f : listed())
            if (f.name == name) return f;
        for (const SyncFound& f : s.found())
            if (f.name == name) return f;
        return std::nullopt;
    };
    if (sub == u"connect" && words.size() >= 2) {
        const auto f = entry(rest);
        if (!f) return QStringLiteral("nessun principale trovato di nome «") + rest + QStringLiteral("»");
        s.connect(*f);
        return std::nullopt;
    }
    // The comma operator drops the call's own result and returns nullopt, meaning success.
    if (sub == u"pin" && words.size() >= 2) return s.submitPIN(rest), std::nullopt;
    if (sub == u"disconnect" && words.size() == 1) return s.disconnect(), std::nullopt;
    if (sub == u"takeover" && words.size() == 1) return s.takeOver(false), std::nullopt;
    if (sub == u"resume" && words.size() == 1) return s.resumeFollowing(), std::nullopt;
    if (sub == u"recheck" && words.size() == 1) return s.recheckMedia(), std::nullopt;
    if (sub == u"unlist" && words.size() >= 2) {
        std::erase_if(listed(), [&](const SyncFound& f) { return f.name == rest; });
        publish(s);
        return std::nullopt;
    }
    if (sub == u"list" && words.size() >= 2) {
        const auto f = parseFollow(rest);
        if (!f) return QStringLiteral("«sync list» vuole NOME=INDIRIZZO:PORTA");
        // Drops every entry of that name before adding the new one, so listing a known name again
        // changes its address and port.
        std::erase_if(listed(), [&](const SyncFound& g) { return g.name == f->name; });
        listed().push_back(*f);
        publish(s);
        return std::nullopt;
    }
    if (sub == u"media" && words.size() >= 2) {
        s.setMediaFolder(rest == u"none" ? std::nullopt : std::optional<QString>(rest));
        return std::nullopt;
    }
    if (sub == u"display" && words.size() == 3) {
        const QUuid output = QUuid::fromString(words[1]);
        // A UUID without braces has 32 digits and 4 hyphens, 36 characters. The length test
        // refuses the braced form, which fromString would accept.
        if (output.isNull() || words[1].size() != 36) return QStringLiteral("«") + words[1] + QStringLiteral("» non è un'uscita");
        if (words[2] == u"none") {
            s.setLocalDisplay(std::nullopt, output);
            return std::nullopt;
        }
        bool ok = false;
        const uint id = words[2].toUInt(&ok);
        if (!ok) return QStringLiteral("«") + words[2] + QStringLiteral("» non è un display");
        s.setLocalDisplay(uint32_t(id), output);
        return std::nullopt;
    }
    if (sub == u"autotakeover" && words.size() == 2 && (words[1] == u"on" || words[1] == u"off")) {
        s.setAutoTakeover(words[1] == u"on");
        return std::nullopt;
    }
    if (sub == u"takeover-seconds" && words.size() == 2) {
        bool ok = false;
        const double v = words[1].toDouble(&ok);
        if (!ok || !std::isfinite(v)) return QStringLiteral("«") + words[1] + QStringLiteral("» non sono secondi");
        s.setTakeoverSeconds(v);
        return std::nullopt;
    }
    if (sub == u"wait" && words.size() == 3) {
        bool ok = false;
        const double seconds = words[2].toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0) return QStringLiteral("«") + words[2] + QStringLiteral("» non sono secondi");
        QElapsedTimer t;
        t.start();
        // The state is compared before the clock, so a wait of 0 seconds succeeds when the state
        // is already there. Events must run inside the loop, or nothing delivered through them
        // could change the status.
        while (QLatin1String(caseText(s.status().state)) != words[1]) {
            // 1.5 seconds become 1500 ms. Running out of time prints "scaduto" and is not an error
            // of the verb.
            if (t.elapsed() > qint64(seconds * 1000)) {
                out << "scaduto\n";
                out.flush();
                return std::nullopt;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        out << "ok\n";
        out.flush();
        return std::nullopt;
    }
    handled = false;
    return std::nullopt;
}

}  // namespace probe
