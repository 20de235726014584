/*
 * Holds what the mapping window has chosen and works out the rest (current output, its size,
 * offered modes, warp target) from the engine's outputs at each call, so no copy can go stale. A
 * setter ignores a value equal to the stored one; otherwise it stores it and either emits
 * changed() directly or goes through refresh(). The engine's change listener ends in refresh()
 * too. There the offered modes and the current output are compared with lastModes_ and
 * lastCurrent_, which decides whether modeChanged and currentOutputChanged go out before
 * changed().
 */
#include "mapping/MappingEditorState.h"

#include "control/ShowController.h"
#include "mapping/WarpOverlay.h"
#include "platform/Settings.h"

#include <algorithm>

namespace zevor {

QString mappingModeLabel(MappingMode mode) {
    switch (mode) {
    case MappingMode::projector: return QStringLiteral("Proiettore");
    case MappingMode::corners: return QStringLiteral("Deformazione");
    case MappingMode::surfaces: return QStringLiteral("Superfici");
    case MappingMode::masks: return QStringLiteral("Maschere");
    }
    return {};
}

QString mappingModeName(MappingMode mode) {
    switch (mode) {
    case MappingMode::projector: return QStringLiteral("projector");
    case MappingMode::corners: return QStringLiteral("corners");
    case MappingMode::surfaces: return QStringLiteral("surfaces");
    case MappingMode::masks: return QStringLiteral("masks");
    }
    return {};
}

// Matches exactly, case included: "masks" gives MappingMode::masks, while "Masks" or an empty name
// gives nothing. A new mode must be in kAllMappingModes as well as in mappingModeName(), or its
// name is not found here.
std::optional<MappingMode> mappingModeFromName(const QString& name) {
    for (MappingMode m : kAllMappingModes)
        if (mappingModeName(m) == name) return m;
    return std::nullopt;
}

MappingEditorState::MappingEditorState(ShowController& show, SettingsStore* settings, QObject* parent)
    : QObject(parent), show_(&show), engine_(&show.engine()), settings_(settings) {
    // Must come before lastModes_ is filled, because visibleModes() depends on showAdvanced_.
    if (settings_) showAdvanced_ = settings_->boolean(QString::fromLatin1(settingKeys::mappingShowAdvanced), false);
    // These two are the baseline for refresh(): without them the first engine change would look
    // like a change of modes and of output.
    lastModes_ = visibleModes();
    lastCurrent_ = currentID();
    listenerID_ = engine_->addChangeListener([this] { refresh(); });
    // Screens and output visibility feed outputSize() and outputsOffWarning(), not the offered
    // modes or the current output, so refresh() and its comparisons are not needed.
    connect(show_, &ShowController::screensChanged, this, &MappingEditorState::emitChanged);
    connect(show_, &ShowController::outputVisibleChanged, this, &MappingEditorState::emitChanged);
}

// Qt drops the signal connections by itself, but the engine's listener captures this and has to be
// taken off by hand.
MappingEditorState::~MappingEditorState() { engine_->removeChangeListener(listenerID_); }

void MappingEditorState::emitChanged() { emit changed(); }

// The mode falls back to "Deformazione" only when the offered modes change,
// never on opening; the current output is announced when it becomes another.
void MappingEditorState::refresh() {
    const auto modes = visibleModes();
    if (modes != lastModes_) {
        // Stored before any signal, so a slot that leads back into refresh() finds nothing left to
        // report.
        lastModes_ = modes;
        // With the advanced view off, deleting the last surface shortens the list to projector and
        // corners; a mode_ of surfaces then becomes corners, which is offered in every case.
        if (std::find(modes.begin(), modes.end(), mode_) == modes.end()) {
            mode_ = MappingMode::corners;
            emit modeChanged(mode_);
        }
    }
    const QUuid now = currentID();
    if (now != lastCurrent_) {
        lastCurrent_ = now;
        emit currentOutputChanged(now);
    }
    emit changed();
}

void MappingEditorState::setMode(MappingMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    emit modeChanged(mode_);
    emit changed();
}

void MappingEditorState::setSelectedCorner(int index) {
    if (index == selectedCorner_) return;
    selectedCorner_ = index;
    emit changed();
}

void MappingEditorState::setSelectedMaskID(const std::optional<QUuid>& id) {
    if (id == selectedMaskID_) return;
    selectedMaskID_ = id;
    refresh();
}

void MappingEditorState::setSelectedPoint(int index) {
    if (index == selectedPoint_) return;
    selectedPoint_ = index;
    emit changed();
}

void MappingEditorState::setSelectedSurfaceID(const std::optional<QUuid>& id) {
    if (id == selectedSurfaceID_) return;
    selectedSurfaceID_ = id;
    refresh();
}

void MappingEditorState::setStepPixels(double pixels) {
    if (pixels == stepPixels_) return;
    stepPixels_ = pixels;
    emit changed();
}

void MappingEditorState::setEditSource(bool on) {
    if (on == editSource_) return;
    editSource_ = on;
    emit changed();
}

// Choosing the first output by id when nothing was chosen stores the id but leaves currentID() the
// same, so only changed() is emitted.
void MappingEditorState::setEditingOutputID(const std::optional<QUuid>& id) {
    if (id == editingOutputID_) return;
    editingOutputID_ = id;
    refresh();
}

void MappingEditorState::setOverlapPercent(double percent) {
    if (percent == overlapPercent_) return;
    overlapPercent_ = percent;
    emit changed();
}

// Turning it off can withdraw the mode in use: in masks mode on an output without masks, refresh()
// moves to corners.
void MappingEditorState::setShowAdvanced(bool on) {
    if (on == showAdvanced_) return;
    showAdvanced_ = on;
    if (settings_) settings_->setValue(QString::fromLatin1(settingKeys::mappingShowAdvanced), on);
    refresh();
}

// Returns a copy, so changing it does not change the engine; edits go through updateMapping. An id
// that matches no output stays stored, and its output becomes current again if it returns.
OutputConfig MappingEditorState::current() const {
    const auto& outputs = show_->engine().outputs();
    if (editingOutputID_)
        for (const OutputConfig& o : outputs)
            if (o.id == *editingOutputID_) return o;
    if (!outputs.empty()) return outputs.front();
    return OutputConfig{};
}

QSize MappingEditorState::outputSize() const {
    const OutputConfig o = current();
    QSize size(kFallbackWidth, kFallbackHeight);
    // A windowed output, one without a display and one whose display is not among the screens all
    // keep the fallback of 1920 × 1080.
    if (o.displayID && !o.windowed) {
        for (const ScreenInfo& s : show_->screens()) {
            if (s.id != *o.displayID) continue;
            size = s.size;
            break;
        }
    }
    // A display reporting 0 × 0 must never reach a division.
    return QSize(std::max(1, size.width()), std::max(1, size.height()));
}

// An output that already has surfaces or masks offers their mode even with the advanced view off:
// one mask and no surfaces gives projector, corners, masks. Keep the order fixed, since refresh()
// compares the lists element by element.
std::vector<MappingMode> MappingEditorState::visibleModes() const {
    const OutputConfig o = current();
    std::vector<MappingMode> modes{MappingMode::projector, MappingMode::corners};
    if (showAdvanced_ || !o.mapping.surfaces.empty()) modes.push_back(MappingMode::surfaces);
    if (showAdvanced_ || !o.mapping.masks.empty()) modes.push_back(MappingMode::masks);
    return modes;
}

// Empty means that no warp point can be edited. MappingEdits::nudge() relies on this to go on to
// the mask points.
std::optional<WarpTarget> MappingEditorState::warpTarget() const {
    switch (mode_) {
    case MappingMode::corners: return WarpTarget::main();
    case MappingMode::surfaces:
        if (selectedSurfaceID_) return WarpTarget::surface(*selectedSurfaceID_);
        return std::nullopt;
    case MappingMode::projector:
    case MappingMode::masks: return std::nullopt;
    }
    return std::nullopt;
}

// Built for the output, mode and surface of this moment; ask again after any of them changes.
std::optional<WarpEditing> MappingEditorState::warpEditing() const {
    const auto target = warpTarget();
    if (!target) return std::nullopt;
    return WarpEditing(*show_, currentID(), *target);
}

// The flag may stay on while the warp is a corner pin or a grid; it takes effect only on a
// polygon.
bool MappingEditorState::showingSource() const {
    if (!editSource_) return false;
    const auto editing = warpEditing();
    return editing && editing->warp().kind == WarpKind::polygon;
}

QString MappingEditorState::hint() const {
    switch (mode_) {
    case MappingMode::projector:
        return QStringLiteral("Ogni uscita è un proiettore: scegli il display e quale parte della tela dello show mostra.");
    case MappingMode::corners:
        if (showingSource())
            return QStringLiteral("Immagine non deformata: scegli quale parte prende ogni punto del poligono.");
        return QStringLiteral("Trascina i punti sulla superficie reale. Le frecce spostano il punto scelto di un passo.");
    case MappingMode::surfaces:
        return QStringLiteral("Ogni superficie ha la sua forma (4 angoli, griglia o poligono). "
                              "Nei cue scegli «Superficie» per mandarli lì.");
    case MappingMode::masks:
        return QStringLiteral("Trascina i punti della maschera: le zone nere coprono ciò che non deve essere illuminato.");
    }
    return {};
}

std::optional<QString> MappingEditorState::regionLabel() const {
    if (mode_ != MappingMode::projector) return std::nullopt;
    return regionText(current().region);
}

// One output has to remain, so removal needs at least two.
bool MappingEditorState::removeEnabled() const { return show_->engine().outputs().size() >= 2; }

bool MappingEditorState::outputsOffWarning() const { return !show_->outputVisible(); }

QUuid MappingEditorState::addOutput() {
    const QUuid id = show_->addOutput();
    // Set directly rather than through setMode(), so modeChanged goes out even when the mode was
    // projector already; changed() follows once, from refresh(), after the new output is chosen.
    mode_ = MappingMode::projector;
    emit modeChanged(mode_);
    editingOutputID_ = id;
    refresh();
    return id;
}

void MappingEditorState::removeCurrentOutput() {
    // Read before the choice is cleared, because afterwards currentID() means the first output.
    // With outputs 1, 2, 3 and 3 chosen, 3 is removed and 1 becomes current; removing 1 itself
    // leaves 2 as current.
    const QUuid id = currentID();
    editingOutputID_.reset();
    show_->removeOutput(id);
    refresh();
}

void MappingEditorState::setMappingEnabled(bool on) {
    show_->updateMapping(currentID(), [on](OutputMapping& m) { m.enabled = on; });
}

}  // namespace zevor
