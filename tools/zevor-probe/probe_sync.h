#pragma once
// The sync service of `run --real --sync ROLE --listen HOST:PORT [--name NAME] [--publish]`, or of a
// follower: `run --real --sync backup|outputs|operator [--follow NAME=HOST:PORT]... [--clock-offset S]`.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>
#include <tuple>
#include <vector>

namespace probe {

struct SyncRunOptions {
    QString role;  // the settings text, "principal"
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    std::optional<QString> name;  // the computer's name
    bool publish = false;         // advertise through Avahi instead of the fake
    // A follower's principals as the fake discovery lists them: name, address, port.
    std::vector<std::tuple<QString, QHostAddress, quint16>> follow;
    double clockOffset = 0;       // seconds added to the service's clock
};
// Set by `run` before the run starts: the run then has a sync service.
std::optional<SyncRunOptions>& syncRunOptions();
// Takes `--sync ROLE`, `--listen HOST:PORT` and `--name NAME` out of `args` into syncRunOptions();
// 0, or 2 after a usage message.
int takeSyncOptions(QStringList& args, bool real, bool publish);

// Takes `--follow` (repeatable) and `--clock-offset`; 0, or 2 after a usage message.
int takeFollowerOptions(QStringList& args, SyncRunOptions& o);
// The follower's words of the `sync` verb (verb_syncfollow.cpp); none: not one of them.
}  // namespace probe

namespace zevor::sync {
class SyncService;
}

class QTextStream;

namespace probe {
struct ScriptContext;
// Installs the follower's events, list and clock on a run's sync service.
void watchFollower(ScriptContext& ctx, zevor::sync::SyncService& service, const SyncRunOptions& options);
// One of the follower's words: its error, none on success; `handled` false when it is not one.
std::optional<QString> followerSyncVerb(ScriptContext& ctx, zevor::sync::SyncService& service, const QStringList& words,
                                        QTextStream& out, bool& handled);

// The run's sync service (`--sync`); none without it.
zevor::sync::SyncService* syncServiceOf(ScriptContext& ctx);

}  // namespace probe
