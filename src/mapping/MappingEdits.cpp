/*
 * Turns the window's gestures and buttons into edits of the current output's mapping. Reads work
 * on a copy from mapping(); writes hand updateMapping a function that changes the stored mapping
 * in place. The selection lives in MappingEditorState, so adding stores the item first and selects
 * it afterwards, and deleting clears the selection only if it pointed at the deleted item. Points
 * are fractions of the output, scaled to the canvas for hit tests, which walk the lists backwards
 * because later items lie on top.
 */
#include "mapping/MappingEdits.h"

#include "control/ShowController.h"
#include "mapping/MappingEditorState.h"
#include "mapping/NudgeRules.h"
#include "mapping/WarpEditing.h"
#include "model/Homography.h"

#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// Scales fractions to canvas units: on an 800 × 600 canvas (0.25, 0.5) becomes (200, 300). Fewer
// than three points give an empty path, which contains no point and so cannot be hit.
QPainterPath outlinePath(const std::vector<NormPoint>& pts, QSizeF canvas) {
    QPolygonF poly;
    for (const auto& p : pts) poly << QPointF(p.x * canvas.width(), p.y * canvas.height());
    QPainterPath path;
    // With the winding rule the centre of a five-pointed star drawn in one line counts as inside;
    // Qt's default odd-even rule would leave a hole there.
    path.setFillRule(Qt::WindingFill);
    if (poly.size() >= 3) {
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

// Takes a fraction: 0.125 gives "12.5%". Nothing is clamped, so -0.02 shows as "-2.0%".
QString percent(double v) { return QString::asprintf("%.1f%%", v * 100); }

}  // namespace

// A fresh copy at each call. A loop over mapping().surfaces keeps the whole copy alive through its
// reference to the member, but iterators from two separate calls belong to different lists.
OutputMapping MappingEdits::mapping() const { return state_->current().mapping; }

// ---- corner section -------------------------------------------------------------------

QString MappingEdits::cornerHeader() { return QStringLiteral("Deformazione dell'uscita"); }

QString MappingEdits::cornerFooter(bool advanced) {
    if (advanced)
        return QStringLiteral(
            "4 angoli per un telo piano; griglia per superfici curve o irregolari; poligono (da 3 punti in su) "
            "per forme non rettangolari: ogni punto sa da dove prende l'immagine e dove la mette.");
    return QStringLiteral("Trascina i 4 angoli finché l'immagine combacia con il telo. Per superfici curve o forme "
                          "non rettangolari attiva «Avanzate».");
}

QString MappingEdits::crossingWarning() {
    return QStringLiteral("Gli angoli si incrociano: il corner pin è sospeso finché la forma non torna convessa.");
}

std::vector<MappingEdits::CornerRow> MappingEdits::cornerRows() const {
    const OutputMapping m = mapping();
    std::vector<CornerRow> rows;
    if (m.warp.kind != WarpKind::corners) return rows;
    // Labels count from 1 while indices count from 0; the size test ends the loop early if fewer
    // than four corners are stored.
    for (int i = 0; i < 4 && i < int(m.corners.size()); ++i) {
        const NormPoint& p = m.corners[size_t(i)];
        rows.push_back({QString::number(i + 1) + QStringLiteral(". ") + QString::fromUtf8(OutputMapping::cornerNames[i]),
                        percent(p.x) + QStringLiteral("  ") + percent(p.y), i == state_->selectedCorner()});
    }
    return rows;
}

void MappingEdits::selectCornerRow(int index) { state_->setSelectedCorner(index); }

// Convexity is checked only for the corner pin; a grid or a polygon raises no warning here,
// whatever its corners are.
bool MappingEdits::cornerWarning() const {
    const OutputMapping m = mapping();
    return m.warp.kind == WarpKind::corners && !Homography::isConvex(m.corners);
}

// Disabled only when there is nothing to undo: a grid or polygon can be reset even if its corners
// are the unit square.
bool MappingEdits::resetEnabled() const {
    const OutputMapping m = mapping();
    return !(m.warp.kind == WarpKind::corners && m.corners == unitSquare());
}

void MappingEdits::reset() {
    if (!resetEnabled()) return;
    state_->show().updateMapping(state_->currentID(), [](OutputMapping& m) {
        m.corners = unitSquare();
        // Replaces the whole warp, so the shape of a grid or polygon is dropped along with its
        // kind.
        m.warp = Warp{};
    });
    // An index left from a larger shape, such as 7 in a grid, would name no corner of the pin.
    state_->setSelectedCorner(0);
}

// ---- fine adjustment ------------------------------------------------------------------

QString MappingEdits::nudgeLabel() const {
    const QString dash = QStringLiteral("—");
    auto point = [](int i) { return QStringLiteral("pt. ") + QString::number(i + 1); };
    // Corners and surfaces share one selected index, masks have their own; index 2 reads "pt. 3".
    // Surfaces and masks show the dash until an item is selected.
    switch (state_->mode()) {
    case MappingMode::projector: return dash;
    case MappingMode::corners: return point(state_->selectedCorner());
    case MappingMode::surfaces: return state_->selectedSurfaceID() ? point(state_->selectedCorner()) : dash;
    case MappingMode::masks: return state_->selectedMaskID() ? point(state_->selectedPoint()) : dash;
    }
    return dash;
}

// Rounds to the nearest whole pixel, halves away from zero: 2.5 becomes 3 and 0.4 becomes 0.
int MappingEdits::stepPixels() const { return int(std::lround(state_->stepPixels())); }

QString MappingEdits::nudgeHelp() const { return NudgeRules::helpText(stepPixels()); }

// The state keeps the step in pixels and nudge() wants fractions, so the output's size comes in
// between: 96 pixels across a width of 1920 are 0.05. Width and height are used separately, so
// equal pixel steps differ as fractions on a non-square output.
void MappingEdits::nudgeButton(int dx, int dy) {
    const NormPoint step = NudgeRules::normalisedStep(dx, dy, stepPixels(), state_->outputSize());
    nudge(step.x, step.y);
}

void MappingEdits::nudge(double dx, double dy) {
    // Present in corners mode, and in surfaces mode with a surface selected. This branch returns
    // in all cases, so a missing warp point never leads on to moving a mask point.
    if (auto editing = state_->warpEditing()) {
        const int index = state_->selectedCorner();
        // While the undeformed picture is shown, the arrows move where the point takes its image
        // from, not where it puts it.
        const bool source = state_->showingSource();
        const auto p = editing->point(index, source);
        if (!p) return;
        editing->setPoint(index, source, NudgeRules::moved(*p, {dx, dy}));
        return;
    }
    if (state_->mode() != MappingMode::masks || !state_->selectedMaskID()) return;
    const int index = state_->selectedPoint();
    updateMask(*state_->selectedMaskID(), [&](MappingMask& m) {
        // Tested on the stored mask, since the selected index may not fit its points. The negative
        // test has to come before the conversion to size_t, which would turn -1 into a huge
        // number.
        if (index < 0 || size_t(index) >= m.points.size()) return;
        m.points[size_t(index)] = NudgeRules::moved(m.points[size_t(index)], {dx, dy});
    });
}

// ---- surfaces -------------------------------------------------------------------------

QString MappingEdits::surfaceHeader() { return QStringLiteral("Superfici"); }

QString MappingEdits::surfaceFooter() {
    return QStringLiteral("Le superfici stanno nelle coordinate del proiettore e non seguono il corner pin generale. "
                          "Il cue mantiene la sua posizione e il ritaglio dentro la superficie.");
}

std::vector<MappingEdits::SurfaceRow> MappingEdits::surfaceRows() const {
    // One entry per cue of the show, empty for a cue without a surface, gathered once and used for
    // all the rows.
    std::vector<std::optional<QUuid>> cueSurfaces;
    for (const Cue& c : state_->show().cues()) cueSurfaces.push_back(c.surfaceID);
    std::vector<SurfaceRow> rows;
    for (const auto& s : mapping().surfaces)
        rows.push_back({s.id, s.name, MappingItems::cueCountText(MappingItems::cueCount(s.id, cueSurfaces)),
                        state_->selectedSurfaceID() == s.id});
    return rows;
}

void MappingEdits::addSurface(const MappingItems::SurfacePreset& preset) {
    addSurface(QString::fromUtf8(preset.base), preset.rect);
}

void MappingEdits::addSurface(const QString& base, const NormRect& rect) {
    // Only this output's names are collected, so the numbering takes no account of the surfaces of
    // other outputs.
    QStringList names;
    for (const auto& s : mapping().surfaces) names << s.name;
    // Built before the edit, so its id is still at hand for the selection below.
    const MappingSurface surface = MappingItems::surfaceFrom(MappingItems::numberedName(base, names), rect);
    state_->show().updateMapping(state_->currentID(),
                                 [&](OutputMapping& m) { m.surfaces.push_back(surface); });
    // Selected after it is stored: this setter runs refresh() and signals, and their slots should
    // already find the surface in the output.
    state_->setSelectedSurfaceID(surface.id);
    state_->setSelectedCorner(0);
}

void MappingEdits::deleteSurface(const QUuid& id) {
    state_->show().updateMapping(state_->currentID(), [&](OutputMapping& m) {
        std::erase_if(m.surfaces, [&](const MappingSurface& s) { return s.id == id; });
    });
    // Another selected surface stays selected. Clearing runs refresh(), which can also leave
    // surfaces mode once its last surface is gone.
    if (state_->selectedSurfaceID() == id) state_->setSelectedSurfaceID(std::nullopt);
}

// The corner goes back to the first because the old index may not exist in the new shape; this
// happens even when the surface was already selected.
void MappingEdits::selectSurface(const QUuid& id) {
    state_->setSelectedSurfaceID(id);
    state_->setSelectedCorner(0);
}

void MappingEdits::renameSurface(const QUuid& id, const QString& name) {
    updateSurface(id, [&](MappingSurface& s) { s.name = name; });
}

// Looks the surface up by id inside the edit, so the change reaches the stored item and not a
// copy, and runs at most once. The function captures by reference, so it must be run before
// updateMapping returns.
void MappingEdits::updateSurface(const QUuid& id, const std::function<void(MappingSurface&)>& change) {
    state_->show().updateMapping(state_->currentID(), [&](OutputMapping& m) {
        for (auto& s : m.surfaces) {
            if (s.id != id) continue;
            change(s);
            return;
        }
    });
}

bool MappingEdits::resetToRectangleShown() const { return state_->selectedSurfaceID().has_value(); }

void MappingEdits::resetToRectangle() {
    const auto id = state_->selectedSurfaceID();
    if (!id) return;
    // Only the corners are replaced, by the rectangle around their present positions; the
    // surface's warp is left as it is.
    updateSurface(*id, [](MappingSurface& s) { s.corners = MappingItems::boundingRectangle(s.corners); });
}

std::optional<MappingSurface> MappingEdits::selectedSurface() const {
    return mapping().surface(state_->selectedSurfaceID());
}

QString MappingEdits::shapeHeader(const QString& name) {
    return QStringLiteral("Forma di «") + name + QStringLiteral("»");
}

std::optional<QUuid> MappingEdits::surfaceAt(QPointF point, QSizeF canvas) const {
    // Held in a variable because rbegin and rend must come from the same copy.
    const auto surfaces = mapping().surfaces;
    for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it)
        if (outlinePath(it->warp.outline(it->corners), canvas).contains(point)) return it->id;
    return std::nullopt;
}

bool MappingEdits::clickSurfaces(QPointF point, QSizeF canvas) {
    const auto id = surfaceAt(point, canvas);
    if (!id) return false;
    selectSurface(*id);
    return true;
}

// ---- masks ----------------------------------------------------------------------------

QString MappingEdits::maskHeader() { return QStringLiteral("Maschere (nero sopra l'immagine)"); }

QString MappingEdits::maskFooter() {
    return QStringLiteral("Le maschere stanno nelle coordinate del proiettore: non si deformano con il corner pin.");
}

std::vector<MappingEdits::MaskRow> MappingEdits::maskRows() const {
    std::vector<MaskRow> rows;
    for (const auto& m : mapping().masks)
        rows.push_back({m.id, m.name, m.enabled, MappingItems::pointCountText(int(m.points.size())),
                        int(m.points.size()), state_->selectedMaskID() == m.id});
    return rows;
}

// Taken by value so that the name can be numbered before storing; the caller's mask keeps its own
// name, and both share the id that is selected below.
void MappingEdits::addMask(MappingMask mask) {
    QStringList names;
    for (const auto& m : mapping().masks) names << m.name;
    mask.name = MappingItems::numberedName(mask.name, names);
    state_->show().updateMapping(state_->currentID(), [&](OutputMapping& m) { m.masks.push_back(mask); });
    state_->setSelectedMaskID(mask.id);
    state_->setSelectedPoint(0);
}

// Whatever name the preset gives, the other overload numbers it against the masks of the current
// output.
void MappingEdits::addMask(const MappingItems::MaskPreset& preset) {
    addMask(MappingItems::maskFromPreset(preset, {}));
}

void MappingEdits::deleteMask(const QUuid& id) {
    state_->show().updateMapping(state_->currentID(), [&](OutputMapping& m) {
        std::erase_if(m.masks, [&](const MappingMask& k) { return k.id == id; });
    });
    // The point index is left alone: nudge() ignores it without a mask, and selecting or adding
    // one sets it to 0.
    if (state_->selectedMaskID() == id) state_->setSelectedMaskID(std::nullopt);
}

void MappingEdits::selectMask(const QUuid& id) {
    state_->setSelectedMaskID(id);
    state_->setSelectedPoint(0);
}

void MappingEdits::setMaskEnabled(const QUuid& id, bool on) {
    updateMask(id, [&](MappingMask& m) { m.enabled = on; });
}

void MappingEdits::renameMask(const QUuid& id, const QString& name) {
    updateMask(id, [&](MappingMask& m) { m.name = name; });
}

// The mask twin of updateSurface(), with the same rules: first match by id, at most one call, and
// captures that live only until updateMapping returns.
void MappingEdits::updateMask(const QUuid& id, const std::function<void(MappingMask&)>& change) {
    state_->show().updateMapping(state_->currentID(), [&](OutputMapping& m) {
        for (auto& k : m.masks) {
            if (k.id != id) continue;
            change(k);
            return;
        }
    });
}

// Also empty when an id is selected but the current output has no such mask, as after switching
// outputs, which does not clear the selection.
std::optional<MappingMask> MappingEdits::selectedMask() const {
    const auto id = state_->selectedMaskID();
    if (!id) return std::nullopt;
    for (const auto& m : mapping().masks)
        if (m.id == *id) return m;
    return std::nullopt;
}

QString MappingEdits::removePointLabel() const {
    return QStringLiteral("Togli punto ") + QString::number(state_->selectedPoint() + 1);
}

bool MappingEdits::removePointEnabled() const {
    const auto m = selectedMask();
    return m && MappingItems::canRemovePoint(m->points.size());
}

void MappingEdits::insertPoint() {
    const auto mask = selectedMask();
    if (!mask) return;
    // Worked out on the copy first, so that an empty result stops here without starting an edit.
    const auto ins = MappingItems::maskMidpointAfter(mask->points, state_->selectedPoint());
    if (!ins) return;
    updateMask(mask->id, [&](MappingMask& m) { MappingItems::insert(m.points, *ins); });
    // The new point becomes the selected one, so the arrows move it straight away.
    state_->setSelectedPoint(ins->index);
}

void MappingEdits::removePoint() {
    const auto mask = selectedMask();
    if (!mask) return;
    const int selected = state_->selectedPoint();
    updateMask(mask->id, [&](MappingMask& m) { MappingItems::removePoint(m.points, selected); });
    // Steps back to the point before: removing index 3 selects 2, and removing 0 stays at 0
    // instead of going to -1.
    state_->setSelectedPoint(std::max(0, selected - 1));
}

void MappingEdits::setMaskPoint(const QUuid& id, int index, QPointF location, QSizeF canvas) {
    const NormPoint p = MappingItems::canvasToPoint(location.x(), location.y(), canvas.width(), canvas.height());
    updateMask(id, [&](MappingMask& m) {
        // A drag may name a point the mask no longer has; the mask then stays as it was.
        if (index < 0 || size_t(index) >= m.points.size()) return;
        m.points[size_t(index)] = p;
    });
}

void MappingEdits::dragMaskPoint(int index, QPointF location, QSizeF canvas) {
    const auto id = state_->selectedMaskID();
    if (!id) return;
    state_->setSelectedPoint(index);
    // Without a width and height the location cannot be turned into fractions; the point is still
    // selected.
    if (canvas.width() > 0 && canvas.height() > 0) setMaskPoint(*id, index, location, canvas);
}

// Looks at outlines alone, without handles. Disabled masks count too, so they can still be picked
// on the canvas.
std::optional<QUuid> MappingEdits::maskAt(QPointF point, QSizeF canvas) const {
    const auto masks = mapping().masks;
    for (auto it = masks.rbegin(); it != masks.rend(); ++it)
        if (outlinePath(it->points, canvas).contains(point)) return it->id;
    return std::nullopt;
}

double MappingEdits::maskHandleRadius() { return 22.0 / 2 + 6; }

std::optional<MappingEdits::MaskHit> MappingEdits::maskHitAt(QPointF point, QSizeF canvas) const {
    const auto masks = mapping().masks;
    const auto selected = state_->selectedMaskID();
    // Squares are compared to spare the root: the radius is 17, so r2 is 289, and a press 8 across
    // and 15 down (64 + 225) just counts as a hit.
    const double r2 = maskHandleRadius() * maskHandleRadius();
    for (auto it = masks.rbegin(); it != masks.rend(); ++it) {
        // Only the selected mask offers handles. They are tried before its outline, so the half of
        // a handle outside the shape can be grabbed too.
        if (selected == it->id) {
            // Runs backwards so that of two handles in the same spot the later point wins.
            for (int i = int(it->points.size()) - 1; i >= 0; --i) {
                const NormPoint& p = it->points[size_t(i)];
                const double dx = point.x() - p.x * canvas.width(), dy = point.y() - p.y * canvas.height();
                if (dx * dx + dy * dy <= r2) return MaskHit{it->id, i};
            }
        }
        if (outlinePath(it->points, canvas).contains(point)) return MaskHit{it->id, std::nullopt};
    }
    return std::nullopt;
}

// An empty result means that no drag has begun, either because nothing was hit or because a mask
// was selected by its inside.
std::optional<int> MappingEdits::pressMasks(QPointF point, QSizeF canvas) {
    const auto hit = maskHitAt(point, canvas);
    if (!hit) return std::nullopt;
    if (hit->handle) {
        // dragMaskPoint() moves a point of the selected mask and not of hit->mask; the two agree
        // because maskHitAt() reports handles for the selected mask alone. The point jumps under
        // the pointer at once, even if the press was off its centre.
        dragMaskPoint(*hit->handle, point, canvas);
        return hit->handle;
    }
    selectMask(hit->mask);
    return std::nullopt;
}

// Goes by maskAt(), so a click on the part of a handle that lies outside every outline returns
// false and leaves the selection alone.
bool MappingEdits::clickMasks(QPointF point, QSizeF canvas) {
    const auto id = maskAt(point, canvas);
    if (!id) return false;
    selectMask(*id);
    return true;
}

}  // namespace zevor
