/*
 * Answers what the controls display from a copy of the warp taken in the constructor, and sends
 * each edit through the editing object to the stored one. An edit does not refresh the copy, so a
 * new model is needed to see its effect. Edits that renumber the points also move the selection,
 * which lives in the editor state.
 */
#include "mapping/WarpControlsModel.h"

#include "mapping/MappingEditorState.h"

namespace zevor {

WarpControlsModel::WarpControlsModel(const WarpEditing& editing, MappingEditorState& state, bool allowAdvanced)
    : editing_(editing), state_(&state), allowAdvanced_(allowAdvanced), shown_(editing.warp()) {}

QString WarpControlsModel::kindLabel(WarpKind kind) {
    for (const auto& e : kKinds)
        if (e.kind == kind) return QString::fromUtf8(e.label);
    return {};
}

QString WarpControlsModel::manyPiecesWarning() {
    return QStringLiteral("Molti pezzi: ogni pezzo ridisegna l'immagine. Se l'uscita rallenta, riduci la curvatura o i punti.");
}

QString WarpControlsModel::fitHelp() {
    return QStringLiteral("Prende dall'immagine la stessa forma, allargata a tutta l'immagine: niente deformazioni strane");
}

// A warp that is already a mesh or polygon keeps the picker even without the advanced option, so
// it can still be switched back to corners.
bool WarpControlsModel::kindPickerShown() const { return shown_.kind != WarpKind::corners || allowAdvanced_; }

int WarpControlsModel::columns() const { return shown_.mesh ? shown_.mesh->columns : 0; }
int WarpControlsModel::rows() const { return shown_.mesh ? shown_.mesh->rows : 0; }
int WarpControlsModel::smoothing() const { return shown_.mesh ? shown_.mesh->smoothing : 0; }

int WarpControlsModel::pieces() const {
    return shown_.mesh ? WarpActions::pieceCount(columns(), rows(), smoothing()) : 0;
}

int WarpControlsModel::pointCount() const { return shown_.polygon ? int(shown_.polygon->points.size()) : 0; }

bool WarpControlsModel::editSource() const { return state_->editSource(); }

// The selection counts from 0 and the label from 1: selection 2 reads "Togli punto 3".
QString WarpControlsModel::removeLabel() const {
    return QStringLiteral("Togli punto ") + QString::number(state_->selectedCorner() + 1);
}

// The selection goes back to 0 because an index means a different point in each kind.
void WarpControlsModel::chooseKind(WarpKind kind) {
    editing_.setKind(kind);
    state_->setSelectedCorner(0);
}

// The row count comes from the snapshot. Points are numbered row by row, so a new column count
// shifts them: index 5 is row 1, column 1 with four columns but row 1, column 0 with five. Hence
// the selection is reset.
void WarpControlsModel::setColumns(int c) {
    const int r = rows();
    editing_.update([&](std::vector<NormPoint>&, Warp& w) { WarpActions::resize(w, c, r); });
    state_->setSelectedCorner(0);
}

void WarpControlsModel::setRows(int r) {
    const int c = columns();
    editing_.update([&](std::vector<NormPoint>&, Warp& w) { WarpActions::resize(w, c, r); });
    state_->setSelectedCorner(0);
}

// Smoothing leaves the control points and their numbering alone, so the selection stays.
void WarpControlsModel::setCurvature(int s) {
    editing_.update([&](std::vector<NormPoint>&, Warp& w) { WarpActions::setSmoothing(w, s); });
}

void WarpControlsModel::resetGrid() {
    const int c = columns(), r = rows(), s = smoothing();
    // Without a mesh on display the three values above are all 0 and describe no grid.
    if (!shown_.mesh) return;
    editing_.update([&](std::vector<NormPoint>& corners, Warp& w) { WarpActions::resetGrid(w, corners, c, r, s); });
}

void WarpControlsModel::setEditSource(bool on) { state_->setEditSource(on); }

// The midpoint comes from the displayed polygon, and the selection moves to the new point, so a
// second press halves the edge that leaves it.
void WarpControlsModel::addPoint() {
    if (!shown_.polygon) return;
    const auto ins = WarpActions::midpointAfter(shown_.polygon->points, state_->selectedCorner());
    if (!ins) return;
    editing_.update([&](std::vector<NormPoint>&, Warp& w) { WarpActions::insert(w, *ins); });
    state_->setSelectedCorner(ins->index);
}

void WarpControlsModel::removePoint() {
    const int selected = state_->selectedCorner();
    editing_.update([&](std::vector<NormPoint>&, Warp& w) { WarpActions::removePoint(w, selected); });
    state_->setSelectedCorner(WarpActions::selectionAfterRemoval(selected));
}

// The new shape may have fewer points than the old one, so the old selection could lie past its
// end.
void WarpControlsModel::applyShape(WarpActions::ReadyShape shape) {
    editing_.update(
        [&](std::vector<NormPoint>& corners, Warp& w) { WarpActions::applyReadyShape(w, shape, corners); });
    state_->setSelectedCorner(0);
}

// Only sources change, not the number or order of points, so the selection stays.
void WarpControlsModel::fitSources() {
    editing_.update([](std::vector<NormPoint>&, Warp& w) { WarpActions::fitSources(w); });
}

}  // namespace zevor
