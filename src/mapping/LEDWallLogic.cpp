/*
 * Holds the rules for an output's pixel map and applies edits to it. The free functions work on
 * the values they are given: they round and bound numbers, translate field names, build menu
 * entries and propose walls, canvases and parts. LEDWallEditing looks its output up by id, passes
 * typed input through these functions and writes the result through the controller. It keeps no
 * copy of the map, so an edit made of several steps sees what the step before it stored.
 */
#include "mapping/LEDWallLogic.h"

#include "control/ShowController.h"

#include <algorithm>
#include <cmath>

namespace zevor::ledwall {

namespace {

// The fraction dropped; a number from a received show can be any size.
QString whole(double v) { return QString::number(std::isfinite(v) ? (long long)std::trunc(std::clamp(v, -1e15, 1e15)) : 0); }
double halfAway(double v) { return std::round(v); }  // std::round keeps halves away from zero

}  // namespace

PixelMap defaultMap() { return PixelMap{}; }

// The pointer leads into `outputs` and holds only while that vector is unchanged; null when no id
// matches.
const OutputConfig* findOutput(const std::vector<OutputConfig>& outputs, const QUuid& id) {
    for (const auto& o : outputs)
        if (o.id == id) return &o;
    return nullptr;
}

// Accepts null, so the result of findOutput() can be passed straight in.
std::optional<QSize> displaySize(const OutputConfig* output, const std::vector<ScreenInfo>& screens) {
    if (!output || !output->displayID) return std::nullopt;
    for (const auto& s : screens)
        if (s.id == *output->displayID) return s.size;
    return std::nullopt;
}

QString wallLabel(const PixelRect& wall) {
    // Written as negated comparisons so that NaN counts as an empty wall as well.
    if (!(wall.width >= 1) || !(wall.height >= 1)) return QStringLiteral("Scegli…");
    return whole(wall.width) + QStringLiteral("×") + whole(wall.height) + QStringLiteral(" px");
}

// The result is not clamped to the canvas. A fraction of 0.25 on a canvas 1366 wide is 341.5 and
// becomes 342.
PixelRect pixelRect(const NormRect& r, const ScreenLayout& layout) {
    const double w = layout.canvasWidth, h = layout.canvasHeight;
    return {halfAway(r.x * w), halfAway(r.y * h), halfAway(r.width * w), halfAway(r.height * h)};
}

// 2.5 becomes 3, -5 becomes 0 and 20000 becomes 16384.
std::optional<double> wholeValue(double typed) {
    if (!std::isfinite(typed)) return std::nullopt;
    return std::clamp(halfAway(typed), 0.0, kMaxPixels);
}

// Negative numbers are kept here, unlike in wholeValue(): -0.5 becomes -1.
std::optional<double> sliceValue(double typed) {
    if (!std::isfinite(typed)) return std::nullopt;
    return std::clamp(halfAway(typed), -kMaxPixels, kMaxPixels);
}

// The locale is tried first, so where the point groups thousands "1.920" reads as 1920; the plain
// C form is only the fallback. Empty text gives none.
std::optional<double> parseNumber(const QString& text, const QLocale& locale) {
    const QString t = text.trimmed();
    bool ok = false;
    double v = locale.toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString numberText(double v, const QLocale& locale) {
    QLocale l = locale;
    // With grouping, 1920 would show as "1.920" or "1,920" depending on the locale.
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(std::isfinite(v) ? v : 0, 'f', 0);
}

// Returns a reference into `m`, so assigning to it edits the map. The last enumerator leaves the
// switch for the final return; a new enumerator without its own case would end up there too and
// edit cabinetHeight.
double& field(PixelMap& m, MapField f) {
    switch (f) {
    case MapField::outputWidth: return m.outputWidth;
    case MapField::outputHeight: return m.outputHeight;
    case MapField::cabinetWidth: return m.cabinetWidth;
    case MapField::cabinetHeight: break;
    }
    return m.cabinetHeight;
}

double& field(PixelRect& r, RectField f) {
    switch (f) {
    case RectField::x: return r.x;
    case RectField::y: return r.y;
    case RectField::width: return r.width;
    case RectField::height: break;
    }
    return r.height;
}

// The source fields reach into the slice's source rectangle, while x and y are the slice's own
// position. As above, an enumerator without a case would fall through to y.
double& field(PixelSlice& s, SliceField f) {
    switch (f) {
    case SliceField::sourceX: return s.source.x;
    case SliceField::sourceY: return s.source.y;
    case SliceField::sourceWidth: return s.source.width;
    case SliceField::sourceHeight: return s.source.height;
    case SliceField::x: return s.x;
    case SliceField::y: break;
    }
    return s.y;
}

// The match is exact, including case. The "signal." names lead to the output size fields.
std::optional<MapField> mapFieldNamed(const QString& n) {
    if (n == u"signal.width") return MapField::outputWidth;
    if (n == u"signal.height") return MapField::outputHeight;
    if (n == u"cabinet.width") return MapField::cabinetWidth;
    if (n == u"cabinet.height") return MapField::cabinetHeight;
    return std::nullopt;
}

// Takes bare names only, so a prefix such as "wall." has to be removed before the call.
std::optional<RectField> rectFieldNamed(const QString& n) {
    if (n == u"x") return RectField::x;
    if (n == u"y") return RectField::y;
    if (n == u"width") return RectField::width;
    if (n == u"height") return RectField::height;
    return std::nullopt;
}

// "x" and "source.x" are different fields: the first is the slice's position, the second the left
// edge of its source.
std::optional<SliceField> sliceFieldNamed(const QString& n) {
    if (n == u"source.x") return SliceField::sourceX;
    if (n == u"source.y") return SliceField::sourceY;
    if (n == u"source.width") return SliceField::sourceWidth;
    if (n == u"source.height") return SliceField::sourceHeight;
    if (n == u"x") return SliceField::x;
    if (n == u"y") return SliceField::y;
    return std::nullopt;
}

PixelMap switched(PixelMap map, bool on, const ScreenLayout& layout, const std::optional<QSize>& display) {
    map.enabled = on;
    // Switching off changes only the flag, so the wall, signal and parts are still there when it
    // is switched on again.
    if (!on) return map;
    if (!(map.wall.width >= 1) || !(map.wall.height >= 1)) {
        map.wall = {0, 0, layout.canvasWidth, layout.canvasHeight};
        // The signal takes the display's size only together with an empty wall; once a wall is
        // set, the signal size is left alone.
        if (display) {
            // wholeValue() gives none only for numbers that are not finite, which an int cannot
            // be, so the dereference holds.
            map.outputWidth = *wholeValue(display->width());
            map.outputHeight = *wholeValue(display->height());
        }
    }
    // Comes after the wall and signal are filled in, because the fold is computed from them.
    // Existing slices are kept.
    if (map.slices.empty())
        map.slices = PixelMap::fold(map.wall, {map.outputWidth, map.outputHeight}, {map.cabinetWidth, map.cabinetHeight})
                         .slices;
    return map;
}

std::vector<SignalPreset> signalPresets(const std::optional<QSize>& display) {
    std::vector<SignalPreset> out{
        {QStringLiteral("Full HD 1920×1080"), 1920, 1080},
        {QStringLiteral("2560×1440"), 2560, 1440},
        {QStringLiteral("4K UHD 3840×2160"), 3840, 2160},
        {QStringLiteral("DCI 4K 4096×2160"), 4096, 2160},
    };
    if (display)
        out.push_back({QStringLiteral("Come il display (") + QString::number(display->width()) + QStringLiteral("×") +
                           QString::number(display->height()) + QStringLiteral(")"),
                       *wholeValue(display->width()), *wholeValue(display->height())});
    return out;
}

std::vector<WallChoice> wallChoices(const ScreenLayout& layout) {
    std::vector<WallChoice> out{{QStringLiteral("Tela intera (") + whole(layout.canvasWidth) + QStringLiteral("×") +
                                     whole(layout.canvasHeight) + QStringLiteral(")"),
                                 {0, 0, layout.canvasWidth, layout.canvasHeight}}};
    for (const auto& s : layout.screens) {
        // The same rounded rectangle makes the label and the stored wall, so a screen half as wide
        // as a 3840 canvas is offered, and set, as 1920.
        const PixelRect r = pixelRect(s.frame, layout);
        out.push_back({QStringLiteral("Schermo «") + s.name + QStringLiteral("» (") + whole(r.width) +
                           QStringLiteral("×") + whole(r.height) + QStringLiteral(")"),
                       r});
    }
    return out;
}

// Only the sizes are compared, and exactly; the wall's position plays no part.
bool canvasButtonShown(const ScreenLayout& layout, const PixelMap& map) {
    return layout.screens.empty() && (layout.canvasWidth != map.wall.width || layout.canvasHeight != map.wall.height);
}

QStringList buttons(const ScreenLayout& layout, const PixelMap& map) {
    if (!map.enabled) return {};
    QStringList out{QStringLiteral("Disponi automaticamente")};
    if (canvasButtonShown(layout, map)) out << QStringLiteral("Tela grande come il wall");
    out << QStringLiteral("Aggiungi parte");
    return out;
}

// A wall 8 wide gives a canvas of 16, and a size that is not finite gives 16 too.
QSizeF canvasLikeWall(const PixelRect& wall) {
    const auto bound = [](double v) { return std::isfinite(v) ? std::clamp(v, kMinCanvas, kMaxPixels) : kMinCanvas; };
    return {bound(wall.width), bound(wall.height)};
}

// Starts at the wall's top left and takes no more than the signal or the wall holds: a 1920 × 1080
// signal and a 3000 × 500 wall give a source of 1920 × 500. The number in the name is the count
// plus one, so it can come up again after a removal; edits find parts by id, not by name.
PixelSlice addedPart(const PixelMap& map) {
    PixelSlice s;
    s.name = QStringLiteral("Parte ") + QString::number(map.slices.size() + 1);
    s.source = {map.wall.x, map.wall.y, std::min(map.outputWidth, map.wall.width),
                std::min(map.outputHeight, map.wall.height)};
    s.x = 0;
    s.y = 0;
    return s;
}

std::optional<QString> overflowWarning(const PixelMap& map) {
    const auto out = map.overflowing();
    if (out.empty()) return std::nullopt;
    QStringList names;
    for (const auto& s : out) names << s.name;
    return names.join(QStringLiteral(", ")) + QStringLiteral(" esce dal segnale: il processore non la riceve.");
}

// ---- editing -------------------------------------------------------------------------

LEDWallEditing::LEDWallEditing(ShowController& controller, QUuid outputID)
    : controller_(controller), outputID_(outputID) {}

// Returns a copy, so changing it does not touch the output; a missing output gives the default
// map.
PixelMap LEDWallEditing::map() const {
    const OutputConfig* o = findOutput(controller_.engine().outputs(), outputID_);
    return o ? o->pixelMap : defaultMap();
}

std::optional<QSize> LEDWallEditing::displaySize() const {
    // The qualified name is needed because the member hides the free function of the same name.
    return ledwall::displaySize(findOutput(controller_.engine().outputs(), outputID_), controller_.screens());
}

// The path for all writes to the map in this class. The callbacks passed here capture locals by
// reference, so they must run before the call returns.
void LEDWallEditing::set(const std::function<void(PixelMap&)>& change) {
    controller_.updateOutput(outputID_, [&](OutputConfig& o) { change(o.pixelMap); });
}

void LEDWallEditing::setEnabled(bool on) {
    const ScreenLayout& layout = controller_.engine().layout();
    const auto display = displaySize();
    set([&](PixelMap& m) { m = switched(m, on, layout, display); });
}

// A number that is not finite is ignored, and no update is sent to the controller.
void LEDWallEditing::setValue(MapField f, double typed) {
    if (const auto v = wholeValue(typed)) set([&](PixelMap& m) { field(m, f) = *v; });
}

void LEDWallEditing::setWallValue(RectField f, double typed) {
    if (const auto v = wholeValue(typed)) set([&](PixelMap& m) { field(m.wall, f) = *v; });
}

// An id that matches no slice leaves the slices as they were.
void LEDWallEditing::setSliceValue(const QUuid& slice, SliceField f, double typed) {
    const auto v = sliceValue(typed);
    if (!v) return;
    set([&](PixelMap& m) {
        for (auto& s : m.slices)
            if (s.id == slice) {
                field(s, f) = *v;
                return;
            }
    });
}

// Stores the rectangle as given, without the rounding and bounds of setWallValue(), and leaves the
// slices alone.
void LEDWallEditing::setWall(const PixelRect& wall) {
    set([&](PixelMap& m) { m.wall = wall; });
}

// Changes only the signal size; the slices stay until autoFold() is called.
void LEDWallEditing::choosePreset(const SignalPreset& p) {
    set([&](PixelMap& m) {
        m.outputWidth = p.width;
        m.outputHeight = p.height;
    });
}

void LEDWallEditing::chooseWall(const WallChoice& choice) {
    // The wall must be stored first, since autoFold() reads the map again to compute its slices.
    setWall(choice.wall);
    autoFold();
}

void LEDWallEditing::autoFold() {
    const PixelMap m = map();
    auto fold = PixelMap::fold(m.wall, {m.outputWidth, m.outputHeight}, {m.cabinetWidth, m.cabinetHeight});
    // A fold without slices keeps the present parts, but its note still replaces the old one and
    // is logged.
    if (!fold.slices.empty()) set([&](PixelMap& pm) { pm.slices = fold.slices; });
    foldNote_ = fold.note;
    controller_.log().log(QStringLiteral("LED"), fold.note);
}

// Fits the canvas to the wall's size and then moves the wall to the origin, so that it starts at
// the canvas's corner. The layout and the output's map are updated in two separate calls.
void LEDWallEditing::canvasLikeWall() {
    const QSizeF size = ledwall::canvasLikeWall(map().wall);
    controller_.updateLayout([&](ScreenLayout& l) {
        l.canvasWidth = size.width();
        l.canvasHeight = size.height();
    });
    set([](PixelMap& m) {
        m.wall.x = 0;
        m.wall.y = 0;
    });
}

void LEDWallEditing::addPart() {
    set([](PixelMap& m) { m.slices.push_back(addedPart(m)); });
}

// An unknown id removes nothing. Removing the last part leaves an empty list, which switched()
// fills with a fold the next time the map is switched on.
void LEDWallEditing::removePart(const QUuid& slice) {
    set([&](PixelMap& m) {
        std::erase_if(m.slices, [&](const PixelSlice& s) { return s.id == slice; });
    });
}

}  // namespace zevor::ledwall
