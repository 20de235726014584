// `calibration output|camera|settle|start|wait|cancel|reset|quad|lit|grid|apply`:
// the run's calibration controller, made at its first line, and its `dump` section.
#include "verb_calibration_run.h"

#include "calibration/CalibrationController.h"
#include "playback/PlaybackEngine.h"

#include <memory>

using namespace zevor;

namespace probe {

namespace {

// Runs the plain `calibration` lines of a script against one controller, kept in `ctx.parts` so
// that later lines and the dump meet the same one. A line goes first to the handlers other files
// registered, then to the built-in words. The first built-in word that finds a playback engine
// makes the controller, after the camera hooks have filled its sources. From then on its phase
// changes are logged, and the dump reads that log beside the controller's current state.
std::vector<CalibrationLine>& moreLines() {
    static std::vector<CalibrationLine> all;
    return all;
}

// Built at first use, because hooks are registered by namespace-scope constants in other files,
// whose initialisation order is not fixed.
std::vector<CalibrationCameraHook>& cameraHooks() {
    static std::vector<CalibrationCameraHook> all;
    return all;
}

// Every phase the controller went through, in order.
struct PhasesSeen {
    QStringList phases;
};

// Held apart from the controller, so the signal handler and the dump share one list.
std::shared_ptr<PhasesSeen> phasesOf(ScriptContext& ctx) {
    auto& part = ctx.parts["calibrationPhases"];
    if (!part) part = std::make_shared<PhasesSeen>();
    return std::static_pointer_cast<PhasesSeen>(part);
}

// With `make` false and no controller yet, the entry stays empty and the cast gives null.
std::shared_ptr<CalibrationController> controllerOf(ScriptContext& ctx, bool make) {
    auto& part = ctx.parts["calibrationController"];
    if (!part && make) {
        CalibrationController::Services s;
        s.controller = ctx.controller.get();
        s.engine = ctx.playback;
        s.settings = &ctx.settings;
        s.scheduler = &ctx.scheduler();
        s.cameras.scheduler = &ctx.scheduler();
        s.cameras.clock = &ctx.clock();
        s.decoder = &ctx.work;
        // The hooks must run before the construction below, which takes the finished sources.
        for (const auto& hook : cameraHooks()) hook(ctx, s.cameras);
        auto c = std::make_shared<CalibrationController>(s);
        const auto seen = phasesOf(ctx);
        // The starting phase is written by hand, since the signal tells only of later changes.
        seen->phases << c->phase().describe();
        // The handler holds a raw pointer: a shared one kept in the controller's own connection
        // would keep it alive for good.
        QObject::connect(c.get(), &CalibrationController::phaseChanged, c.get(),
                         [seen, raw = c.get()] { seen->phases << raw->phase().describe(); });
        // The controller goes before the controller and engine it points at.
        ctx.beforeControllerGoes.push_back([&ctx] { ctx.parts.erase("calibrationController"); });
        part = c;
    }
    return std::static_pointer_cast<CalibrationController>(part);
}

std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

Json point(QPointF p) { return Json::array({p.x(), p.y()}); }

// A dump does not make a controller: without one it returns the discarded value, which differs
// from null.
Json section(ScriptContext& ctx) {
    const auto c = controllerOf(ctx, false);
    if (!c) return Json(Json::value_t::discarded);
    Json j = Json::object();
    j["phase"] = c->phase().describe().toStdString();
    Json phases = Json::array();
    for (const QString& p : phasesOf(ctx)->phases) phases.push_back(p.toStdString());
    j["phases"] = phases;
    // Numbers outputs from 1, as `calibration output` does: the second output gives 2. An id that
    // no output has leaves `outputID` null.
    int index = 0;
    j["outputID"] = nullptr;
    if (ctx.playback && c->outputID())
        for (const auto& o : ctx.playback->outputs()) {
            ++index;
            if (o.id == *c->outputID()) j["outputID"] = index;
        }
    j["cameraID"] = c->cameraID().toStdString();
    Json cams = Json::array();
    for (const auto& cam : c->cameras()) cams.push_back(Json::array({cam.id.toStdString(), cam.name.toStdString()}));
    j["cameras"] = cams;
    j["settle"] = c->settle();
    j["gridSize"] = c->gridSize();
    Json quad = Json::array();
    for (const QPointF& p : c->quad()) quad.push_back(point(p));
    j["quad"] = quad;
    // The size is clamped for this request only: a `gridSize` of 12 would be dumped as 12, with
    // the grid for 9.
    if (const auto grid = c->cameraGrid(std::clamp(c->gridSize(), 2, 9))) {
        Json g = Json::array();
        for (const QPointF& p : *grid) g.push_back(point(p));
        j["grid"] = g;
    } else {
        j["grid"] = nullptr;
    }
    j["cameraProblem"] = c->cameraProblem() ? Json(c->cameraProblem()->toStdString()) : Json(nullptr);
    j["appliedMessage"] = c->appliedMessage() ? Json(c->appliedMessage()->toStdString()) : Json(nullptr);
    if (const auto& m = c->map()) {
        Json map = Json::object();
        map["width"] = m->width;
        map["height"] = m->height;
        map["validCount"] = m->validCount();
        if (const auto lit = m->litCorners()) {
            Json corners = Json::array();
            for (const QPointF& p : *lit) corners.push_back(point(p));
            map["litCorners"] = corners;
        } else {
            map["litCorners"] = nullptr;
        }
        j["map"] = map;
    } else {
        j["map"] = nullptr;
    }
    j["locked"] = c->exposureLocked();
    return j;
}

const bool registered = registerDumpSection("calibration", section);

}  // namespace

std::shared_ptr<CalibrationController> calibrationControllerOf(ScriptContext& ctx, bool make) {
    return controllerOf(ctx, make);
}

// Returns true so that a caller can register while initialising a constant.
bool registerCalibrationLine(CalibrationLine line) {
    moreLines().push_back(std::move(line));
    return true;
}

// Hooks are read when the controller is made; one added later does not reach it.
bool registerCalibrationCameras(CalibrationCameraHook hook) {
    cameraHooks().push_back(std::move(hook));
    return true;
}

// The outer optional tells whether the line was taken; the inner one holds an error message, or
// nothing on success.
std::optional<std::optional<QString>> calibrationRunVerb(ScriptContext& ctx, const QStringList& w, QTextStream& out) {
    // Other handlers come first so they can claim longer forms of a built-in word, such as `camera
    // synthetic …`; the first to answer wins.
    for (const auto& line : moreLines())
        if (auto handled = line(ctx, w, out)) return handled;
    static const QStringList verbs = {"output", "camera", "settle", "start", "wait", "cancel",
                                      "reset",  "quad",   "lit",    "grid",  "apply"};
    if (w.isEmpty() || !verbs.contains(w[0])) return std::nullopt;
    // Tested before the controller is made, which is given this engine, and before `output`
    // dereferences it.
    if (!ctx.playback) return std::optional<QString>(QStringLiteral("«calibration %1» vuole il motore di riproduzione").arg(w[0]));
    const auto c = controllerOf(ctx, true);
    const QString& what = w[0];
    const auto bad = [&](const QString& usage) {
        return std::optional<QString>(QStringLiteral("«calibration %1» vuole %2").arg(what, usage));
    };
    if (what == "output") {
        bool ok = false;
        const int n = w.value(1).toInt(&ok);
        const auto& outs = ctx.playback->outputs();
        // A missing word reads as empty and fails `toInt`. With two outputs, 1 and 2 pass and
        // become indices 0 and 1.
        if (w.size() != 2 || !ok || n < 1 || n > int(outs.size())) return bad(QStringLiteral("il numero di un'uscita, da 1"));
        c->setOutputID(outs[size_t(n - 1)].id);
    } else if (what == "camera") {
        if (w.size() != 2) return bad(QStringLiteral("l'id di una camera"));
        // The list is refreshed before the id is chosen, and the camera is opened only after that.
        c->refreshCameras();
        c->setCameraID(w[1]);
        c->openCamera();
    } else if (what == "settle") {
        const auto s = number(w.value(1));
        if (w.size() != 2 || !s) return bad(QStringLiteral("i secondi d'attesa"));
        c->setSettle(*s);
    } else if (what == "start" && w.size() == 1) {
        c->start();
    } else if (what == "wait" && w.size() == 1) {
        // Until done or failed, at most 120 s of virtual time.
        for (int i = 0; i < 12000 && c->phase().running(); ++i) ctx.time.advance(0.01);
    } else if ((what == "cancel" || what == "reset") && w.size() == 1) {
        c->reset();
    } else if (what == "quad") {
        if (w.size() != 9) return bad(QStringLiteral("otto numeri: X0 Y0 … X3 Y3"));
        // Corner i sits in words 1+2i and 2+2i, so corner 3 uses words 7 and 8. The quad is set
        // only once all eight parse; a bad number leaves the old one.
        CalibrationController::Quad q;
        for (int i = 0; i < 4; ++i) {
            const auto x = number(w[1 + 2 * i]), y = number(w[2 + 2 * i]);
            if (!x || !y) return bad(QStringLiteral("otto numeri: X0 Y0 … X3 Y3"));
            q[size_t(i)] = QPointF(*x, *y);
        }
        c->setQuad(q);
    } else if (what == "lit" && w.size() == 1) {
        // Without a map, or without lit corners in it, the line succeeds and changes nothing.
        if (c->map())
            if (const auto lit = c->map()->litCorners()) c->setQuad(CalibrationController::inset(*lit));
    } else if (what == "grid") {
        bool ok = false;
        const int n = w.value(1).toInt(&ok);
        if (w.size() != 2 || !ok) return bad(QStringLiteral("un numero intero"));
        c->setGridSize(n);
    } else if (what == "apply" && w.size() == 1) {
        c->apply();
    } else {
        // Reached by a known word with surplus words, such as `start now`.
        return bad(QStringLiteral("nient'altro"));
    }
    // An empty inner value inside a set outer one: handled, no error. A plain `nullopt` would say
    // the line was not ours.
    return std::optional<QString>();
}

}  // namespace probe
