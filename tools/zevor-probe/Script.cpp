/*
 * Runs a probe script against a ShowController wired to the services held in a ScriptContext.
 * Verbs, dump sections, service hooks and the engine maker register themselves in static tables;
 * the first script line then calls start(), which makes the engine, runs the "before" hooks,
 * builds the controller and runs the "after" hooks. A line is either a JSON command for the
 * controller or a verb with its arguments, and the first one that fails stops the script with its
 * line number. The context's `real` flag decides whether time is the system's or moves only when
 * `advance` says so.
 */
#include "Script.h"
#include "Verb.h"

#include "model/ReferenceImageCache.h"
#include "model/ShowFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

using namespace zevor;

namespace probe {

namespace {

// A static inside a function, because registrations run from static initialisers in several source
// files, whose order is not fixed: the first one to arrive builds the map.
std::map<std::string, DumpSection>& dumpSections() {
    static std::map<std::string, DumpSection> m;
    return m;
}

std::map<QString, ScriptVerb>& scriptVerbs() {
    static std::map<QString, ScriptVerb> m;
    return m;
}

EngineMaker& engineMaker() {
    static EngineMaker m;
    return m;
}

Json idText(const QUuid& id) { return json::uuidText(id).toStdString(); }

// Null when there is no cue. A cue that has left the list still gives its id, just without a
// number.
Json cueRef(const ShowController& c, const std::optional<QUuid>& id) {
    if (!id) return nullptr;
    Json j = {{"id", idText(*id)}};
    if (auto i = c.indexOfCue(*id)) j["number"] = c.cues()[*i].number.toStdString();
    return j;
}

std::optional<QString> advance(ScriptContext& ctx, const QString& args, QTextStream&) {
    bool ok = false;
    const double seconds = args.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("«advance» vuole un numero di secondi non negativo, trovato «") + args + QStringLiteral("»");
    // Reference photos being decoded on a worker arrive first (a read refused
    // or failed ends at once; a deadline keeps a hung one from holding the run).
    QElapsedTimer photos;
    // This wait takes real time under both clocks and comes before the script's time moves, so
    // what the next lines see does not depend on how fast the worker decodes.
    photos.start();
    while (zevor::ReferenceImageCache::loading() > 0 && photos.elapsed() < 30000) {
        QCoreApplication::processEvents();
        if (zevor::ReferenceImageCache::loading() > 0) QThread::msleep(2);
    }
    if (!ctx.real) {
        // Simulated time jumps and returns at once: "advance 3600" does not take an hour.
        ctx.time.advance(seconds);
        return std::nullopt;
    }
    // The real clock: the main loop runs meanwhile (players, loads, ticks).
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The timer wants an int of milliseconds: 1.5 gives 1500. The cap of a day, 86,400,000, keeps
    // the conversion in range, where 3,000,000 seconds would overflow it.
    timer.start(int(std::min(seconds * 1000.0, 24.0 * 3600 * 1000)));
    loop.exec();
    return std::nullopt;
}

std::optional<QString> printDump(ScriptContext& ctx, const QString& args, QTextStream& out) {
    if (!args.isEmpty()) return QStringLiteral("«dump» non vuole argomenti");
    out << QString::fromStdString(json::dumpPretty(dump(ctx))) << "\n";
    return std::nullopt;
}

std::optional<QString> printLog(ScriptContext& ctx, const QString& args, QTextStream& out) {
    if (!args.isEmpty()) return QStringLiteral("«log» non vuole argomenti");
    const auto& entries = ctx.log.entries();
    // Each `log` prints only what was added since the one before. With five entries and the third
    // shown last, the search from the end stops at index 2, `from` becomes 3 and two lines come
    // out. If that entry is no longer in the list, `from` stays 0 and everything is printed.
    size_t from = 0;
    if (ctx.lastLogShown)
        for (size_t i = entries.size(); i-- > 0;)
            if (entries[i].id == *ctx.lastLogShown) {
                from = i + 1;
                break;
            }
    for (size_t i = from; i < entries.size(); ++i) out << Diagnostics::line(entries[i]);
    if (!entries.empty()) ctx.lastLogShown = entries.back().id;
    return std::nullopt;
}

// The engine reports the end of the clip of a cue (auto-follow), fake engine only.
std::optional<QString> finish(ScriptContext& ctx, const QString& args, QTextStream&) {
    // start() sets fakeEngine only when no registered maker supplied an engine.
    if (!ctx.fakeEngine) return QStringLiteral("«finish» funziona solo con il motore di prova");
    auto i = ctx.controller->index(args);
    if (!i) return QStringLiteral("nessun cue con il numero «") + args + QStringLiteral("»");
    ctx.fakeEngine->finish(ctx.controller->cues()[*i].id);
    return std::nullopt;
}

std::optional<bool> readFlag(const QString& v) {
    if (v == QLatin1String("true")) return true;
    if (v == QLatin1String("false")) return false;
    return std::nullopt;
}

// The controller's switches that are not commands.
std::optional<QString> setSwitch(ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString name = parts.value(0);
    // The value stays empty unless there are exactly two words, so "gridPlay" and "gridPlay true
    // false" both end in the invalid-value message, as an empty text is neither a flag nor a
    // number.
    const QString value = parts.size() == 2 ? parts[1] : QString();
    auto& c = *ctx.controller;
    const QString bad = QStringLiteral("valore non valido per «") + name + QStringLiteral("»: «") + value + QStringLiteral("»");
    if (name == QLatin1String("advanceInSeries") || name == QLatin1String("gridPlay") ||
        name == QLatin1String("gridEmptyStops")) {
        auto flag = readFlag(value);
        if (!flag) return bad;
        if (name == QLatin1String("advanceInSeries")) c.setAdvanceInSeries(*flag);
        else if (name == QLatin1String("gridPlay")) c.setGridPlay(*flag);
        else c.setGridEmptyStops(*flag);
        return std::nullopt;
    }
    if (name == QLatin1String("quickDuration")) {
        bool ok = false;
        const double v = value.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0) return bad;
        c.setQuickDuration(v);
        return std::nullopt;
    }
    if (name == QLatin1String("workMode")) {
        auto mode = workModeFromRaw(value);
        if (!mode) return bad;
        c.setWorkMode(*mode);
        return std::nullopt;
    }
    return QStringLiteral("«set» conosce advanceInSeries, quickDuration, workMode, gridPlay e gridEmptyStops, non «") +
           name + QStringLiteral("»");
}

// The initialiser runs for its side effect, before any script starts; start() mentions the
// constant so that it counts as used.
const bool builtins = [] {
    registerScriptVerb("set", setSwitch);
    registerScriptVerb("advance", advance);
    registerScriptVerb("dump", printDump);
    registerScriptVerb("log", printLog);
    registerScriptVerb("finish", finish);
    return true;
}();

}  // namespace

bool registerDumpSection(const char* name, DumpSection section) {
    // A second registration under the same name replaces the first. The result is there so that a
    // static variable can be initialised with the call.
    dumpSections()[name] = std::move(section);
    return true;
}

bool registerScriptVerb(const char* name, ScriptVerb verb) {
    scriptVerbs()[QString::fromUtf8(name)] = std::move(verb);
    return true;
}

static std::vector<ScriptServices>& scriptServices() {
    static std::vector<ScriptServices> all;
    return all;
}

// Unlike verbs and sections, these add up: every hook is kept and runs in the order of
// registration.
bool registerScriptServices(ScriptServices services) {
    scriptServices().push_back(std::move(services));
    return true;
}

bool registerScriptEngine(EngineMaker maker) {
    engineMaker() = std::move(maker);
    return true;
}

// The log is built from `dir` and `time`, so both must stay declared before it in the class:
// members are initialised in order of declaration, not in the order written here.
ScriptContext::ScriptContext()
    : log(dir.path() + QStringLiteral("/logs/Dorbel"), time.wall()) {}

ScriptContext::~ScriptContext() {
    controller.reset();  // before the engine it uses
}

// One simulated object serves as both clock and scheduler, so scheduled work and the time read
// stay in step. The cast gives the two branches a common type.
MediaClock& ScriptContext::clock() { return real ? systemMediaClock() : static_cast<MediaClock&>(time); }

Scheduler& ScriptContext::scheduler() { return real ? mainScheduler() : static_cast<Scheduler&>(time); }

void ScriptContext::start() {
    (void)builtins;
    if (real) realStart = systemMediaClock().now();
    if (engineMaker()) engine = engineMaker()(*this);
    // Reached when no maker is registered and also when the maker returns null. The raw pointer is
    // taken before ownership moves to `engine`, so that `finish` can still reach the fake.
    if (!engine) {
        auto fake = std::make_unique<FakePlayback>();
        fakeEngine = fake.get();
        engine = std::move(fake);
    }
    // These are plain pointers into the context, which therefore has to outlive the controller.
    ControllerServices s;
    s.engine = engine.get();
    s.settings = &settings;
    s.log = &log;
    s.clock = &clock();
    s.scheduler = &scheduler();
    s.displays = &displays;
    s.audio = &audio;
    s.beep = &beep;
    s.displayAwake = &awake;
    s.alerts = &alerts;
    s.filePanels = &panels;
    s.paths = paths ? paths : &systemAppPaths();
    s.windows = &windows;
    s.showFiles = &work;
    s.files = &work;
    // These hooks may still swap any service in `s`, because the controller does not exist yet;
    // for the same reason they must not use it. The "after" hooks below can.
    for (auto& hook : scriptServices())
        if (hook.before) hook.before(*this, s);
    controller = std::make_unique<ShowController>(s);
    // Keeps the commands the controller reports, in order; `dump` lists them under "onCommand".
    controller->onCommand = [this](const ShowCommand& c) { commands.push_back(c); };
    controller->openShowFile = [this](const QString& path) {
        if (auto error = openShow(*this, path)) controller->setMessage(*error);
    };
    for (auto& hook : scriptServices())
        if (hook.after) hook.after(*this);
}

// Reads `count` numbers starting at parts[from] and appends them to `out` without clearing it. On
// a bad number the ones before it have already been added, so callers should use `out` only on
// success.
std::optional<QString> lineNumbers(const QStringList& parts, int from, int count, std::vector<double>& out) {
    if (parts.size() < from + count) return QStringLiteral("mancano dei numeri");
    for (int i = from; i < from + count; ++i) {
        bool ok = false;
        const double v = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v)) return QStringLiteral("numero non valido: «") + parts[i] + QStringLiteral("»");
        out.push_back(v);
    }
    return std::nullopt;
}

// parts[0] is skipped and the next four are the points. Just two shapes pass: five parts, which
// leave `steps` at 4, or seven with "steps" as the sixth. Six parts, or seven with another word
// there, get the usage text.
std::optional<QString> dragArguments(const QStringList& parts, const QString& verb, std::vector<double>& points,
                                     int& steps) {
    if (auto e = lineNumbers(parts, 1, 4, points)) return e;
    steps = 4;
    if (parts.size() == 7 && parts[5] == u"steps") {
        bool ok = false;
        steps = parts[6].toInt(&ok);
        if (!ok || steps < 1 || steps > 1000) return QStringLiteral("«steps» vuole un numero da 1 a 1000");
    } else if (parts.size() != 5) {
        return QStringLiteral("«") + verb + QStringLiteral(" drag» vuole X0 Y0 X1 Y1 [steps N]");
    }
    return std::nullopt;
}

// "new" keeps the show the controller already has. For a path the context must have been started,
// since openShow uses the controller directly, while runScript would start it by itself.
std::optional<QString> openAndRun(ScriptContext& context, const QString& show, const QString& scriptFile) {
    if (show != QLatin1String("new"))
        if (auto error = openShow(context, show)) return error;
    if (scriptFile.isEmpty()) return std::nullopt;
    QFile file(scriptFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Impossibile leggere lo script \"") + scriptFile + QStringLiteral("\": ") + file.errorString();
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString error;
    if (runScript(context, in, out(), error) != 0) return error;
    return std::nullopt;
}

std::optional<QString> openShow(ScriptContext& ctx, const QString& path) {
    // The controller's own opening: stop, apply with relinking, standby.
    auto& c = *ctx.controller;
    // Cleared first, or a failure left by an earlier opening would be taken for this one's.
    c.setMessage(std::nullopt);
    // Reading may run on a worker: wait until the show is applied (or refused).
    auto finished = std::make_shared<bool>(false);
    c.open(path, [finished](bool) { *finished = true; });
    while (!*finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Failure is recognised by the start of the controller's message, not by the callback's bool,
    // so this text has to match the controller's exactly. Other messages left by an opening do not
    // count as failures.
    const QString failed = QStringLiteral("Impossibile aprire lo show: ");
    if (c.message() && c.message()->startsWith(failed)) return *c.message();
    return std::nullopt;
}

Json dump(ScriptContext& ctx) {
    auto& c = *ctx.controller;
    Json cues = Json::array();
    for (const auto& q : c.cues())
        cues.push_back({{"number", q.number.toStdString()},
                        {"id", idText(q.id)},
                        {"name", q.displayName().toStdString()},
                        {"kind", rawValue(q.kind).toStdString()}});
    Json onAir = Json::array();
    // A clip that is fading out is already on its way off, so it is left out of "onAir".
    for (const auto& clip : c.engine().clipStates())
        if (!clip.fadingOut) onAir.push_back(cueLabel(clip.cue));
    Json commands = Json::array();
    for (const auto& cmd : ctx.commands) commands.push_back(cmd.toJson());
    Json j = {
        {"show", c.showName().toStdString()},
        {"cues", cues},
        {"standby", cueRef(c, c.selection())},
        {"workMode", rawValue(c.workMode()).toStdString()},
        {"dirty", c.isDirty()},
        {"message", c.message() ? Json(c.message()->toStdString()) : Json(nullptr)},
        {"masters", {{"volume", json::finite(c.masterVolume())}, {"video", json::finite(c.masterVideo())}}},
        {"frozen", c.engine().frozen()},
        {"onAir", onAir},
        {"onCommand", commands},
        {"beeps", ctx.beep.count},
        {"seconds", json::finite(ctx.clock().now() - ctx.clockStart())},
    };
    // Sections are added last, so one named like a key above replaces it. A discarded value leaves
    // the key out altogether, while null is written as null.
    for (const auto& [name, section] : dumpSections()) {
        Json value = section(ctx);
        if (!value.is_discarded()) j[name] = std::move(value);
    }
    return j;
}

int runScript(ScriptContext& ctx, QTextStream& script, QTextStream& out, QString& error) {
    if (!ctx.controller) ctx.start();
    while (!script.atEnd())
        if (runLine(ctx, script.readLine(), out, error) != 0) return 1;
    return 0;
}

int runLine(ScriptContext& ctx, const QString& raw, QTextStream& out, QString& error) {
    if (!ctx.controller) ctx.start();
    // Blank lines and comments count too, so the number matches the one an editor shows: a
    // comment, an empty line and then a bad verb give "riga 3". The counter lives in the context
    // and goes on across scripts run on it.
    ++ctx.lineNumber;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) return 0;
    const QString where = QStringLiteral("riga ") + QString::number(ctx.lineNumber) + QStringLiteral(": ");
    if (line.startsWith(QLatin1Char('{'))) {
        ShowCommand command;
        try {
            command = ShowCommand::fromJson(json::parse(line.toStdString()));
        } catch (const DecodeError& e) {
            error = where + QStringLiteral("comando non valido: ") + e.description();
            return 1;
        } catch (const std::exception&) {
            error = where + QStringLiteral("comando non valido: il testo non è JSON valido");
            return 1;
        }
        // Nothing is read back from the controller, so the line succeeds once the command could be
        // decoded, whatever effect it has.
        ctx.controller->perform(command);
        out.flush();
        return 0;
    }
    // "advance 1.5" splits at the first space into the word "advance" and the arguments "1.5"; a
    // verb alone gets an empty string, which `dump` and `log` require.
    const qsizetype space = line.indexOf(QLatin1Char(' '));
    const QString word = space < 0 ? line : line.left(space);
    const QString args = space < 0 ? QString() : line.mid(space + 1).trimmed();
    auto it = scriptVerbs().find(word);
    if (it == scriptVerbs().end()) {
        error = where + QStringLiteral("istruzione sconosciuta «") + line + QStringLiteral("»");
        return 1;
    }
    if (auto problem = it->second(ctx, args, out)) {
        error = where + *problem;
        return 1;
    }
    // Flushed after each line, so a program that drives the run through a pipe sees the answer
    // before it sends the next line.
    out.flush();
    return 0;
}

}  // namespace probe
