#pragma once
// What `run` needs to drive a node that runs for real, shared by the services a run can start
// (`--scan`, and any later one): `--state FOLDER` (the support folder, the settings and the
// fallback key files of the run, so a second run on it is a relaunch), a script read from a
// descriptor line by line as lines arrive with the main loop running in between (so a FIFO
// drives a running node), and event lines printed and flushed at once.

#include "platform/AppPaths.h"

#include <QString>
#include <QTextStream>

#include <functional>
#include <memory>
#include <optional>

namespace probe {

struct ScriptContext;

// The folders of a run on `--state FOLDER`: FOLDER is the support folder.
class StatePaths final : public zevor::AppPaths {
public:
    explicit StatePaths(QString folder) : folder_(std::move(folder)) {}
    QString supportFolder() const override { return folder_; }
    QString logsFolder() const override { return folder_ + QStringLiteral("/logs"); }
    QString cacheFolder() const override { return folder_ + QStringLiteral("/cache"); }
    QString runtimeFolder() const override { return folder_ + QStringLiteral("/runtime"); }

private:
    QString folder_;
};

// The run's state folder, when `--state` was given.
std::optional<QString>& stateFolder();
// The folders every part of the run uses: the state folder's, else the run's private folder.
zevor::AppPaths& runPaths(ScriptContext& context);

// Reads the settings kept in the state folder into the run's settings (before the controller is
// made) and writes them back.
void loadStateSettings(ScriptContext& context);
void saveStateSettings(ScriptContext& context);

// Runs the script of descriptor `fd` as its lines arrive, the main loop running in between; each
// line runs alone (nothing of the next is read while it runs). Returns when the input ends or a
// line fails: 0, or 1 with `error` set. `afterLine` runs after every line.
int runLive(ScriptContext& context, int fd, QTextStream& out, QString& error, const std::function<void()>& afterLine);

// One event line, on standard output at once.
void eventLine(const QString& text);

}  // namespace probe
