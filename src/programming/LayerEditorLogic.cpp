/*
 * Works on plain cue and rectangle values without touching a widget, so each rule of the layer
 * editor can be called and checked by itself. Element edits take a Cue by reference and change it
 * in place, while rectangle functions return a new NormRect whose numbers are fractions of the
 * canvas or source, 0 to 1. Lookups go by element id, so the index of an element may change
 * between two calls. Drag input passes through sane() first and clampedInside() last; typed
 * percentages pass through withPercent(). The picker functions put the entry for nothing first and
 * keep a stored id that no longer matches anything as a last, marked entry.
 */
#include "programming/LayerEditorLogic.h"

#include "programming/LayerTexts.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zevor::LayerEdit {

namespace T = layerTexts;

QString label(CanvasMode m) { return m == CanvasMode::position ? T::modePosition : T::modeCrop; }

// The selection is only a wish: a selected id that is no longer among the elements falls through
// to the last element. With elements A, B, C and a selection of a deleted D the result is C. An
// empty composition gives none, while any other kind returns its own id and ignores the selection.
std::optional<QUuid> currentElementID(const Cue& cue, const std::optional<QUuid>& selected) {
    if (cue.kind != CueKind::composition) return cue.id;
    if (selected) {
        for (const auto& e : cue.elements)
            if (e.id == *selected) return e.id;
    }
    if (!cue.elements.empty()) return cue.elements.back().id;
    return std::nullopt;
}

// Returns a copy, so changing the result does not touch the cue; replaceElement() writes it back.
// For a cue that is not a composition the id is not compared: any id that is set returns the cue
// itself.
std::optional<Cue> element(const Cue& cue, const std::optional<QUuid>& id) {
    if (!id) return std::nullopt;
    if (cue.kind != CueKind::composition) return cue;
    for (const auto& e : cue.elements)
        if (e.id == *id) return e;
    return std::nullopt;
}

bool replaceElement(Cue& cue, const Cue& value) {
    if (cue.kind != CueKind::composition) {
        // Here the id is compared, unlike in element(): a value taken from another cue must not
        // overwrite this one.
        if (value.id != cue.id) return false;
        cue = value;
        return true;
    }
    for (auto& e : cue.elements) {
        if (e.id == value.id) {
            e = value;
            return true;
        }
    }
    return false;
}

bool cropApplies(CueKind k) { return k == CueKind::video || k == CueKind::image || k == CueKind::live; }

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// A rectangle read from a file may hold anything; a drag starts from one
// that is finite and has a size.
NormRect sane(const NormRect& r) {
    // A position that is not finite becomes 0, and a side that is zero, negative or not finite
    // becomes kMinDragSide. A width of -0.5 therefore starts the drag as 0.03. Finite positions
    // outside the unit square pass through, since clampedInside() handles them at the end.
    NormRect s;
    s.x = finiteOr(r.x, 0);
    s.y = finiteOr(r.y, 0);
    s.width = std::isfinite(r.width) && r.width > 0 ? r.width : kMinDragSide;
    s.height = std::isfinite(r.height) && r.height > 0 ? r.height : kMinDragSide;
    return s;
}

NormRect clampedInside(double x, double y, double w, double h) {
    // The sides are cut to 1 before the position is limited, so 1 - width cannot be negative and
    // the upper limit stays at or above 0.
    const double width = std::min(w, 1.0), height = std::min(h, 1.0);
    return {std::min(std::max(x, 0.0), 1 - width), std::min(std::max(y, 0.0), 1 - height), width, height};
}

}  // namespace

NormRect moved(const NormRect& start, double dx, double dy) {
    // Only the position follows the drag. With x 0.5, width 0.3 and dx 0.5 the sum is 1.0, and
    // clampedInside() brings it back to 0.7, so the right edge rests on the canvas edge.
    const NormRect s = sane(start);
    return clampedInside(s.x + finiteOr(dx, 0), s.y + finiteOr(dy, 0), s.width, s.height);
}

// Works in three steps: move the two dragged edges, derive a size from them, then place that size
// against the opposite corner. dx and dy are measured from the start rectangle of the drag, not
// from the last result, so a caller passes the same start throughout one drag.
NormRect resized(Corner corner, const NormRect& start, double dx, double dy, std::optional<double> aspect) {
    const NormRect s = sane(start);
    dx = finiteOr(dx, 0);
    dy = finiteOr(dy, 0);
    double left = s.x, top = s.y, right = s.x + s.width, bottom = s.y + s.height;
    switch (corner) {
    case Corner::topLeft: left += dx; top += dy; break;
    case Corner::topRight: right += dx; top += dy; break;
    case Corner::bottomLeft: left += dx; bottom += dy; break;
    case Corner::bottomRight: right += dx; bottom += dy; break;
    }
    // Edges are cut to the unit square before the size is taken. Dragging bottomRight from x 0.2,
    // width 0.4 by dx 0.6 gives right 1.2, cut to 1, and so W 0.8. An edge dragged past its
    // opposite gives a negative difference, which the lower limit turns into 0.03 rather than a
    // flipped rectangle.
    double W = std::max(std::min(right, 1.0) - std::max(left, 0.0), kMinDragSide);
    double H = std::max(std::min(bottom, 1.0) - std::max(top, 0.0), kMinDragSide);
    if (aspect && std::isfinite(*aspect) && *aspect > 0) {
        const double A = *aspect;
        // With an aspect the width leads and dy has no effect on the size. W 0.8 at aspect 2 gives
        // H 0.4. At aspect 0.5 the same W would need H 1.6, so H becomes 1 and W becomes 0.5,
        // which keeps the proportion inside the canvas.
        H = W / A;
        if (H > 1) {
            H = 1;
            W = A;
        }
        // An extreme aspect must still leave a rectangle with a size.
        W = std::max(W, 1e-4);
        H = std::max(H, 1e-4);
    }
    // The size may differ from what the pointer asked for, so the origin is worked out again from
    // the fixed corner. For topLeft with x 0.2, width 0.4 and W 0.3 the new x is 0.3, and the
    // right edge stays at 0.6.
    double x = s.x, y = s.y;
    switch (corner) {
    case Corner::topLeft: x = s.x + s.width - W; y = s.y + s.height - H; break;
    case Corner::topRight: y = s.y + s.height - H; break;
    case Corner::bottomLeft: x = s.x + s.width - W; break;
    case Corner::bottomRight: break;
    }
    return clampedInside(x, y, W, H);
}

QRectF toPoints(const NormRect& r, QSizeF canvas) {
    return {r.x * canvas.width(), r.y * canvas.height(), r.width * canvas.width(), r.height * canvas.height()};
}

QRectF fitted(QSizeF space, double aspect) {
    // The negated comparisons also catch NaN, which would pass a plain test for zero or less.
    if (!(space.width() > 0) || !(space.height() > 0) || !(aspect > 0) || !std::isfinite(aspect)) return {};
    QSizeF s;
    // A shape narrower than the space takes its full height, any other takes its full width. In a
    // space of 1000 by 500, aspect 1 gives 500 by 500 with x 250 and y 0.
    if (aspect < space.width() / space.height()) s = {space.height() * aspect, space.height()};
    else s = {space.width(), space.width() / aspect};
    return {(space.width() - s.width()) / 2, (space.height() - s.height()) / 2, s.width(), s.height()};
}

double cropAspect(double sourceAspect) {
    // The crop is normalised to the source, so its own width / height times the source aspect is
    // the shape in pixels. A 4:3 source needs 1.333 to come out as 16:9, and a 16:9 source needs
    // 1. An unknown source aspect falls back to 1.
    return sourceAspect > 0 && std::isfinite(sourceAspect) ? k169 / sourceAspect : 1.0;
}

double percent(const NormRect& r, RectField f) {
    switch (f) {
    case RectField::x: return r.x * 100;
    case RectField::y: return r.y * 100;
    case RectField::width: return r.width * 100;
    case RectField::height: return r.height * 100;
    }
    return 0;
}

NormRect withPercent(const NormRect& r, RectField f, double value) {
    if (!std::isfinite(value)) return r;
    NormRect n = r;
    const double v = value / 100;
    switch (f) {
    case RectField::x: n.x = v; break;
    case RectField::y: n.y = v; break;
    case RectField::width: n.width = v; break;
    case RectField::height: n.height = v; break;
    }
    // Numbers that came out of range from a file are brought back too.
    const auto side = [](double s) { return std::isfinite(s) ? std::clamp(s, 0.02, 1.0) : 1.0; };
    // The sides are settled first because the limits of x and y depend on them, and std::clamp
    // needs its lower limit not above its upper one. Setting width to 80 at x 0.4 therefore also
    // moves x to 0.2; setting x to 80 at width 0.5 stores 0.5.
    n.width = side(n.width);
    n.height = side(n.height);
    n.x = std::clamp(finiteOr(n.x, 0), 0.0, 1 - n.width);
    n.y = std::clamp(finiteOr(n.y, 0), 0.0, 1 - n.height);
    return n;
}

const std::vector<QuickPosition>& quickPositions() {
    static const std::vector<QuickPosition> list = {
        {QStringLiteral("Schermo intero"), {0, 0, 1, 1}},
        {QStringLiteral("Metà sinistra"), {0, 0, 0.5, 1}},
        {QStringLiteral("Metà destra"), {0.5, 0, 0.5, 1}},
        {QStringLiteral("PiP in alto a destra"), {0.66, 0.04, 0.3, 0.3}},
        {QStringLiteral("PiP in basso a destra"), {0.66, 0.66, 0.3, 0.3}},
        {QStringLiteral("PiP in alto a sinistra"), {0.04, 0.04, 0.3, 0.3}},
        {QStringLiteral("Terzo inferiore"), {0.05, 0.72, 0.9, 0.2}},
        {QStringLiteral("Titolo centrale"), {0.1, 0.35, 0.8, 0.3}},
        {QStringLiteral("Griglia 2×2 · 1"), {0, 0, 0.5, 0.5}},
        {QStringLiteral("Griglia 2×2 · 2"), {0.5, 0, 0.5, 0.5}},
        {QStringLiteral("Griglia 2×2 · 3"), {0, 0.5, 0.5, 0.5}},
        {QStringLiteral("Griglia 2×2 · 4"), {0.5, 0.5, 0.5, 0.5}},
    };
    return list;
}

bool isWhole(const NormRect& r) {
    return std::abs(r.x) < 1e-4 && std::abs(r.y) < 1e-4 && std::abs(r.width - 1) < 1e-4 && std::abs(r.height - 1) < 1e-4;
}

QString percentText(double value) {
    if (!std::isfinite(value)) return {};
    // Rounds to tenths first, then decides whether a decimal is needed: 33.333 shows 33.3 with the
    // locale's decimal sign, and 50.04 shows 50 without one.
    const double tenths = std::round(value * 10) / 10;
    const bool whole = std::abs(tenths - std::round(tenths)) < 1e-9;
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l.toString(tenths, 'f', whole ? 0 : 1);
}

std::optional<double> parsePercent(const QString& text) {
    QLocale l;
    bool ok = false;
    double v = l.toDouble(text.trimmed(), &ok);
    // The operator's locale is tried first, then the C locale, so a decimal point can be accepted
    // where the locale writes a comma. Empty text fails both and gives none.
    if (!ok) v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ---- the element list ----

Cue newElement(CueKind kind) {
    Cue c;
    c.kind = kind;
    c.layer = suggestedLayer(kind);
    return c;
}

Cue textElement() {
    Cue c = newElement(CueKind::text);
    c.text = TextStyle{};
    // This frame is not the whole canvas, and addElement() leaves text alone, so the strip near
    // the bottom survives being added.
    c.frame = {0.05, 0.72, 0.9, 0.2};
    return c;
}

Cue generatorElement(GeneratorStyle style) {
    Cue c = newElement(CueKind::generator);
    GeneratorSpec g;
    g.style = style;
    c.generator = g;
    return c;
}

Cue liveElement(const QString& sourceID, const QString& name) {
    Cue c = newElement(CueKind::live);
    c.name = name;
    c.liveSourceID = sourceID;
    c.fit = FitMode::fill;
    return c;
}

Cue fileElement(CueKind kind, const QString& path) {
    Cue c = newElement(kind);
    c.filePath = path;
    return c;
}

Cue copiedElement(const Cue& cue) {
    Cue c = cue;
    // Lookups stop at the first element with a matching id, so a copy that kept the old id would
    // hide behind the original or be edited in its place.
    c.id = QUuid::createUuid();
    return c;
}

QUuid addElement(Cue& composition, Cue element) {
    const size_t n = composition.elements.size();
    if (n > 0 && isWhole(element.frame) && element.kind != CueKind::text) {
        static const NormRect grid[4] = {{0, 0, 0.5, 0.5}, {0.5, 0, 0.5, 0.5}, {0, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5}};
        // n counts the elements already there, so the second element takes the top right cell, the
        // third the bottom left and the fifth starts again at the top left. The first element
        // stays whole.
        element.frame = grid[n % 4];
    }
    // The id is read before the element is moved from.
    const QUuid id = element.id;
    composition.elements.push_back(std::move(element));
    return id;
}

bool moveElement(Cue& composition, int index, int by) {
    const int n = int(composition.elements.size());
    const int target = index + by;
    // A step of 0 also returns false, so true means the order of the list has changed.
    if (index < 0 || index >= n || target < 0 || target >= n || target == index) return false;
    std::swap(composition.elements[size_t(index)], composition.elements[size_t(target)]);
    return true;
}

bool removeElement(Cue& composition, int index) {
    if (index < 0 || index >= int(composition.elements.size())) return false;
    composition.elements.erase(composition.elements.begin() + index);
    return true;
}

std::vector<CopyChoice> copyChoices(const std::vector<Cue>& cues) {
    std::vector<CopyChoice> out;
    for (const auto& c : cues) {
        switch (c.kind) {
        case CueKind::video: case CueKind::image: case CueKind::live:
        case CueKind::text: case CueKind::generator: case CueKind::sequence:
            out.push_back({c.id, c.number + QStringLiteral(" · ") + c.displayName()});
            break;
        // Compositions end up here, so a composition is not offered as an element of another one
        // or of itself.
        default: break;
        }
    }
    return out;
}

// ---- the element properties ----

std::vector<Row> rows(CueKind kind) {
    // The order of each list is the order on screen: ElementPropertiesSection builds its form by
    // walking it, and rowTitles() reports the same sequence.
    switch (kind) {
    case CueKind::video:
        return {Row::name, Row::file, Row::fit, Row::speed, Row::endAction, Row::inPoint, Row::outPoint, Row::volume};
    case CueKind::image: return {Row::name, Row::file, Row::fit};
    case CueKind::live: return {Row::name, Row::live, Row::fit, Row::volume};
    case CueKind::text: return {Row::name};
    case CueKind::generator: return {Row::name};
    default: return {Row::name, Row::fit};
    }
}

QString fitLabel(FitMode m) {
    switch (m) {
    case FitMode::fit: return QStringLiteral("Adatta (letterbox)");
    case FitMode::fill: return QStringLiteral("Riempi (ritaglia)");
    case FitMode::stretch: return QStringLiteral("Deforma");
    }
    // Reached only by a value outside the enumeration, which gives an empty label.
    return {};
}

QString endActionLabel(EndAction a) {
    switch (a) {
    case EndAction::holdLastFrame: return QStringLiteral("Mantieni ultimo frame");
    case EndAction::clear: return QStringLiteral("Sfuma a nero");
    case EndAction::loop: return QStringLiteral("Loop");
    case EndAction::pingPong: return QStringLiteral("Ping-pong (avanti e indietro)");
    }
    return {};
}

QString styleLabel(GeneratorStyle s) {
    switch (s) {
    case GeneratorStyle::solid: return QStringLiteral("Colore pieno");
    case GeneratorStyle::gradient: return QStringLiteral("Gradiente");
    case GeneratorStyle::bars: return QStringLiteral("Barre colore");
    case GeneratorStyle::grid: return QStringLiteral("Griglia di allineamento");
    case GeneratorStyle::checker: return QStringLiteral("Scacchiera");
    }
    return {};
}

QString fileText(const Cue& element) {
    if (!element.filePath || element.filePath->isEmpty()) return T::noFile;
    return QFileInfo(*element.filePath).fileName();
}

QString speedText(double speed) {
    // A speed that is not finite shows as 100%, and speedChanged() agrees by calling it unchanged.
    if (!std::isfinite(speed)) speed = 1;
    return QString::number(std::llround(speed * 100)) + QLatin1Char('%');
}

bool speedChanged(double speed) { return std::isfinite(speed) && std::abs(speed - 1) > 0.001; }

GeneratorSpec generatorOf(const Cue& element) { return element.generator.value_or(GeneratorSpec{}); }
TextStyle textOf(const Cue& element) { return element.text.value_or(TextStyle{}); }

// ---- pickers ----

namespace {

std::vector<Choice> sourceChoices(const QString& none, const std::vector<SourceName>& sources,
                                  const std::optional<QString>& stored) {
    std::vector<Choice> out{{std::nullopt, none}};
    bool listed = false;
    for (const auto& s : sources) {
        out.push_back({s.id, s.name});
        listed = listed || (stored && s.id == *stored);
    }
    // The stored id keeps its own entry even when its source is absent. With sources A and B and a
    // stored C, the list is nothing, A, B and the warning entry carrying C, so a picker can select
    // what the cue really holds.
    if (stored && !listed) out.push_back({*stored, T::notConnected});
    return out;
}

}  // namespace

std::vector<Choice> videoChoices(const std::vector<SourceName>& sources, const std::optional<QString>& stored) {
    return sourceChoices(T::noVideo, sources, stored);
}

std::vector<Choice> audioChoices(const std::vector<SourceName>& sources, const std::optional<QString>& stored) {
    return sourceChoices(T::noAudio, sources, stored);
}

std::vector<SurfaceChoice> surfaceChoices(const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& stored) {
    // From two outputs on, surface names are prefixed with the output's name, since two outputs
    // may have surfaces of the same name.
    const bool several = outputs.size() >= 2;
    std::vector<SurfaceChoice> out{{std::nullopt, several ? T::wholeCanvasAll : T::wholeCanvas}};
    bool listed = false;
    for (const auto& o : outputs) {
        for (const auto& s : o.mapping.surfaces) {
            out.push_back({s.id, several ? o.name + QStringLiteral(" · ") + s.name : s.name});
            listed = listed || (stored && s.id == *stored);
        }
    }
    if (stored && !listed) out.push_back({*stored, T::surfaceDeleted});
    return out;
}

std::vector<QUuid> screensToggled(std::vector<QUuid> list, const QUuid& screen, bool on) {
    if (on) {
        if (std::find(list.begin(), list.end(), screen) == list.end()) list.push_back(screen);
    } else {
        list.erase(std::remove(list.begin(), list.end(), screen), list.end());
    }
    return list;
}

QStringList describeGeometry(const Cue& cue, const std::optional<QUuid>& current) {
    // QString::number ignores the operator's locale, so the lines read the same on every machine:
    // 0.05 is written as 0.0500.
    const auto n = [](double v) { return QString::number(v, 'f', 4); };
    const auto r = [&](const NormRect& x) { return n(x.x) + ' ' + n(x.y) + ' ' + n(x.width) + ' ' + n(x.height); };
    QStringList out;
    for (const auto& e : cue.parts()) {
        QString line = e.displayName() + QStringLiteral(" | frame ") + r(e.frame) + QStringLiteral(" | crop ") + r(e.crop);
        if (current && e.id == *current) line += QStringLiteral(" [corrente]");
        out << line;
    }
    return out;
}

}  // namespace zevor::LayerEdit
