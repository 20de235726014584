#pragma once
// The sync service of `run --real --sync ROLE --listen HOST:PORT [--name NAME] [--publish]`.
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace probe {

struct SyncRunOptions {
    QString role;  // the settings text, "principal"
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    std::optional<QString> name;  // the computer's name
    bool publish = false;         // advertise through Avahi instead of the fake
};
// Set by `run` before the run starts: the run then has a sync service.
std::optional<SyncRunOptions>& syncRunOptions();
// Takes `--sync ROLE`, `--listen HOST:PORT` and `--name NAME` out of `args` into syncRunOptions();
// 0, or 2 after a usage message.
int takeSyncOptions(QStringList& args, bool real, bool publish);

}  // namespace probe
