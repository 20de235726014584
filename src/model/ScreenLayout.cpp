/*
 * Holds the geometry of stage screens, their lookup, the JSON form of a layout and the built-in
 * presets. A screen's outline is stored in two parts, a bounding frame in canvas fractions and
 * points relative to that frame. outline multiplies them out and frameAndShape splits them again,
 * so an edit passes through both and frame and shape have to change together.
 */
#include "model/ScreenLayout.h"

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// The points (0.2, 0.1), (0.6, 0.1), (0.4, 0.5) give a frame at (0.2, 0.1) sized 0.4 by 0.4 and
// the shape (0, 0), (1, 0), (0.5, 1). Without points the frame is the whole canvas and the shape
// is empty. The shape must not be the same vector as pts, since it is cleared before pts is read.
void frameAndShape(const std::vector<NormPoint>& pts, NormRect& frame, std::vector<NormPoint>& shape) {
    double minX = 0, minY = 0, maxX = 1, maxY = 1;
    if (!pts.empty()) {
        // The box starts from the first point; starting from 0 to 1 would keep it at least as
        // large as the canvas.
        minX = maxX = pts[0].x;
        minY = maxY = pts[0].y;
        for (const auto& p : pts) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    }
    // The minimum size avoids dividing by zero: points on one vertical line get a frame 0.0001
    // wide and a relative x of 0.
    const double w = std::max(0.0001, maxX - minX), h = std::max(0.0001, maxY - minY);
    frame = {minX, minY, w, h};
    shape.clear();
    for (const auto& p : pts) shape.push_back({(p.x - minX) / w, (p.y - minY) / h});
}

}  // namespace

// Points are taken as given, without clamping to the canvas as setOutlinePoint does.
StageScreen::StageScreen(QString n, const std::vector<NormPoint>& outline, int index)
    : name(std::move(n)), colorIndex(index) {
    std::vector<NormPoint> s;
    frameAndShape(outline, frame, s);
    shape = std::move(s);
}

StageScreen StageScreen::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    StageScreen s;
    // The fallbacks come from the freshly built screen, so one read without an id gets a new
    // random id at each reading.
    s.id = r.optional("id", s.id);
    s.name = r.optional("name", s.name);
    s.frame = r.optional("frame", s.frame);
    s.enabled = r.optional("enabled", s.enabled);
    s.colorIndex = r.optional("colorIndex", s.colorIndex);
    s.shape = r.maybe<std::vector<NormPoint>>("shape");
    s.opacity = r.optional("opacity", s.opacity);
    s.feather = r.optional("feather", s.feather);
    s.locked = r.optional("locked", s.locked);
    return s;
}

Json StageScreen::toJson() const {
    return json::ObjectWriter()
        .put("id", id)
        .put("name", name)
        .put("frame", frame)
        .put("enabled", enabled)
        .put("colorIndex", colorIndex)
        .putIf("shape", shape)
        .put("opacity", opacity)
        .put("feather", feather)
        .put("locked", locked)
        .take();
}

std::vector<NormPoint> StageScreen::outline() const {
    // In a frame at x 0.5 with width 0.5, a relative x of 0.5 lands at 0.75 on the canvas.
    if (shape && shape->size() > 2) {
        std::vector<NormPoint> out;
        out.reserve(shape->size());
        for (const auto& p : *shape) out.push_back({frame.x + p.x * frame.width, frame.y + p.y * frame.height});
        return out;
    }
    // The plain rectangle goes top left, top right, bottom right, bottom left; setOutlinePoint
    // indexes its corners in this order.
    return {{frame.x, frame.y},
            {frame.x + frame.width, frame.y},
            {frame.x + frame.width, frame.y + frame.height},
            {frame.x, frame.y + frame.height}};
}

// Works on a copy in canvas fractions, so the other points stay where they are while the frame is
// recomputed. With the triangle (0, 0), (1, 0), (0, 1), moving point 1 to (0.5, 0) halves the
// frame's width and leaves that point at relative x 1. An index out of range changes nothing.
void StageScreen::setOutlinePoint(int index, NormPoint to) {
    auto pts = outline();
    if (index < 0 || index >= int(pts.size())) return;
    pts[size_t(index)] = {std::clamp(to.x, 0.0, 1.0), std::clamp(to.y, 0.0, 1.0)};
    std::vector<NormPoint> s;
    frameAndShape(pts, frame, s);
    // A plain rectangle gets an explicit four-point shape here, even if the point did not move.
    shape = std::move(s);
}

const std::array<QColor, 8>& StageScreen::palette() {
    static const std::array<QColor, 8> colors = {
        QColor::fromRgbF(0.25f, 0.65f, 1.0f), QColor::fromRgbF(1.0f, 0.55f, 0.2f),
        QColor::fromRgbF(0.45f, 0.85f, 0.35f), QColor::fromRgbF(0.85f, 0.4f, 0.95f),
        QColor::fromRgbF(1.0f, 0.85f, 0.25f), QColor::fromRgbF(0.3f, 0.9f, 0.85f),
        QColor::fromRgbF(1.0f, 0.4f, 0.5f),  QColor::fromRgbF(0.7f, 0.7f, 0.7f),
    };
    return colors;
}

QColor StageScreen::color() const {
    // In C++ the remainder of a negative number is not positive, so 8 is added and the remainder
    // taken again: -1 gives 7 and 9 gives 1. The 8 must match the palette's size.
    const int i = ((colorIndex % 8) + 8) % 8;
    return palette()[size_t(i)];
}

ScreenLayout ScreenLayout::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    ScreenLayout l;
    // A side of 0 becomes 16 and one of 100000 becomes 32768. This happens on reading alone;
    // applyPreset copies its sizes unchecked.
    l.canvasWidth = std::clamp(r.optional("canvasWidth", l.canvasWidth), kMinCanvas, kMaxCanvas);
    l.canvasHeight = std::clamp(r.optional("canvasHeight", l.canvasHeight), kMinCanvas, kMaxCanvas);
    l.screens = r.optional("screens", l.screens);
    l.referencePath = r.maybe<QString>("referencePath");
    l.referenceOpacity = r.optional("referenceOpacity", l.referenceOpacity);
    l.blackOutsideScreens = r.optional("blackOutsideScreens", l.blackOutsideScreens);
    return l;
}

Json ScreenLayout::toJson() const {
    return json::ObjectWriter()
        .put("canvasWidth", canvasWidth)
        .put("canvasHeight", canvasHeight)
        .put("screens", screens)
        .putIf("referencePath", referencePath)
        .put("referenceOpacity", referenceOpacity)
        .put("blackOutsideScreens", blackOutsideScreens)
        .take();
}

// Returns a copy, so changing it does not alter the layout. If ids repeat, the first screen in the
// list wins.
std::optional<StageScreen> ScreenLayout::screen(const std::optional<QUuid>& id) const {
    if (!id) return std::nullopt;
    for (const auto& s : screens)
        if (s.id == *id) return s;
    return std::nullopt;
}

double ScreenLayout::aspect(const std::optional<QUuid>& id) const {
    const double canvas = canvasWidth / std::max(1.0, canvasHeight);
    // Frame sides are fractions of different lengths, so their ratio is scaled by the canvas
    // ratio. A third of the width at full height on 5760x1080 gives 5.333 x 0.333, about 1.78. The
    // minimums keep zero heights from dividing.
    if (auto s = screen(id)) return canvas * s->frame.width / std::max(0.0001, s->frame.height);
    return canvas;
}

void ScreenLayout::applyPreset(const LayoutPreset& preset) {
    canvasWidth = preset.canvasWidth;
    canvasHeight = preset.canvasHeight;
    screens.clear();
    int index = 0;
    for (const auto& row : preset.screens) {
        // The new screens get fresh ids, so an id kept from before no longer matches and aspect
        // falls back to the canvas.
        StageScreen s;
        s.name = row.name;
        s.frame = row.frame;
        s.colorIndex = index++;
        screens.push_back(s);
    }
}

// Built on the first call and kept for the life of the program, so the reference stays valid.
// Frames are canvas fractions: 0.2 by 0.6 on the 5760x1620 canvas is 1152 by 972 pixels.
const std::vector<LayoutPreset>& ScreenLayout::presets() {
    static const std::vector<LayoutPreset> list = {
        {QStringLiteral("Uno schermo 16:9"), 1920, 1080, {{QStringLiteral("Schermo"), {0, 0, 1, 1}}}},
        {QStringLiteral("Tre schermi affiancati"),
         5760,
         1080,
         {{QStringLiteral("Sinistra"), {0, 0, 1.0 / 3, 1}},
          {QStringLiteral("Centro"), {1.0 / 3, 0, 1.0 / 3, 1}},
          {QStringLiteral("Destra"), {2.0 / 3, 0, 1.0 / 3, 1}}}},
        {QStringLiteral("LED centrale + due laterali"),
         5760,
         1620,
         {{QStringLiteral("Laterale sx"), {0.02, 0.2, 0.2, 0.6}},
          {QStringLiteral("LED centrale"), {0.25, 0.05, 0.5, 0.9}},
          {QStringLiteral("Laterale dx"), {0.78, 0.2, 0.2, 0.6}}}},
        {QStringLiteral("Fondale + monitor di scena"),
         3840,
         2160,
         {{QStringLiteral("Fondale"), {0, 0, 1, 0.75}},
          {QStringLiteral("Monitor sx"), {0.05, 0.78, 0.25, 0.2}},
          {QStringLiteral("Monitor dx"), {0.7, 0.78, 0.25, 0.2}}}},
        {QStringLiteral("Due schermi affiancati"),
         3840,
         1080,
         {{QStringLiteral("Sinistra"), {0, 0, 0.5, 1}}, {QStringLiteral("Destra"), {0.5, 0, 0.5, 1}}}},
    };
    return list;
}

}  // namespace zevor
