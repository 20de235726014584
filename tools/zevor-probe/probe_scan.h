#pragma once
// The scan server of `run --real --scan PORT`.
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace zevor::scan {
class ScanServer;
}

namespace probe {

struct ScriptContext;

struct ScanRunOptions {
    quint16 port = 0;      // 0: the system chooses
    bool publish = false;  // advertise through Avahi instead of the fake
};
// Set by `run` before the run starts: the run then has a scan server.
std::optional<ScanRunOptions>& scanRunOptions();
// The run's scan server; null in a run without `--scan`.
zevor::scan::ScanServer* scanServerOf(ScriptContext& ctx);
// `grab scan`: the run's scan window (opened when the script left it closed) as a PNG, then its lines.
// `request model FILE` (the `request` verb is the stage window's file's): the shell's hand-over.
std::optional<QString> requestModel(ScriptContext& ctx, const QString& path);
int grabScanWindow(ScriptContext& ctx, const QString& png, std::optional<QSize> size);

}  // namespace probe
