/*
 * Builds new surfaces and masks from preset tables and edits point lists, with no state kept
 * between calls. A menu text is looked up in its table, and the preset found can be handed to
 * surfaceFromPreset or maskFromPreset, which collect the stored names so that numberedName can
 * number the new item. Point edits come in two steps: maskMidpointAfter only computes a position,
 * and insert puts it into the list.
 */
#include "mapping/MappingItems.h"

#include <algorithm>
#include <cmath>

namespace zevor::MappingItems {

QString numberedName(const QString& base, const QStringList& existing) {
    qsizetype n = 0;
    // With "Centro" and "Centro 2" stored, n is 2 and the new name is "Centro 3".
    for (const QString& name : existing)
        if (name.startsWith(base, Qt::CaseSensitive)) ++n;
    return n > 0 ? base + QLatin1Char(' ') + QString::number(n + 1) : base;
}

const SurfacePreset* surfacePresetNamed(const QString& item) {
    // The loop takes references, so the returned pointer leads into the constant table itself and
    // stays valid; the caller must not delete it.
    for (const auto& p : kSurfacePresets)
        if (item == QString::fromUtf8(p.item)) return &p;
    return nullptr;
}

MappingSurface surfaceFrom(const QString& name, const NormRect& r) {
    MappingSurface s;
    s.name = name;
    s.corners = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
    s.warp = Warp{};
    return s;
}

MappingSurface surfaceFromPreset(const SurfacePreset& preset, const std::vector<MappingSurface>& existing) {
    QStringList names;
    for (const auto& s : existing) names << s.name;
    return surfaceFrom(numberedName(QString::fromUtf8(preset.base), names), preset.rect);
}

std::vector<NormPoint> boundingRectangle(const std::vector<NormPoint>& corners) {
    if (corners.empty()) return {};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const double w = maxX - minX, h = maxY - minY;
    // The far edges are rebuilt as minimum plus size, so their last bits can differ from the
    // largest input coordinate.
    return {{minX, minY}, {minX + w, minY}, {minX + w, minY + h}, {minX, minY + h}};
}

int cueCount(const QUuid& surfaceID, const std::vector<std::optional<QUuid>>& cueSurfaces) {
    // The id is wrapped in an optional so that cues without a surface never compare equal to it.
    return int(std::count(cueSurfaces.begin(), cueSurfaces.end(), std::optional<QUuid>(surfaceID)));
}

QString cueCountText(int count) {
    return count == 1 ? QStringLiteral("1 cue") : QString::number(count) + QStringLiteral(" cue");
}

const MaskPreset* maskPresetNamed(const QString& item) {
    for (const auto& p : kMaskPresets)
        if (item == QString::fromUtf8(p.item)) return &p;
    return nullptr;
}

MappingMask maskFromPreset(const MaskPreset& preset, const std::vector<MappingMask>& existing) {
    QStringList names;
    for (const auto& m : existing) names << m.name;
    MappingMask m;
    m.name = numberedName(QString::fromUtf8(preset.base), names);
    m.enabled = true;
    m.points.assign(std::begin(preset.points), std::end(preset.points));
    return m;
}

QString pointCountText(int count) { return QString::number(count) + QStringLiteral(" punti"); }

std::optional<MaskInsertion> maskMidpointAfter(const std::vector<NormPoint>& points, int selected) {
    const int n = int(points.size());
    if (n == 0) return std::nullopt;
    // A selection outside the list is pulled to the nearest point, so -1 acts like 0.
    const int i = std::clamp(selected, 0, n - 1);
    const NormPoint& a = points[size_t(i)];
    // The outline is closed: with 4 points and point 3 selected, the edge runs back to point 0 and
    // the insertion index is 4, an append.
    const NormPoint& b = points[size_t((i + 1) % n)];
    return MaskInsertion{i + 1, {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}};
}

void insert(std::vector<NormPoint>& points, const MaskInsertion& insertion) {
    if (insertion.index < 0 || size_t(insertion.index) > points.size()) return;
    points.insert(points.begin() + insertion.index, insertion.point);
}

void removePoint(std::vector<NormPoint>& points, int selected) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    if (!canRemovePoint(points.size()) || selected < 0 || size_t(selected) >= points.size()) return;
    points.erase(points.begin() + selected);
}

double clampUnit(double v) {
    // std::clamp would hand a NaN straight back, so it is caught first.
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

NormPoint canvasToPoint(double x, double y, double width, double height) {
    return {clampUnit(x / width), clampUnit(y / height)};
}

}  // namespace zevor::MappingItems
