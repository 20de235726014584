#pragma once
// The list rules of an output's mapping surfaces and masks: the ready-made
// items, their numbered names, the point edits of a mask and a surface's
// reset to a rectangle. Pure functions on the stored records.

#include "model/Output.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zevor::MappingItems {

// The base name, or the base name, a blank and n + 1 when n of the names
// already begin with it (a plain, case-sensitive prefix test).
QString numberedName(const QString& base, const QStringList& existing);

// ---- surfaces -----------------------------------------------------------------------

struct SurfacePreset {
    const char* item;  // menu text, UTF-8
    const char* base;  // base name of the new surface
    NormRect rect;
};
inline constexpr SurfacePreset kSurfacePresets[] = {
    {"Metà sinistra", "Sinistra", {0.05, 0.1, 0.4, 0.8}},
    {"Metà destra", "Destra", {0.55, 0.1, 0.4, 0.8}},
    {"Al centro", "Centro", {0.3, 0.25, 0.4, 0.5}},
    {"Schermo intero", "Superficie", {0, 0, 1, 1}},
};
const SurfacePreset* surfacePresetNamed(const QString& item);

// A fresh id, the name as given, the rectangle's corners in corner order and
// the plain corner warp.
MappingSurface surfaceFrom(const QString& name, const NormRect& rect);
// The new surface with its name numbered against the stored ones.
MappingSurface surfaceFromPreset(const SurfacePreset& preset, const std::vector<MappingSurface>& existing);

// The corners of the bounding rectangle of the corners; an empty list stays
// empty. The warp is not touched.
std::vector<NormPoint> boundingRectangle(const std::vector<NormPoint>& corners);

int cueCount(const QUuid& surfaceID, const std::vector<std::optional<QUuid>>& cueSurfaces);
QString cueCountText(int count);  // "1 cue", "0 cue", "3 cue"

// ---- masks --------------------------------------------------------------------------

struct MaskPreset {
    const char* item;
    const char* base;
    NormPoint points[4];
};
// The centre rectangle's far edges are sums in double precision
// (0.35 + 0.3 = 0.6499999999999999): kept as sums so a stored show matches.
inline constexpr MaskPreset kMaskPresets[] = {
    {"Rettangolo al centro",
     "Maschera",
     {{0.35, 0.35}, {0.35 + 0.3, 0.35}, {0.35 + 0.3, 0.35 + 0.3}, {0.35, 0.35 + 0.3}}},
    {"Fascia in alto", "Fascia alta", {{0, 0}, {1, 0}, {1, 0.12}, {0, 0.12}}},
    {"Fascia in basso", "Fascia bassa", {{0, 0.88}, {1, 0.88}, {1, 1}, {0, 1}}},
    {"Lato sinistro", "Lato sinistro", {{0, 0}, {0.1, 0}, {0.1, 1}, {0, 1}}},
    {"Lato destro", "Lato destro", {{0.9, 0}, {1, 0}, {1, 1}, {0.9, 1}}},
};
const MaskPreset* maskPresetNamed(const QString& item);
MappingMask maskFromPreset(const MaskPreset& preset, const std::vector<MappingMask>& existing);

QString pointCountText(int count);  // "4 punti", "1 punti"

// A mask keeps at least three points through the editor.
inline constexpr int kMinMaskPoints = 3;

// The point after the selected one: the midpoint of the edge that leaves it.
struct MaskInsertion {
    int index = 0;  // where it goes; also the selection afterwards
    NormPoint point;
};
// None for a mask without points.
std::optional<MaskInsertion> maskMidpointAfter(const std::vector<NormPoint>& points, int selected);
// Inserted only where the stored list reaches that index.
void insert(std::vector<NormPoint>& points, const MaskInsertion& insertion);
// Removes point `selected` while the mask keeps three and the point exists.
void removePoint(std::vector<NormPoint>& points, int selected);
inline bool canRemovePoint(size_t count) { return count > size_t(kMinMaskPoints); }

// A canvas location as a stored point: divided by the canvas size, each
// coordinate clamped to 0…1, a value that is not a number taken as 0.
NormPoint canvasToPoint(double x, double y, double width, double height);
// Clamped to 0…1, a value that is not a number taken as 0.
double clampUnit(double v);

}  // namespace zevor::MappingItems
