// The real playback engine inside `zevor-probe run`: fake players on the
// run's virtual clock, media read in the caller's turn, and an "engine"
// section in `dump` with the clips as they stand.
#include "Script.h"

#include "playback/FakeMediaPlayer.h"
#include "playback/PlaybackEngine.h"
#include "playback/WorkRunner.h"

#include <memory>

namespace {

using namespace zevor;

// The backend and loader live as long as the engine that uses them.
struct ProbeEngineParts {
    ProbeEngineParts(VirtualTime& time) : backend(time, time) {}
    FakeMediaBackend backend;
    InlineRunner runner;
};

struct ProbeEngine final : ProbeEngineParts, PlaybackEngine {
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
    explicit ProbeEngine(probe::ScriptContext& ctx) : ProbeEngineParts(ctx.time), PlaybackEngine(services(*this, ctx)) {}
};

double rounded(double v) { return std::isfinite(v) ? std::round(v * 1e6) / 1e6 : 0.0; }

Json screenNames(const PlaybackEngine& engine, const std::vector<QUuid>& ids) {
    Json out = Json::array();
    for (const auto& id : ids) {
        auto screen = engine.layout().screen(id);
        out.push_back(screen ? screen->name.toStdString() : id.toString(QUuid::WithoutBraces).toUpper().toStdString());
    }
    return out;
}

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
            {"elements", clip.elements.size()}};
}

Json engineSection(probe::ScriptContext& ctx) {
    auto* engine = dynamic_cast<PlaybackEngine*>(ctx.engine.get());
    if (!engine) return nullptr;
    Json clips = Json::array();
    for (const auto& c : engine->clips()) clips.push_back(clipJson(*engine, *c, ctx.startTime));
    Json manual = nullptr;
    if (engine->manualClip())
        manual = {{"number", engine->manualClip()->cue.number.toStdString()},
                  {"position", rounded(engine->manualPosition())},
                  {"outgoing", engine->manualOutgoing().size()}};
    return {{"clips", clips},
            {"preview", engine->previewClip() ? Json(engine->previewClip()->cue.number.toStdString()) : Json(nullptr)},
            {"lastError", engine->lastError() ? Json(engine->lastError()->toStdString()) : Json(nullptr)},
            {"manual", manual},
            {"pending", engine->pendingCount()},
            {"renders", engine->renderCount()}};
}

const bool registeredEngine = probe::registerScriptEngine(
    [](probe::ScriptContext& ctx) -> std::unique_ptr<PlaybackApi> { return std::make_unique<ProbeEngine>(ctx); });
const bool registeredSection = probe::registerDumpSection("engine", engineSection);

}  // namespace
