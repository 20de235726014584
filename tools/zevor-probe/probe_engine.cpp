// The real playback engine inside `zevor-probe run`: fake players on the
// run's virtual clock, media read in the caller's turn, and an "engine"
// section in `dump` with the clips as they stand. With --real: libmpv
// players drawn in software (no display needed), sound to mpv's null
// output, media read on the thread pool, the system clock.
#include "Script.h"

#include "playback/FakeMediaPlayer.h"
#include "playback/PlaybackEngine.h"
#include "playback/WorkRunner.h"
#include "playback/mpv/MpvMediaPlayer.h"

#include <memory>

namespace {

using namespace zevor;

// The backend and loader live as long as the engine that uses them.
struct ProbeEngineParts {
    // The same virtual time object serves both constructor parameters of the backend, so the fake
    // players cannot drift from the time the engine sees.
    ProbeEngineParts(VirtualTime& time) : backend(time, time) {}
    FakeMediaBackend backend;
    InlineRunner runner;
};

// The order of the bases matters: the parts are built before PlaybackEngine and destroyed after
// it, so the pointers the engine receives to backend and runner stay valid for its whole life. As
// ordinary members they would be built after the engine and destroyed before it.
struct ProbeEngine final : ProbeEngineParts, PlaybackEngine {
    // Static because it runs while the engine base does not exist yet; it may touch only the
    // finished parts and the context.
    static Services services(ProbeEngineParts& parts, probe::ScriptContext& ctx) {
        Services s;
        s.clock = &ctx.time;
        s.wall = &ctx.time.wall();
        s.scheduler = &ctx.time;
        s.media = &parts.backend;
        s.loader = &parts.runner;
        s.diagnostics = &ctx.log;
        return s;
    }
    // Here *this is used only as its ProbeEngineParts base, which is already complete at this
    // point.
    explicit ProbeEngine(probe::ScriptContext& ctx) : ProbeEngineParts(ctx.time), PlaybackEngine(services(*this, ctx)) {}
};

struct RealEngineParts {
    // Static, since the result is needed to construct the backend member, before the object is
    // complete.
    static MpvOptions options() {
        MpvOptions o;
        o.render = MpvOptions::Render::software;
        o.audioOutput = QStringLiteral("null");
        o.softwareMaxPixels = 320;  // nobody looks at the pictures: keep the CPU free
        return o;
    }
    RealEngineParts() : backend(mainScheduler(), options()) {}
    MpvBackend backend;
};

// Relies on the same order of bases as the fake engine. The services are the system clocks, the
// main scheduler and the thread pool; only the log still comes from the run, so the script's
// virtual time does not drive this engine.
struct RealProbeEngine final : RealEngineParts, PlaybackEngine {
    static Services services(RealEngineParts& parts, probe::ScriptContext& ctx) {
        Services s;
        s.clock = &systemMediaClock();
        s.wall = &systemWallClock();
        s.scheduler = &mainScheduler();
        s.media = &parts.backend;
        s.loader = &threadPoolRunner();
        s.diagnostics = &ctx.log;
        return s;
    }
    explicit RealProbeEngine(probe::ScriptContext& ctx) : PlaybackEngine(services(*this, ctx)) {}
};

// Six decimals hide floating-point noise in the dump: 0.30000000000000004 becomes 0.3. Infinity
// and NaN have no JSON number, so they are written as 0.
double rounded(double v) { return std::isfinite(v) ? std::round(v * 1e6) / 1e6 : 0.0; }

// A clip can name a screen that the layout no longer has; its ID is then written in capitals
// without braces, so the entry is not lost.
Json screenNames(const PlaybackEngine& engine, const std::vector<QUuid>& ids) {
    Json out = Json::array();
    for (const auto& id : ids) {
        auto screen = engine.layout().screen(id);
        out.push_back(screen ? screen->name.toStdString() : id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    }
    return out;
}

// Media time and duration of each element that plays a file.
Json mediaJson(const PlaybackClip& clip) {
    Json out = Json::array();
    for (const auto& e : clip.elements) {
        // Elements without a player add no entry, so "media" can be shorter than the "elements"
        // count of the same clip.
        if (!e->player) continue;
        const auto duration = e->player->duration();
        out.push_back({{"time", rounded(e->player->currentTime())},
                       {"duration", duration ? Json(rounded(*duration)) : Json(nullptr)}});
    }
    return out;
}

// `start` is the clock reading at the start of the run. Subtracting it makes ramp times relative:
// with a start of 100, a fade begun at 102.5 is written as 2.5. The ramp stays null when no fade
// is set.
Json clipJson(const PlaybackEngine& engine, const PlaybackClip& clip, double start) {
    Json ramp = nullptr;
    if (clip.fade)
        ramp = {{"from", rounded(clip.fade->from)},
                {"to", rounded(clip.fade->to)},
                {"start", rounded(clip.fade->start - start)},
                {"duration", rounded(clip.fade->duration)}};
    return {{"number", clip.cue.number.toStdString()},
            {"layer", rawValue(clip.cue.layer)},
            {"opacity", rounded(clip.opacity)},
            {"ramp", ramp},
            {"screens", screenNames(engine, clip.screens)},
            {"leaving", clip.removeWhenFadedOut},
            {"finished", clip.finished},
            {"elements", clip.elements.size()},
            {"media", mediaJson(clip)}};
}

// Depends on ctx.playback, which the engine factory below sets; without an engine the whole
// section is null.
Json engineSection(probe::ScriptContext& ctx) {
    PlaybackEngine* engine = ctx.playback;
    if (!engine) return nullptr;
    Json clips = Json::array();
    for (const auto& c : engine->clips()) clips.push_back(clipJson(*engine, *c, ctx.clockStart()));
    Json manual = nullptr;
    if (engine->manualClip())
        manual = {{"number", engine->manualClip()->cue.number.toStdString()},
                  {"position", rounded(engine->manualPosition())},
                  {"outgoing", engine->manualOutgoing().size()}};
    Json testSignal = nullptr;
    if (const auto& t = engine->testSignal()) {
        Json output = nullptr;
        // Outputs are numbered from 1 by their place in the engine's list. The test on outputID in
        // the loop condition keeps the comparison from reading an empty optional; with no ID or no
        // match the value stays null.
        for (size_t i = 0; t->outputID && i < engine->outputs().size(); ++i)
            if (engine->outputs()[i].id == *t->outputID) output = i + 1;
        testSignal = {{"pattern", testSignalKey(t->pattern).toStdString()}, {"output", output}, {"showLabel", t->showLabel}};
    }
    return {{"clips", clips},
            {"testSignal", testSignal},
            {"preview", engine->previewClip() ? Json(engine->previewClip()->cue.number.toStdString()) : Json(nullptr)},
            {"lastError", engine->lastError() ? Json(engine->lastError()->toStdString()) : Json(nullptr)},
            {"manual", manual},
            {"pending", engine->pendingCount()},
            {"renders", engine->renderCount()}};
}

const bool registeredEngine = probe::registerScriptEngine(
    [](probe::ScriptContext& ctx) -> std::unique_ptr<PlaybackApi> {
        // Kept under the PlaybackEngine type until its address is stored, because the dump needs
        // more than the PlaybackApi interface that is returned.
        std::unique_ptr<PlaybackEngine> engine;
        if (ctx.real)
            engine = std::make_unique<RealProbeEngine>(ctx);
        else
            engine = std::make_unique<ProbeEngine>(ctx);
        // A borrowed pointer: ownership goes to the caller through the return value, so this one
        // is good only while the caller keeps the engine.
        ctx.playback = engine.get();
        return engine;
    });
const bool registeredSection = probe::registerDumpSection("engine", engineSection);

}  // namespace
