// `zevor-probe run` verbs for the "Proiettori e mapping" window, offscreen:
// `mapping open [W H]`, `close fine|box`, `output N`, `add-output`,
// `remove-output`, `mode …`, `switch active|grid|advanced on|off`,
// `setkind …`, `select N`, `editsource on|off`, `drag X0 Y0 X1 Y1 [steps N]`;
// and the dump section "mapping" (null while closed).
#include "verb_mapping.h"

#include "mapping/WarpOverlay.h"
#include "mapping/views/ItemSections.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingEditorWindow.h"
#include "playback/PlaybackEngine.h"

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>

#include <cmath>
#include <map>
#include <memory>

namespace probe {

namespace {

using namespace zevor;

// The window of the run and what is known about its closing. There is one at a time; the verbs,
// the dump section and mappingWindow() all reach it through state().
struct Open {
    std::unique_ptr<MappingEditorWindow> window;
    QSizeF offered{1000, 600};
    // Set while the window is being destroyed, so that a closeWindow() called from within that
    // destruction returns at once.
    bool closing = false;
    bool closeAsked = false;  // by "Fine"; done once the verb is over
};

Open& state() {
    static Open o;
    return o;
}

// Other files add their words from static initialisers, whose order across files isn't fixed. A
// static inside a function is built on the first call, so the map exists whichever file registers
// first. The same holds for extraFields().
std::map<QString, MappingVerb>& extraVerbs() {
    static std::map<QString, MappingVerb> all;
    return all;
}

std::map<std::string, MappingField>& extraFields() {
    static std::map<std::string, MappingField> all;
    return all;
}

// Two decimals, so that tiny floating-point differences don't show in the dump: 3.14159 gives
// 3.14. JSON has no NaN or infinity, so those become 0.
Json rounded(double v) { return std::isfinite(v) ? std::round(v * 100) / 100 : 0.0; }

// Only the exact lower-case words count. The empty result lets callers tell a wrong word from
// "off".
std::optional<bool> onOff(const QString& s) {
    if (s == u"on") return true;
    if (s == u"off") return false;
    return std::nullopt;
}

// Does nothing when no window is open, so callers needn't ask first. It destroys the window and
// with it all its widgets: pointers and references into it end here.
void closeWindow() {
    auto& s = state();
    if (!s.window || s.closing) return;
    s.closing = true;
    s.window.reset();
    s.closing = false;
}

// Delivers the event directly and returns once it is handled. The point is in the widget's own
// coordinates. A move names no button as its cause, while the held buttons are given by the
// caller: left during press and move, none on release.
void sendMouse(QWidget& to, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, to.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&to, &e);
}

std::optional<QString> openWindow(ScriptContext& ctx, const QStringList& parts) {
    QSizeF size(1000, 600);
    // Three parts are "open" with width and height; "open" alone keeps the 1000 by 600 set above.
    // A lone width is refused below.
    if (parts.size() == 3) {
        std::vector<double> v;
        if (auto e = probe::lineNumbers(parts, 1, 2, v)) return e;
        if (v[0] < 0 || v[1] < 0 || v[0] > 16384 || v[1] > 16384)
            return QStringLiteral("«mapping open» vuole una misura da 0 a 16384 punti");
        size = QSizeF(v[0], v[1]);
    } else if (parts.size() != 1) {
        return QStringLiteral("«mapping open» vuole nessuna misura o larghezza e altezza");
    }
    // An open window is replaced, not reused. This comes after the size check, so a wrong size
    // leaves the present window as it was.
    closeWindow();
    MappingEditorWindow::Services services;
    services.engine = ctx.playback;
    services.settings = &ctx.settings;
    services.livePicture = false;
    // Only notes the wish. The call can come from inside the window's own code, as with finish(),
    // and destroying the window there would pull it away from under the method still running.
    // CloseWhenAsked in mappingVerb does it later.
    services.close = [] { state().closeAsked = true; };
    auto& s = state();
    s.window = std::make_unique<MappingEditorWindow>(*ctx.controller, std::move(services));
    installWarpSections(*s.window);
    // The window goes with the run's controller, before the application does.
    QObject::connect(ctx.controller.get(), &QObject::destroyed, [] { state().window.reset(); });
    s.window->show();
    s.window->canvas().setOfferedSize(size);
    s.offered = size;
    // Handles what showing and sizing the window have posted, so that the next verb or dump meets
    // a settled window.
    QApplication::processEvents();
    return std::nullopt;
}

// Finds the checkbox by its object name, which must therefore match the table. An unknown word and
// a missing checkbox both give null, and the caller answers both with the same text.
QCheckBox* headerSwitch(MappingEditorWindow& w, const QString& which) {
    static const std::map<QString, const char*> names = {
        {QStringLiteral("active"), "mappingActive"},
        {QStringLiteral("grid"), "mappingGrid"},
        {QStringLiteral("advanced"), "mappingAdvanced"}};
    const auto it = names.find(which);
    return it == names.end() ? nullptr : w.findChild<QCheckBox*>(QString::fromLatin1(it->second));
}

// An empty result means the verb was done; a text is the error to report. Every word but "open"
// needs a window. Built-in words are tried first and registered ones after them, so a registered
// word with a built-in name is never reached.
std::optional<QString> mappingVerb(ScriptContext& ctx, const QString& args, QTextStream&) {
    const QStringList parts = args.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("«mapping» conosce open, close, output, add-output, remove-output, mode, switch, "
                              "setkind, select, editsource, drag");
    const QString what = parts[0];
    // Comes before the window check and the closing guard, as it is the one word that works
    // without a window.
    if (what == u"open") return openWindow(ctx, parts);
    auto& s = state();
    // Its destructor runs on every return below, errors included, when nothing in this function
    // uses the window any more. The flag is cleared first, so that it can't carry over to a window
    // opened later.
    struct CloseWhenAsked {
        ~CloseWhenAsked() {
            if (!state().closeAsked) return;
            state().closeAsked = false;
            closeWindow();
        }
    } closeWhenAsked;
    if (!s.window) return QStringLiteral("la finestra del mapping non è aperta: «mapping open» prima");
    MappingEditorWindow& w = *s.window;
    MappingEditorState& st = w.state();
    if (what == u"close") {
        if (parts.size() == 2 && parts[1] == u"fine") {
            // The window may answer with services.close, which sets closeAsked; the guard then
            // destroys it as this function returns.
            w.finish();
        } else if (parts.size() == 2 && parts[1] == u"box") {
            // close() sends the window its close event, as the title bar's button does. By itself
            // that may leave the widget merely hidden, so closeWindow() destroys it. After this, w
            // and st refer to nothing.
            w.close();
            closeWindow();
        } else {
            return QStringLiteral("«mapping close» vuole fine oppure box");
        }
    } else if (what == u"output") {
        bool ok = false;
        // ok stays false unless there is exactly one argument and it is an integer, so one test
        // below covers both mistakes.
        const int n = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
        const auto& outputs = ctx.controller->engine().outputs();
        if (!ok || n < 1 || size_t(n) > outputs.size())
            return QStringLiteral("«mapping output» vuole un numero da 1 a ") + QString::number(outputs.size());
        // Scripts count outputs from 1: "output 1" is outputs[0]. The check for n < 1 comes before
        // the cast to size_t, which would turn a negative number into a huge one.
        st.chooseOutput(outputs[size_t(n - 1)].id);
    } else if (what == u"add-output") {
        st.addOutput();
    } else if (what == u"remove-output") {
        // Asked here so that a script gets an error where the window wouldn't offer the removal.
        if (!st.removeEnabled()) return QStringLiteral("l'ultima uscita non si può eliminare");
        st.removeCurrentOutput();
    } else if (what == u"mode") {
        const auto mode = parts.size() == 2 ? mappingModeFromName(parts[1]) : std::nullopt;
        if (!mode) return QStringLiteral("«mapping mode» vuole projector, corners, surfaces o masks");
        // A mode can exist by name and still not be offered at the moment. A script is held to the
        // modes that an operator could choose.
        const auto modes = st.visibleModes();
        if (std::find(modes.begin(), modes.end(), *mode) == modes.end())
            return QStringLiteral("il modo «") + mappingModeLabel(*mode) + QStringLiteral("» non è offerto ora");
        st.setMode(*mode);
    } else if (what == u"switch") {
        QCheckBox* box = parts.size() == 3 ? headerSwitch(w, parts[1]) : nullptr;
        const auto on = parts.size() == 3 ? onOff(parts[2]) : std::nullopt;
        if (!box || !on) return QStringLiteral("«mapping switch» vuole active, grid o advanced e poi on oppure off");
        // A click on a disabled button does nothing, and without this test the script would take
        // that for success.
        if (!box->isEnabled()) return QStringLiteral("l'interruttore non è disponibile");
        // A click toggles, so it is sent only when the state differs; "on" for a switch already on
        // changes nothing. click() also raises the signals of a user's click, which setChecked()
        // would not do in full.
        if (box->isChecked() != *on) box->click();
    } else if (what == u"setkind") {
        std::optional<WarpKind> kind;
        if (parts.size() == 2) kind = json::enumFromText(kWarpKindTexts, parts[1].toStdString());
        if (!kind) return QStringLiteral("«mapping setkind» vuole corners, mesh o polygon");
        auto editing = st.warpEditing();
        if (!editing) return QStringLiteral("in questo modo non si modifica nessuna deformazione");
        editing->setKind(*kind);
    } else if (what == u"select") {
        bool ok = false;
        const int n = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
        if (!ok) return QStringLiteral("«mapping select» vuole un numero");
        // The number is passed on as it stands: it isn't counted from 1 as with "output", and no
        // range is checked here.
        st.setSelectedCorner(n);
    } else if (what == u"editsource") {
        const auto on = parts.size() == 2 ? onOff(parts[1]) : std::nullopt;
        if (!on) return QStringLiteral("«mapping editsource» vuole on oppure off");
        st.setEditSource(*on);
    } else if (what == u"drag") {
        std::vector<double> v;
        int steps = 4;
        if (auto e = probe::dragArguments(parts, QStringLiteral("mapping"), v, steps)) return e;
        // The overlay belongs to the window and to the current mode. The drag's coordinates are
        // its own, with the origin at its top left corner.
        QWidget* overlay = w.canvas().modeOverlay(st.mode());
        if (!overlay) return QStringLiteral("in questo modo la tela non ha nulla da trascinare");
        const QPointF from(v[0], v[1]), to(v[2], v[3]);
        sendMouse(*overlay, QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The moves divide the way evenly and the last one lands on the end point: from x 0 to 100
        // in 4 steps they go to 25, 50, 75 and 100. The release then happens where the last move
        // was.
        for (int i = 1; i <= steps; ++i) {
            // A handler may have closed the window during the drag, and the overlay goes with it.
            // Asked anew before each event for that reason.
            if (!s.window) break;
            sendMouse(*overlay, QEvent::MouseMove, from + (to - from) * (double(i) / steps), Qt::LeftButton);
        }
        if (s.window) sendMouse(*overlay, QEvent::MouseButtonRelease, to, Qt::NoButton);
    } else if (auto it = extraVerbs().find(what); it != extraVerbs().end()) {
        return it->second(ctx, w, parts);
    } else {
        return QStringLiteral("«mapping» non conosce «") + what + QStringLiteral("»");
    }
    // Lets queued updates run before the next verb or dump looks at the window. The closing guard
    // acts after this.
    QApplication::processEvents();
    return std::nullopt;
}

Json point(QPointF p) { return Json::array({rounded(p.x()), rounded(p.y())}); }

Json mappingSection(ScriptContext& ctx) {
    auto& s = state();
    if (!s.window) return nullptr;
    MappingEditorWindow& w = *s.window;
    MappingEditorState& st = w.state();
    const OutputConfig cur = st.current();
    const auto& outputs = ctx.controller->engine().outputs();
    // Counted from 1 as the "output" verb does, so the number can be fed back to it; 0 means the
    // current output isn't among the engine's.
    int index = 0;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].id == cur.id) index = int(i) + 1;

    Json modes = Json::array();
    for (MappingMode m : st.visibleModes()) modes.push_back(mappingModeName(m).toStdString());
    const QRectF pic = w.canvas().pictureRect();

    // These four keep their null or empty value when the mode has no warp target, so the section
    // has the same keys in every mode.
    Json target = nullptr;
    Json handles = Json::array();
    Json lines = Json::array();
    Json warp = nullptr;
    if (const auto t = st.warpTarget()) {
        if (t->isMain()) {
            target = "main";
        } else {
            const auto surface = cur.mapping.surface(t->surfaceID());
            // Null when the target's id no longer belongs to a surface of this output.
            target = surface ? Json(surface->name.toStdString()) : Json(nullptr);
        }
        const auto editing = st.warpEditing();
        // Built afresh from the editing, the picture's size, the side shown and the region,
        // without asking the canvas's overlay widget. Handles and lines are thus given for the
        // picture's size reported as "picture".
        const WarpOverlay o(*editing, pic.size(), st.editSource(), cur.region);
        for (const auto& h : o.handles(st.selectedCorner()))
            handles.push_back({{"index", h.index},
                               {"label", h.label ? Json(h.label->toStdString()) : Json(nullptr)},
                               {"x", rounded(h.centre.x())},
                               {"y", rounded(h.centre.y())},
                               {"size", rounded(h.size)},
                               {"selected", h.selected}});
        for (const auto& l : o.lines()) {
            Json pts = Json::array();
            for (const QPointF& p : l.points) pts.push_back(point(p));
            lines.push_back({{"points", pts}, {"dashed", l.dashed}, {"closed", l.closed}});
        }
        Json corners = Json::array();
        // Not rounded, unlike the handles: these are normalised points, where two decimals would
        // hide small moves.
        for (const NormPoint& p : editing->corners()) corners.push_back(Json::array({p.x, p.y}));
        warp = editing->warp().toJson();
        // Set after toJson(), so the key holds the corners that the editing reports, whatever the
        // warp's own JSON has under it.
        warp["corners"] = corners;
    }
    Json referenceOn = Json::array();
    bool testPattern = false;
    // A run without playback leaves the test pattern false and the list empty.
    if (ctx.playback) {
        testPattern = ctx.playback->showTestPattern();
        // Walks the outputs and looks each one up, so the names come in the outputs' order.
        for (const auto& o : outputs)
            if (ctx.playback->referenceOnOutputs().count(o.id)) referenceOn.push_back(o.name.toStdString());
    }
    const QSize size = st.outputSize();
    const auto region = st.regionLabel();
    Json out = {{"mode", mappingModeName(st.mode()).toStdString()},
                {"modes", modes},
                {"modeWidth", st.modePickerWidth()},
                {"output", index},
                {"outputName", cur.name.toStdString()},
                {"outputSize", Json::array({size.width(), size.height()})},
                {"picture", Json::array({rounded(pic.width()), rounded(pic.height())})},
                {"warpTarget", target},
                {"showingSource", st.showingSource()},
                {"selectedCorner", st.selectedCorner()},
                {"hint", st.hint().toStdString()},
                {"regionLabel", region ? Json(region->toStdString()) : Json(nullptr)},
                {"warning", st.outputsOffWarning()},
                {"testPattern", testPattern},
                {"referenceOn", referenceOn},
                {"removeEnabled", st.removeEnabled()},
                {"active", cur.mapping.enabled},
                {"advanced", st.showAdvanced()},
                {"editSource", st.editSource()},
                {"handles", handles},
                {"lines", lines},
                {"warp", warp}};
    // Added last, so a registered field replaces a built-in one of the same name.
    for (const auto& [name, field] : extraFields()) out[name] = field(ctx, w);
    return out;
}

// The variable exists for its initialiser, which registers the verb and the section before main's
// work begins. With &&, the section is registered only if the verb was accepted.
const bool registered =
    registerScriptVerb("mapping", mappingVerb) && registerDumpSection("mapping", mappingSection);

}  // namespace

// The pointer doesn't own the window and ends with it, so ask again in each verb and don't keep
// it.
MappingEditorWindow* mappingWindow() { return state().window.get(); }

// A word registered twice keeps the later verb. The fixed true lets the call stand in the
// initialiser of a static, where a value is needed.
bool registerMappingVerb(const char* word, MappingVerb verb) {
    extraVerbs()[QString::fromUtf8(word)] = std::move(verb);
    return true;
}

bool registerMappingField(const char* name, MappingField field) {
    extraFields()[name] = std::move(field);
    return true;
}

}  // namespace probe
