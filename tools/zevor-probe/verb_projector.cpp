// `zevor-probe run` words under `mapping` for the projector side of the
// mapping window (in mode "Proiettore"): name, display, test window, flips,
// edge blending, canvas portion, tiling and the LED wall; `mapping photo …`
// in every mode; the dump fields projector, blend, tiling, led and photo;
// and `zevor-probe pixelmap-preview MAP.json WxH OUT.png`.
#include "Verb.h"
#include "verb_mapping.h"

#include "control/ShowController.h"
#include "mapping/LEDWallLogic.h"
#include "mapping/PixelMapPreview.h"
#include "mapping/views/MappingEditorWindow.h"
#include "mapping/views/ProjectorSection.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/ProjectorSections.h"
#include "model/ShowFile.h"
#include "platform/RegularFile.h"
#include "platform/WorkRunner.h"

#include <QApplication>
#include <QPointer>
#include <QSlider>

#include <cmath>

namespace probe {

namespace {

using namespace zevor;

// The window's own sections (installed when it is made).
struct Plugged {
    ProjectorSection* projector = nullptr;
    ReferenceSection* reference = nullptr;
    ReferenceOverlayView* overlay = nullptr;
};

// The widgets are looked up again on each call, so no pointer is kept past the life of the window.
// Without a window all three are null, and the overlay is also null when the canvas holds another
// kind of widget; callers test the one they need.
Plugged plugged() {
    MappingEditorWindow* w = mappingWindow();
    if (!w) return {};
    return {w->findChild<ProjectorSection*>(), w->findChild<ReferenceSection*>(),
            qobject_cast<ReferenceOverlayView*>(w->canvas().referenceOverlay())};
}

// Keeps four decimals so that dumps compare cleanly: 0.333333 becomes 0.3333. NaN and infinity
// become 0, since JSON has no number for them.
Json rounded(double v) { return std::isfinite(v) ? std::round(v * 10000) / 10000 : 0.0; }
Json text(const QString& s) { return s.toStdString(); }
// An absent text becomes null, which keeps it apart from an empty one.
Json text(const std::optional<QString>& s) { return s ? Json(s->toStdString()) : Json(nullptr); }
Json list(const QStringList& l) {
    Json a = Json::array();
    for (const auto& s : l) a.push_back(s.toStdString());
    return a;
}
// Both forms give x, y, width, height in that order, so rectangles of either type read alike in a
// dump.
Json rect(const QRectF& r) { return Json::array({rounded(r.x()), rounded(r.y()), rounded(r.width()), rounded(r.height())}); }
Json rect(const PixelRect& r) { return Json::array({rounded(r.x), rounded(r.y), rounded(r.width), rounded(r.height)}); }

// The match is exact and case-sensitive. An empty result means "neither word", so callers must
// test the optional before they read the bool in it.
std::optional<bool> onOff(const QString& s) {
    if (s == u"on") return true;
    if (s == u"off") return false;
    return std::nullopt;
}

std::optional<double> number(const QString& s) {
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The words after `from`, joined, without surrounding quotes.
QString rest(const QStringList& parts, int from) {
    // The words are joined by single spaces, and just one outer pair of quotes is removed. The
    // size test keeps a lone quote character from counting as both ends. A `from` past the end
    // gives an empty string.
    QString s = parts.mid(from).join(QLatin1Char(' '));
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) s = s.mid(1, s.size() - 2);
    return s;
}

// Null in any other mode, even when the section widget exists; projectorVerb turns that null into
// the message of notProjector().
ProjectorSection* projectorSection(MappingEditorWindow& w) {
    if (w.state().mode() != MappingMode::projector) return nullptr;
    return plugged().projector;
}

std::optional<QString> notProjector() {
    return QStringLiteral("questa parola vale nel modo «Proiettore»: «mapping mode projector» prima");
}

// Takes either `blend on|off` or `blend FIELD VALUE`. The second form goes through the section's
// slider, so a script can set only what that slider can show. As with the other verbs here, an
// empty result means done and a text is the error to report.
std::optional<QString> blendVerb(ProjectorSection& p, const QStringList& parts) {
    using projector::BlendField;
    // parts[0] is the verb itself, so two words mean the switch form.
    if (parts.size() == 2) {
        const auto on = onOff(parts[1]);
        if (!on) return QStringLiteral("«mapping blend» vuole on, off oppure un bordo e un valore");
        p.setBlendOn(*on);
        return std::nullopt;
    }
    static const std::map<QString, BlendField> fields = {
        {QStringLiteral("left"), BlendField::left},     {QStringLiteral("right"), BlendField::right},
        {QStringLiteral("top"), BlendField::top},       {QStringLiteral("bottom"), BlendField::bottom},
        {QStringLiteral("gamma"), BlendField::gamma},   {QStringLiteral("curve"), BlendField::curve}};
    // The word count is tested before parts[1] and parts[2] are read; a wrong count ends in the
    // same message as an unknown field or a bad number.
    const auto it = parts.size() == 3 ? fields.find(parts[1]) : fields.end();
    const auto v = parts.size() == 3 ? number(parts[2]) : std::nullopt;
    if (it == fields.end() || !v)
        return QStringLiteral("«mapping blend» vuole left, right, top, bottom, gamma o curve e un valore");
    // Edge values are refused while blending is off, so the order in a script matters: `blend on`
    // comes first.
    if (!p.view().blendOn) return QStringLiteral("la sfumatura è spenta: «mapping blend on» prima");
    // isHidden() tells whether the slider itself was hidden, not whether it is on screen, so the
    // check also holds while the window is not shown.
    QSlider* slider = p.blendSlider(it->second);
    if (!slider || slider->isHidden()) return QStringLiteral("«") + parts[1] + QStringLiteral("» si vede solo con «Avanzate»");
    // Slider values: widths in percent (0…50, steps of 0.5), gamma 1…3, curve 1…4.
    int ticks = 0;
    // Gamma and curve go in as typed, but widths are typed in percent and blendTicks takes a
    // fraction: `blend left 12.5` passes 0.125.
    if (it->second == BlendField::gamma) ticks = projector::gammaTicks(*v);
    else if (it->second == BlendField::curve) ticks = projector::curveTicks(*v);
    else ticks = projector::blendTicks(*v / 100);
    // setValue() clamps to the slider's range. The next line reads the value back instead of using
    // ticks, so a number beyond the range ends at the nearest limit and the section gets the same
    // position that the slider shows.
    slider->setValue(ticks);
    p.moveBlendSlider(it->second, slider->value());
    return std::nullopt;
}

// Runs the `led` words on the LED wall section. Presets and walls are picked through the section's
// menus by their text; the other changes go straight to its editing object.
std::optional<QString> ledVerb(ScriptContext& ctx, ProjectorSection& p, const QStringList& parts) {
    LEDWallSection* led = p.ledWall();
    if (!led) return QStringLiteral("la sezione LED wall non c'è");
    ledwall::LEDWallEditing& e = led->editing();
    const QString what = parts.value(1);
    // The condition tests whether a word was recognised, not its value, so `led off` enters this
    // branch too. It comes before the enabled check below, otherwise `led on` could never switch
    // the map on.
    if (const auto on = parts.size() == 2 ? onOff(what) : std::nullopt) {
        e.setEnabled(*on);
        return std::nullopt;
    }
    // From here on each word needs an enabled map, the readings of unknown words included.
    if (!e.map().enabled) return QStringLiteral("la pixel map è spenta: «mapping led on» prima");
    if (what == u"preset") {
        // The name may hold spaces or be quoted, so all remaining words are taken as one. The
        // result is false when the menu has no such entry.
        if (!led->choosePreset(rest(parts, 2))) return QStringLiteral("il menu «Preset» non ha «") + rest(parts, 2) + QStringLiteral("»");
    } else if (what == u"wall") {
        if (!led->chooseWall(rest(parts, 2))) return QStringLiteral("il menu del wall non ha «") + rest(parts, 2) + QStringLiteral("»");
    } else if (what == u"set") {
        const QString field = parts.value(2);
        // Exactly four words: led, set, the field and its number.
        const auto v = parts.size() == 4 ? number(parts[3]) : std::nullopt;
        if (!v) return QStringLiteral("«mapping led set» vuole un campo e un numero");
        // Plain map fields are tried first, then the `wall.` and `slice.` prefixes.
        if (const auto f = ledwall::mapFieldNamed(field)) {
            e.setValue(*f, *v);
        } else if (field.startsWith(u"wall.")) {
            // Skips the five characters of `wall.`, leaving the bare field name.
            const auto r = ledwall::rectFieldNamed(field.mid(5));
            if (!r) return QStringLiteral("campo sconosciuto: «") + field + QStringLiteral("»");
            e.setWallValue(*r, *v);
        } else if (field.startsWith(u"slice.")) {
            // Splits `slice.N.FIELD`. The search starts at 6, just after the prefix: in
            // `slice.2.x` the second dot is at 7, the number is "2" and the field is "x". Without
            // a second dot, n stays 0 and the check below refuses the word.
            const int dot = field.indexOf(QLatin1Char('.'), 6);
            bool ok = false;
            const int n = dot > 0 ? field.mid(6, dot - 6).toInt(&ok) : 0;
            const auto sf = dot > 0 ? ledwall::sliceFieldNamed(field.mid(dot + 1)) : std::nullopt;
            // A copy, so the bounds check and the id lookup work on one and the same list.
            const auto slices = e.map().slices;
            // Parts count from 1 in scripts. n < 1 is tested before the cast to size_t, where a
            // negative number would turn into a huge one.
            if (!ok || n < 1 || size_t(n) > slices.size() || !sf)
                return QStringLiteral("«") + field + QStringLiteral("»: parte o campo sconosciuto");
            // The script's position is turned into the part's id here, because the editing calls
            // address parts by id.
            e.setSliceValue(slices[size_t(n - 1)].id, *sf, *v);
        } else {
            return QStringLiteral("campo sconosciuto: «") + field + QStringLiteral("»");
        }
    } else if (what == u"fold") {
        e.autoFold();
    } else if (what == u"canvas") {
        // The word is refused whenever the matching button would not be offered for the current
        // layout and map, so a script can't do more than the window allows.
        if (!ledwall::canvasButtonShown(ctx.controller->engine().layout(), e.map()))
            return QStringLiteral("«Tela grande come il wall» non c'è ora");
        e.canvasLikeWall();
    } else if (what == u"add-part") {
        e.addPart();
    } else if (what == u"remove-part") {
        bool ok = false;
        // value(2) is an empty string when the number is missing; toInt then clears ok and the
        // range message is returned.
        const int n = parts.value(2).toInt(&ok);
        const auto slices = e.map().slices;
        if (!ok || n < 1 || size_t(n) > slices.size())
            return QStringLiteral("«mapping led remove-part» vuole un numero da 1 a ") + QString::number(slices.size());
        e.removePart(slices[size_t(n - 1)].id);
    } else {
        return QStringLiteral("«mapping led» conosce on, off, preset, wall, set, fold, canvas, add-part, remove-part");
    }
    return std::nullopt;
}

// Handles the reference photo and needs no particular mode. The known words are tried first and
// whatever remains is taken as a file path, so the order of the branches decides what counts as a
// path.
std::optional<QString> photoVerb(ScriptContext& ctx, const QStringList& parts) {
    ReferenceSection* r = plugged().reference;
    if (!r) return QStringLiteral("la sezione della foto non c'è");
    const QString what = parts.value(1);
    // Read once, before any change; `show` and `set` refuse to work without a photo.
    const bool has = r->view().hasPhoto;
    if (what == u"show") {
        const auto on = onOff(parts.value(2));
        if (!on || parts.size() != 3) return QStringLiteral("«mapping photo show» vuole on oppure off");
        if (!has) return QStringLiteral("l'uscita non ha una foto");
        r->setShown(*on);
    } else if (what == u"set") {
        const auto f = referencephoto::fieldNamed(parts.value(2));
        const auto v = parts.size() == 4 ? number(parts[3]) : std::nullopt;
        if (!f || !v) return QStringLiteral("«mapping photo set» vuole opacity, scale, offsetX o offsetY e un numero");
        if (!has) return QStringLiteral("l'uscita non ha una foto");
        r->setValue(*f, *v);
    } else if (what == u"center" && parts.size() == 2) {
        // This branch needs exactly two words. With more, as in `photo center stage.png`, the
        // words fall through to the last branch and are read as the path "center stage.png".
        // `show` and `set` never fall through in this way.
        r->center();
    } else if (what == u"remove" && parts.size() == 2) {
        r->removePhoto();
    } else if (parts.size() >= 2) {
        // As chosen in the panel.
        ctx.panels.queuePaths({rest(parts, 1)});
        // The path is queued before this call, so the choice finds its answer waiting instead of
        // needing a person at a file panel.
        r->choose();
    } else {
        return QStringLiteral("«mapping photo» vuole un file, show, set, center o remove");
    }
    return std::nullopt;
}

// `mapping connect NAME WxH [main]`: one more display of the run's fake list.
std::optional<QString> connectVerb(ScriptContext& ctx, const QStringList& parts) {
    // The fourth word counts only if it is exactly `main`; any other fourth word makes the size
    // check below refuse the line.
    const bool main = parts.size() == 4 && parts[3] == u"main";
    const QStringList wh = parts.value(2).split(QLatin1Char('x'));
    bool okW = false, okH = false;
    // Splits on a lowercase x: `1920x1080` gives 1920 and 1080. With one part or three, both flags
    // stay false and the line is refused.
    const int width = wh.size() == 2 ? wh[0].toInt(&okW) : 0, height = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
    // A display can report a side of 0, and the windows must bear it.
    if ((parts.size() != 3 && !main) || !okW || !okH || width < 0 || height < 0 || width > 16384 || height > 16384)
        return QStringLiteral("«mapping connect» vuole un nome senza spazi, LxA e, se è il principale, main");
    // The list is taken, extended and set as a whole, so the displays already connected stay. The
    // new display's id is computed from its name.
    auto screens = ctx.displays.screens();
    screens.push_back({displayIdForName(parts[1]), parts[1], QSize(width, height), main});
    ctx.displays.set(screens);
    // Must follow set(), so that the controller reads the list with the new display in it.
    ctx.controller->refreshScreens();
    return std::nullopt;
}

// Single entry point for all the words registered below; parts[0] tells which one was used. An
// empty result means success and a text is the error for the script.
std::optional<QString> projectorVerb(ScriptContext& ctx, MappingEditorWindow& w, const QStringList& parts) {
    const QString what = parts[0];
    // `photo` and `connect` are handled before the mode check because they are valid in every
    // mode.
    if (what == u"photo") return photoVerb(ctx, parts);
    if (what == u"connect") return connectVerb(ctx, parts);
    ProjectorSection* p = projectorSection(w);
    if (!p) return notProjector();
    if (what == u"name") {
        if (parts.size() < 2) return QStringLiteral("«mapping name» vuole un testo");
        p->typeName(rest(parts, 1));
    } else if (what == u"display") {
        const QString name = rest(parts, 1);
        // Entry 0 of the menu is the choice of no display, so entry i belongs to screens()[i - 1]:
        // entry 2 is the second screen. This relies on the menu listing the screens in the
        // controller's order.
        const QStringList entries = p->view().displays;
        int index = -1;
        // Setting the index here also stops the loop before its first pass, so `none` always means
        // entry 0, even if a screen has that name.
        if (name == u"none") index = 0;
        for (int i = 1; i < entries.size() && index < 0; ++i) {
            const auto& screen = ctx.controller->screens()[size_t(i - 1)];
            // Either the bare screen name or the full menu text will do. With equal names the
            // first one wins.
            if (screen.name == name || entries[i] == name) index = i;
        }
        if (index < 0) return QStringLiteral("nessun display «") + name + QStringLiteral("»");
        p->chooseDisplay(index);
    } else if (what == u"windowed" || what == u"flipH" || what == u"flipV") {
        const auto on = parts.size() == 2 ? onOff(parts[1]) : std::nullopt;
        if (!on) return QStringLiteral("«mapping ") + what + QStringLiteral("» vuole on oppure off");
        if (what == u"windowed") p->setWindowed(*on);
        else p->setFlip(what == u"flipH", *on);
    } else if (what == u"blend") {
        return blendVerb(*p, parts);
    } else if (what == u"region") {
        static const std::map<QString, projector::RegionField> fields = {
            {QStringLiteral("x"), projector::RegionField::x},
            {QStringLiteral("y"), projector::RegionField::y},
            {QStringLiteral("width"), projector::RegionField::width},
            {QStringLiteral("height"), projector::RegionField::height}};
        const auto it = parts.size() == 3 ? fields.find(parts[1]) : fields.end();
        // The first test guards the second: parts[2] is read only when there are exactly three
        // words. number() serves just to validate here; the text itself is handed on, as if typed
        // in the field.
        if (it == fields.end() || !number(parts[2]))
            return QStringLiteral("«mapping region» vuole x, y, width o height e una percentuale");
        if (!p->view().portionSection) return QStringLiteral("la porzione si cambia con «Avanzate»");
        p->typeRegion(it->second, parts[2]);
    } else if (what == u"portion") {
        // One view serves both the check and the lookup, so the index belongs to the list that was
        // tested.
        const auto v = p->view();
        if (!v.portionSection) return QStringLiteral("la porzione si cambia con «Avanzate»");
        const int i = int(v.portionEntries.indexOf(rest(parts, 1)));
        if (i < 0) return QStringLiteral("«Porzioni rapide» non ha «") + rest(parts, 1) + QStringLiteral("»");
        p->choosePortion(i);
    } else if (what == u"overlap") {
        const auto v = parts.size() == 2 ? number(parts[1]) : std::nullopt;
        // The limits apply to the number as typed, before rounding: 30.4 is refused although it
        // would round to 30, while 12.5 is accepted and becomes 13.
        if (!v || *v < 0 || *v > 30) return QStringLiteral("«mapping overlap» vuole un numero da 0 a 30");
        if (!p->view().tiling) return QStringLiteral("«Più proiettori» non c'è ora");
        p->setOverlap(int(std::lround(*v)));
    } else if (what == u"tile") {
        if (!p->view().tiling) return QStringLiteral("«Più proiettori» non c'è ora");
        p->tile();
    } else if (what == u"led") {
        return ledVerb(ctx, *p, parts);
    }
    // Lets queued events run, so the next word of the script finds the window up to date. Words
    // that return from their own function do not pass here.
    QApplication::processEvents();
    return std::nullopt;
}

// The constant exists only to run the lambda when the program starts. A new word needs its name in
// this list and a branch in projectorVerb.
const bool words = [] {
    for (const char* w : {"name", "display", "windowed", "flipH", "flipV", "blend", "region", "portion", "overlap",
                          "tile", "led", "photo", "connect"})
        registerMappingVerb(w, projectorVerb);
    return true;
}();

// ---- dump fields -------------------------------------------------------------------

const OutputConfig* edited(ScriptContext& ctx, MappingEditorWindow& w) {
    // The output the window is now editing, or null if there is none. Callers use the pointer at
    // once and do not keep it across edits.
    return ledwall::findOutput(ctx.controller->engine().outputs(), w.state().currentID());
}

// Registered at program start like the words above. Each reader looks its widgets up when the dump
// is made and gives null if something it needs is absent.
const bool fields = [] {
    registerMappingField("projector", [](ScriptContext& ctx, MappingEditorWindow& w) -> Json {
        // Takes the section directly, without the mode test of projectorSection(), so this field
        // is filled in other modes too as long as the section exists.
        ProjectorSection* p = plugged().projector;
        const OutputConfig* o = edited(ctx, w);
        if (!p || !o) return nullptr;
        const auto v = p->view();
        // Mixes the stored settings, from o, with the texts the window shows, from v, so a dump
        // reveals when the two differ. `display` is null for a negative index, and `regionTexts`
        // is null while the portion section is not offered.
        return {{"name", text(o->name)},
                {"displayID", o->displayID ? Json(*o->displayID) : Json(nullptr)},
                {"displayName", text(o->displayName)},
                {"windowed", o->windowed},
                {"flipH", o->flipH},
                {"flipV", o->flipV},
                {"region", Json::array({rounded(o->region.x), rounded(o->region.y), rounded(o->region.width),
                                        rounded(o->region.height)})},
                {"warning", text(v.warning)},
                {"portion", text(v.portion)},
                {"displays", list(v.displays)},
                {"display", v.display >= 0 ? text(v.displays.value(v.display)) : Json(nullptr)},
                {"regionTexts", v.portionSection ? list(v.regionTexts) : Json(nullptr)}};
    });
    registerMappingField("blend", [](ScriptContext& ctx, MappingEditorWindow& w) -> Json {
        ProjectorSection* p = plugged().projector;
        const OutputConfig* o = edited(ctx, w);
        if (!p || !o) return nullptr;
        Json rows = Json::array();
        // The rows carry the labels and texts as displayed, next to the stored numbers below.
        for (const auto& r : p->view().blend) rows.push_back(Json::array({text(r.label), text(r.text)}));
        const EdgeBlend& b = o->blend;
        return {{"enabled", b.enabled}, {"left", rounded(b.left)},   {"right", rounded(b.right)},
                {"top", rounded(b.top)},  {"bottom", rounded(b.bottom)}, {"gamma", rounded(b.gamma)},
                {"curve", rounded(b.curve)}, {"rows", rows}};
    });
    registerMappingField("tiling", [](ScriptContext&, MappingEditorWindow&) -> Json {
        ProjectorSection* p = plugged().projector;
        if (!p) return nullptr;
        const auto v = p->view();
        // Null here is the same condition under which `tile` and `overlap` are refused.
        if (!v.tiling) return nullptr;
        return {{"overlapText", text(v.overlapText)}, {"note", text(v.tilingNote)}};
    });
    registerMappingField("led", [](ScriptContext& ctx, MappingEditorWindow& w) -> Json {
        ProjectorSection* p = plugged().projector;
        const OutputConfig* o = edited(ctx, w);
        if (!p || !p->ledWall() || !o) return nullptr;
        const auto v = p->ledWall()->view();
        const PixelMap& m = o->pixelMap;
        Json slices = Json::array();
        for (const auto& s : m.slices)
            slices.push_back({{"name", text(s.name)}, {"source", rect(s.source)}, {"x", rounded(s.x)}, {"y", rounded(s.y)}});
        // The preview is laid out in a fixed 300 by 150 box, so these rectangles do not depend on
        // the size of the window.
        const auto placed = PixelMapPreview::place(m, {300, 150});
        Json previewSlices = Json::array();
        for (const auto& part : placed.parts) previewSlices.push_back({{"name", text(part.name)}, {"rect", rect(part.rect)}});
        return {{"enabled", m.enabled},
                {"signal", Json::array({rounded(m.outputWidth), rounded(m.outputHeight)})},
                {"cabinet", Json::array({rounded(m.cabinetWidth), rounded(m.cabinetHeight)})},
                {"wall", rect(m.wall)},
                {"slices", slices},
                {"wallLabel", text(v.wallLabel)},
                {"foldNote", text(v.foldNote)},
                {"warning", text(v.warning)},
                {"buttons", list(v.buttons)},
                {"presets", list(v.presets)},
                {"walls", list(v.walls)},
                {"preview", {{"signal", rect(placed.signal)}, {"slices", previewSlices}}}};
    });
    registerMappingField("photo", [](ScriptContext& ctx, MappingEditorWindow& w) -> Json {
        ReferenceSection* r = plugged().reference;
        const OutputConfig* o = edited(ctx, w);
        // An output without a photo gives null for the whole field, not an object of empty values.
        if (!r || !o || !o->reference) return nullptr;
        const auto v = r->view();
        Json rows = Json::array();
        for (const auto& [label, value] : v.rows) rows.push_back(Json::array({text(label), text(value)}));
        // Stays null unless the overlay view exists and reports a rectangle.
        Json overlay = nullptr;
        if (ReferenceOverlayView* ov = plugged().overlay)
            if (const auto rr = ov->overlay()) overlay = rect(*rr);
        const ReferencePhoto& ref = *o->reference;
        return {{"path", text(ref.path)},
                {"opacity", rounded(ref.opacity)},
                {"scale", rounded(ref.scale)},
                {"offsetX", rounded(ref.offsetX)},
                {"offsetY", rounded(ref.offsetY)},
                {"file", text(v.file)},
                {"missing", v.missing},
                {"rows", rows},
                {"shown", v.shown},
                {"overlay", overlay}};
    });
    return true;
}();

// ---- zevor-probe pixelmap-preview --------------------------------------------------

int pixelmapPreview(const QStringList& args) {
    if (args.size() != 3) {
        err() << "uso: zevor-probe pixelmap-preview MAP.json LxA USCITA.png\n";
        return 2;
    }
    const QStringList wh = args[1].split(QLatin1Char('x'));
    bool okW = false, okH = false;
    const int width = wh.size() == 2 ? wh[0].toInt(&okW) : 0, height = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
    if (!okW || !okH || width < 1 || height < 1 || width > 8192 || height > 8192) {
        err() << "misura non valida: «" << args[1] << "» (da 1x1 a 8192x8192)\n";
        return 2;
    }
    PixelMap map;
    // All failures of opening, reading, parsing and decoding meet in the one handler below.
    // json::fail has to throw, because the lines after it use f and bytes without another check.
    try {
        const RegularFile f = RegularFile::open(args[0]);
        if (!f.isOpen()) json::fail("", f.problemText().toStdString());
        // Asks for one byte more than the limit. A file that is too large then shows up as too
        // many bytes, instead of being cut at the limit and parsed as if complete.
        const auto bytes = f.read(ShowFile::kMaxFileBytes + 1);
        if (!bytes || bytes->size() > ShowFile::kMaxFileBytes) json::fail("", "il file non si può leggere");
        // The string_view only points into bytes, which therefore has to live until the parse is
        // done.
        map = json::decode<PixelMap>(json::parse(std::string_view(bytes->constData(), size_t(bytes->size()))), "pixelMap");
    } catch (const std::exception& e) {
        err() << "pixel map non letta da «" << args[0] << "»: " << e.what() << "\n";
        return 1;
    }
    const auto placed = PixelMapPreview::place(map, QSizeF(width, height));
    // Values within 1e-9 of zero print as 0, which also avoids "-0" and remainders such as 1e-17.
    // The others get up to ten significant digits.
    const auto num = [](double v) { return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 10); };
    const auto line = [&](const QRectF& r) {
        return num(r.x()) + QLatin1Char(' ') + num(r.y()) + QLatin1Char(' ') + num(r.width()) + QLatin1Char(' ') + num(r.height());
    };
    // The box has the size of the picture, so the printed coordinates are pixels of the PNG. They
    // are printed before the save and appear even if it fails.
    out() << "segnale " << line(placed.signal) << "\n";
    for (const auto& part : placed.parts) out() << "parte " << part.name << " " << line(part.rect) << "\n";
    if (!PixelMapPreview::image(map, QSize(width, height)).save(args[2], "PNG")) {
        err() << "non riesco a scrivere «" << args[2] << "»\n";
        return 1;
    }
    return 0;
}

}  // namespace

ZEVOR_PROBE_VERB("pixelmap-preview", "pixelmap-preview MAP.json LxA USCITA.png", pixelmapPreview);

}  // namespace probe
