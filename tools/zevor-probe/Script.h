#pragma once
// The script language of `zevor-probe run`: a show controller on fakes and a
// virtual clock, driven line by line. Other parts of the probe extend it by
// registration, without touching this file: dump sections, script verbs and
// the engine the controller is given.

#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "model/Json.h"
#include "platform/Alerts.h"
#include "platform/FakeTime.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zevor {
class AppPaths;
class PlaybackEngine;
}

namespace probe {

// A run without output windows: the outputs' switch is stored, nothing opens.
struct NoOutputWindows final : zevor::OutputWindowsService {
    void showOutputs() override {}
    void closeOutputs() override {}
    void refreshMonitors() override {}
    void applyDefaultDisplay() override {}
    void screensChanged() override {}
};

struct ScriptContext {
    ScriptContext();
    ~ScriptContext();

    QTemporaryDir dir;  // the log folder and anything else a run writes
    zevor::VirtualTime time;
    const double startTime = time.now();  // `dump` counts seconds from here
    zevor::MemorySettings settings;
    zevor::Diagnostics log;
    zevor::FakeBeep beep;
    zevor::FakeDisplays displays;
    zevor::FakeAudioDevices audio;
    zevor::FakeDisplayAwake awake;
    // Panels answer what `choose` queued (an empty queue is a cancel);
    // alerts what `answer` queued (the default button otherwise).
    zevor::ScriptedAlerts alerts;
    zevor::ScriptedFilePanels panels;
    NoOutputWindows windows;
    // Show files are read and media looked at on the spot: a run is one line after another.
    zevor::InlineRunner work;
    // The engine the controller runs on: the fake, unless an engine maker
    // was registered; `fakeEngine` is null then.
    std::unique_ptr<zevor::PlaybackApi> engine;
    zevor::FakePlayback* fakeEngine = nullptr;
    // The same engine when the playback library made it (null on the fake).
    zevor::PlaybackEngine* playback = nullptr;
    std::unique_ptr<zevor::ShowController> controller;
    // Every command that reached onCommand, in order.
    std::vector<zevor::ShowCommand> commands;
    int lineNumber = 0;
    // The id of the last log entry that `log` printed.
    std::optional<QUuid> lastLogShown;
    // `run --real`: the system clock and the main loop take the place of
    // `time`, and `advance` waits in real time. Set before start().
    bool real = false;
    double realStart = 0;  // the system clock when start() ran
    // The run's clock and scheduler: `time`, or the real ones.
    zevor::MediaClock& clock();
    zevor::Scheduler& scheduler();
    // Where `dump` counts seconds from on that clock.
    double clockStart() const { return real ? realStart : startTime; }

    // The folders of the run (`--state`); none: the system's. Set before start().
    zevor::AppPaths* paths = nullptr;

    // Parts that other probe files keep for the run, by name (they go after the controller).
    std::map<std::string, std::shared_ptr<void>> parts;

    // Makes the engine and the controller (called by runScript).
    void start();
};

// Services of other libraries for the run's controller: `before` fills them
// in before the controller is made, `after` runs once it is.
struct ScriptServices {
    std::function<void(ScriptContext&, zevor::ControllerServices&)> before;
    std::function<void(ScriptContext&)> after;
};
bool registerScriptServices(ScriptServices services);

// A section of `dump`: its key in the printed object and how to build it. A section that gives a
// discarded value (`zevor::Json(zevor::Json::value_t::discarded)`) is left out of that run's dump.
using DumpSection = std::function<zevor::Json(ScriptContext&)>;
bool registerDumpSection(const char* name, DumpSection section);

// A script verb: the first word of a line. `args` is the rest of the line,
// trimmed. Returns an Italian error text, or none when it went well.
using ScriptVerb = std::function<std::optional<QString>(ScriptContext&, const QString& args, QTextStream& out)>;
bool registerScriptVerb(const char* name, ScriptVerb verb);

// Replaces the fake engine (the playback library registers its engine on
// the run's virtual clock).
using EngineMaker = std::function<std::unique_ptr<zevor::PlaybackApi>(ScriptContext&)>;
bool registerScriptEngine(EngineMaker maker);

// Loads a show file into the controller as opening it does; an Italian
// error text on failure.
std::optional<QString> openShow(ScriptContext& context, const QString& path);

// Runs every line of `script`. Returns 0, or 1 with `error` set ("riga 3: …").
int runScript(ScriptContext& context, QTextStream& script, QTextStream& out, QString& error);
// Runs one line of a script (counted; blank lines and comments do nothing). 0, or 1 with `error`.
int runLine(ScriptContext& context, const QString& raw, QTextStream& out, QString& error);

// Opens `show` ("new": an empty show) and runs the script file `scriptFile`
// (empty: none), printing to standard output; the Italian error text when
// either fails.
std::optional<QString> openAndRun(ScriptContext& context, const QString& show, const QString& scriptFile);

// The whole dump object.
zevor::Json dump(ScriptContext& context);

// Reads `count` finite numbers of a script line from `parts[from]` into `out`;
// an Italian error text when one is missing or unreadable.
std::optional<QString> lineNumbers(const QStringList& parts, int from, int count, std::vector<double>& out);

// Reads a line "VERB drag X0 Y0 X1 Y1 [steps N]" (the word "drag" at parts[0]):
// the four points into `points`, N (1…1000, default 4) into `steps`.
std::optional<QString> dragArguments(const QStringList& parts, const QString& verb, std::vector<double>& points,
                                     int& steps);

}  // namespace probe
