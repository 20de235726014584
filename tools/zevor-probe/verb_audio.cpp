// zevor-probe audio: the analysis of a WAV file block by block, and its
// automatic tempo. For `run` scripts: the modulation engine on the run's
// clock (script verbs `tap`, `bpm`, `macro`; dump section `modulation`).
#include "Script.h"
#include "Verb.h"
#include "probe_modulation.h"


#include "audio/ModulationEngine.h"
#include "audio/OfflineAnalysis.h"
#include "audio/WavFile.h"
#include "stage/elements/ElementGeometry.h"
#include "playback/PlaybackEngine.h"
#include "audio/views/ModulationSection.h"
#include "programming/ModulationSectionHook.h"
// Switches two blocks that belong together: engineOf installs the inspector hook and ~Part clears
// it. Neither may be enabled without the other.
#define ZEVOR_PROBE_MODULATION_ROWS 1

#include <cmath>

using namespace zevor;

namespace {

// JSON has no NaN or infinity, so these become null. Otherwise the value is scaled, rounded and
// scaled back: 0.12345678 with 6 digits becomes 123456.78, then 123457, then 0.123457.
Json rounded(double v, int digits = 6) {
    if (!std::isfinite(v)) return nullptr;
    const double f = std::pow(10.0, digits);
    return std::round(v * f) / f;
}

// Prints the reason for a failure itself, so callers only have to return their exit code.
std::optional<WavAudio> readOrSay(const QString& path) {
    QString error;
    auto wav = readWav(path, &error);
    if (!wav) probe::err() << "Impossibile leggere «" << path << "»: " << error << "\n";
    return wav;
}

// Takes its own copy of the arguments because it removes the option from them. Returns 2 for wrong
// usage, 1 for an unreadable file and 0 otherwise.
int analyze(QStringList args) {
    int block = AudioAnalysis::kSize;
    const auto at = args.indexOf(QStringLiteral("--block"));
    if (at >= 0) {
        bool ok = false;
        // If `--block` is the last word there is no value to read: ok stays false and the check
        // below refuses it, as it does text that is not a number.
        block = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
        if (!ok || block < 1 || block > AudioAnalysis::kSize) {
            probe::err() << "blocco non valido: da 1 a " << AudioAnalysis::kSize << " campioni\n";
            return 2;
        }
        // Removing the option with its value leaves just the path, so `--block N` may stand before
        // or after it. A second `--block` would remain and fail the count below.
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe audio analyze WAV [--block N]\n";
        return 2;
    }
    const auto wav = readOrSay(args[0]);
    if (!wav) return 1;
    const auto blocks = analyzeBlocks(*wav, block);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const auto& b = blocks[i];
        const Json line = {{"block", i},
                           {"time", rounded(double(i) * block / wav->sampleRate)},
                           {"level", rounded(b.level)},
                           {"bass", rounded(b.bass)},
                           {"mid", rounded(b.mid)},
                           {"high", rounded(b.high)}};
        probe::out() << QString::fromStdString(line.dump()) << "\n";
    }
    return 0;
}

int tempo(const QStringList& args) {
    if (args.size() != 1) {
        probe::err() << "uso: zevor-probe audio tempo WAV\n";
        return 2;
    }
    const auto wav = readOrSay(args[0]);
    if (!wav) return 1;
    const TempoResult r = tempoOf(*wav);
    // Finding no tempo is reported on standard output, being a result of the analysis, but the
    // exit code is 1, the same as for an unreadable file.
    if (!r.found) {
        probe::out() << "tempo non trovato\n";
        return 1;
    }
    probe::out() << "tempo " << QString::number(r.bpm, 'f', 2) << " BPM\n";
    return 0;
}

int runAudio(const QStringList& all) {
    QStringList args = all;
    const QString sub = args.isEmpty() ? QString() : args.takeFirst();
    if (sub == QLatin1String("analyze")) return analyze(args);
    if (sub == QLatin1String("tempo")) return tempo(args);
    probe::err() << "uso: zevor-probe audio analyze WAV [--block N] | audio tempo WAV\n";
    return 2;
}

// ---- run scripts ----

struct Part {
    std::unique_ptr<ModulationEngine> engine;
#ifdef ZEVOR_PROBE_MODULATION_ROWS
    // The hook holds a raw pointer to the engine. A destructor's body runs before the members are
    // destroyed, so the hook is emptied while the engine still exists.
    ~Part() { inspectorHooks::modulationRows() = {}; }
#endif
};

// Creates the run's engine at the first request and returns the same one afterwards. The service
// hooks, the verbs, the dump section and the two accessors at the end all come through here, so
// none of them depends on another having run first.
ModulationEngine& engineOf(probe::ScriptContext& ctx) {
    // operator[] adds an empty entry if there is none, and the reference lets the new part be
    // stored in that same place below.
    auto& part = ctx.parts["modulation"];
    if (!part) {
        auto p = std::make_shared<Part>();
        ModulationEngine::Services s;
        s.settings = &ctx.settings;
        s.clock = &ctx.clock();
        s.scheduler = &ctx.scheduler();
        // Captures the context and not the playback pointer, so the pointer is read at each call;
        // while there is no playback the call does nothing.
        s.apply = [&ctx](double now) {
            if (ctx.playback) ctx.playback->applyModulations(now);
        };
        s.log = [&ctx](const QString& c, const QString& t) { ctx.log.log(c, t); };
        p->engine = std::make_unique<ModulationEngine>(std::move(s));
#ifdef ZEVOR_PROBE_MODULATION_ROWS
        // The inspector of `grab` shows the rows with this run's values.
        inspectorHooks::modulationRows() = [&ctx, e = p->engine.get()](std::vector<Modulation> list,
                                                                       std::function<void(std::vector<Modulation>)> write)
            -> QWidget* { return new ModulationSection(std::move(list), std::move(write), {e, &ctx.clock(), &ctx.scheduler()}); };
#endif
        part = p;
    }
    return *std::static_pointer_cast<Part>(part)->engine;
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> tapVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    if (!args.isEmpty()) return QStringLiteral("uso: tap");
    engineOf(ctx).tap();
    return std::nullopt;
}

// bpm N
std::optional<QString> bpmVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const auto v = number(args);
    if (!v) return QStringLiteral("uso: bpm NUMERO");
    engineOf(ctx).setBPM(*v);
    return std::nullopt;
}

// macro 1…4 VALUE
std::optional<QString> macroVerb(probe::ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList w = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool ok = false;
    // With any other number of words ok stays false, so the single test below covers a wrong
    // count, a wrong index and a wrong value.
    const int n = w.size() == 2 ? w[0].toInt(&ok) : 0;
    const auto v = w.size() == 2 ? number(w[1]) : std::nullopt;
    if (!ok || n < 1 || n > ModulationEngine::kMacros || !v) return QStringLiteral("uso: macro 1…4 VALORE");
    // Scripts count macros from 1 and the engine from 0: `macro 1 0.5` calls setMacro(0, 0.5).
    engineOf(ctx).setMacro(n - 1, *v);
    return std::nullopt;
}

Json modulationSection(probe::ScriptContext& ctx) {
    auto& e = engineOf(ctx);
    // Read once, so that the modulation values of all elements belong to the same instant.
    const double now = ctx.clock().now();
    Json macros = Json::array();
    for (double m : e.macros()) macros.push_back(rounded(m));
    Json elements = Json::array();
    // Without a playback engine the section is still complete, with an empty list of elements.
    if (ctx.engine) {
        for (const auto& clip : ctx.engine->clipStates()) {
            // A clip on its way out is skipped, so a cue that is being replaced does not appear
            // beside its successor.
            if (clip.fadingOut) continue;
            Json mods = Json::array();
            for (const auto& m : clip.cue.modulations)
                mods.push_back({{"source", rawValue(m.source).toStdString()},
                                {"target", rawValue(m.target).toStdString()},
                                {"amount", rounded(m.amount)},
                                {"enabled", m.enabled},
                                {"value", rounded(e.value(m, now))}});
            Json element = {{"cue", clip.cue.number.toStdString()}, {"modulations", mods}};
            // The list above gives each modulation's value by itself; this is their combined
            // effect on the clip, computed from the same modulations at the same time.
            const auto v = ElementGeometry::accumulate(clip.cue.modulations, now, e);
            element["modulated"] = {{"opacity", rounded(v.opacity)}, {"scale", rounded(v.scale)},
                                    {"rotation", rounded(v.rotation)}, {"moveX", rounded(v.moveX)},
                                    {"moveY", rounded(v.moveY)},     {"effects", rounded(v.effects)}};
            elements.push_back(element);
        }
    }
    return {{"bpm", rounded(e.bpm())},
            {"beatCount", e.beatCount()},
            {"beatPulse", rounded(e.beatPulse())},
            {"macros", macros},
            {"analysis", e.analysisEnabled()},
            {"problem", e.problem() ? Json(e.problem()->toStdString()) : Json(nullptr)},
            {"elements", elements}};
}

// The first hook hands the engine to the controller's services, creating it if need be, and the
// second starts it. As the registrations are joined by &&, one that returns false prevents those
// after it.
const bool registered =
    probe::registerScriptServices({[](probe::ScriptContext& ctx, ControllerServices& s) { s.modulation = &engineOf(ctx); },
                                   [](probe::ScriptContext& ctx) { engineOf(ctx).start(); }}) &&
    probe::registerScriptVerb("tap", tapVerb) && probe::registerScriptVerb("bpm", bpmVerb) &&
    probe::registerScriptVerb("macro", macroVerb) && probe::registerDumpSection("modulation", modulationSection);

}  // namespace

namespace probe {
// Both accessors return the same engine, this one through its read-only service interface. Neither
// returns null: a call made before any other use creates the engine, without starting it.
const ModulationService* modulationOf(ScriptContext& ctx) { return &engineOf(ctx); }
ModulationEngine* modulationEngineOf(ScriptContext& ctx) { return &engineOf(ctx); }
}  // namespace probe

ZEVOR_PROBE_VERB("audio", "analyze WAV [--block N] | tempo WAV", runAudio);

