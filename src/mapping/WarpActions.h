#pragma once
// The edits of the warp controls as pure functions on a stored warp and its
// corner list. Each one is applied inside one mapping change, to the warp as
// stored at that moment, which may differ from what the controls showed when
// another view changed it in between: every action checks what it finds.

#include "model/Warp.h"

#include <QString>

#include <optional>
#include <vector>

namespace zevor::WarpActions {

// ---- mesh ---------------------------------------------------------------------------

// Pieces the renderer draws for a mesh: (C − 1) × (R − 1) × S × S.
int pieceCount(int columns, int rows, int smoothing);
// Above this many pieces the controls warn that the output may slow down.
inline constexpr int kManyPieces = 100;
inline bool manyPieces(int pieces) { return pieces > kManyPieces; }

// The stored mesh resampled to the new size, its surface kept. No mesh: no change.
void resize(Warp& stored, int columns, int rows);
// No mesh: no change.
void setSmoothing(Warp& stored, int smoothing);
// A fresh grid of that size and smoothing laid in perspective between the
// corners, every moved control point dropped; created when the mesh is gone.
void resetGrid(Warp& stored, const std::vector<NormPoint>& corners, int columns, int rows, int smoothing);

// ---- polygon ------------------------------------------------------------------------

// The point to put after the selected one: the midpoint of the edge that
// leaves it (after the last point, the edge back to the first).
struct Insertion {
    int index = 0;  // where it goes; also the selection afterwards
    WarpPoint point;
};
// Computed on the polygon as shown; none for an empty one.
std::optional<Insertion> midpointAfter(const std::vector<WarpPoint>& shown, int selected);
// Inserted only where the stored polygon reaches that index.
void insert(Warp& stored, const Insertion& insertion);

// Removes point `selected` while at least four are left and it exists.
void removePoint(Warp& stored, int selected);
// The selection after the remove button, whether or not a point went.
inline int selectionAfterRemoval(int selected) { return selected > 0 ? selected - 1 : 0; }

enum class ReadyShape { triangle, rectangle, pentagon, hexagon, octagon };
struct ReadyShapeEntry {
    ReadyShape shape;
    const char* label;  // UTF-8
};
inline constexpr ReadyShapeEntry kReadyShapes[] = {
    {ReadyShape::triangle, "Triangolo"},
    {ReadyShape::rectangle, "Rettangolo (dagli angoli)"},
    {ReadyShape::pentagon, "Pentagono"},
    {ReadyShape::hexagon, "Esagono"},
    {ReadyShape::octagon, "Ottagono"},
};
std::optional<ReadyShape> readyShapeNamed(const QString& label);

// The rectangle takes the picture undistorted onto the corners; the regular
// shapes start at the top and go clockwise, sources touching the picture's
// edges and targets on a circle of radius 0.4 round the centre.
WarpPolygon readyShape(ReadyShape shape, const std::vector<NormPoint>& corners);
// Replaces the stored polygon (created when gone); kind and mesh untouched.
void applyReadyShape(Warp& stored, ReadyShape shape, const std::vector<NormPoint>& corners);

// Sources take the targets' shape stretched over the whole picture; a span
// below 0.001 counts as 0.001. No polygon or no point: no change.
void fitSources(Warp& stored);

}  // namespace zevor::WarpActions
