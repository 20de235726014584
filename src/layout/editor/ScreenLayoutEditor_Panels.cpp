// The header, the screens and reference sections, the import and the
// inspector of the selected screen: what their controls do.
#include "layout/editor/ScreenLayoutEditor.h"

#include "control/ShowController.h"
#include "platform/Alerts.h"
#include "platform/Time.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zevor {

namespace si = screenInspector;

// ---- header -------------------------------------------------------------------------------------

void ScreenLayoutEditor::setCanvasWidth(double pixels) {
    // Zero, negative or huge input reaches the layout only through canvasSide. The pixel value
    // itself is never stored, so a field shown for it should be filled again from the layout after
    // changed().
    show_.updateLayout([&](ScreenLayout& l) { l.canvasWidth = layoutImport::canvasSide(pixels); });
    emit changed();
}

void ScreenLayoutEditor::setCanvasHeight(double pixels) {
    show_.updateLayout([&](ScreenLayout& l) { l.canvasHeight = layoutImport::canvasSide(pixels); });
    emit changed();
}

QString ScreenLayoutEditor::presetQuestion(int screens) {
    return QStringLiteral("Sostituire i ") + QString::number(screens) + QStringLiteral(" schermi attuali?");
}

// An index outside the presets returns false before anything is asked. The warning is skipped for
// an empty layout, where nothing can be lost, and a true result means that the stage was replaced
// and the selection moved.
bool ScreenLayoutEditor::choosePreset(int index) {
    const auto& presets = ScreenLayout::presets();
    if (index < 0 || index >= int(presets.size())) return false;
    const int existing = int(layout().screens.size());
    if (existing > 0) {
        AlertRequest ask;
        ask.title = presetQuestion(existing);
        ask.text = QStringLiteral("I cue perdono le loro destinazioni.");
        ask.buttons = {QStringLiteral("Sostituisci"), QStringLiteral("Annulla")};
        ask.style = AlertStyle::warning;
        // Zero is the place of "Sostituisci" in the list above; every other answer leaves the
        // layout as it was. Changing the order of the buttons would change which one replaces the
        // screens.
        if (show_.services().alerts->ask(ask) != 0) return false;
    }
    // Works on a copy, so holding the sides to their range does not touch the entry of the preset
    // list. It must happen before apply, which takes the sides from this copy.
    LayoutPreset preset = presets[size_t(index)];
    preset.canvasWidth = layoutImport::canvasSide(preset.canvasWidth);
    preset.canvasHeight = layoutImport::canvasSide(preset.canvasHeight);
    apply(preset);
    // The layout is read again after apply, because the screens counted above are no longer the
    // ones to select from. A preset without screens clears the selection.
    const auto& screens = layout().screens;
    setSelectedID(screens.empty() ? std::nullopt : std::optional<QUuid>(screens.front().id));
    return true;
}

// ---- screens section ----------------------------------------------------------------------------

QString ScreenLayoutEditor::screensHeader() const {
    return QStringLiteral("Schermi (") + QString::number(layout().screens.size()) + QStringLiteral(")");
}

// Builds a circle in the middle of the canvas whose diameter is 30% of the shorter side. Points
// are fractions of the canvas, so the two radii differ unless the canvas is square. On 1920 ×
// 1080, r is 162 pixels, rx is 162 / 1920 = 0.084375 and ry is 162 / 1080 = 0.15, which is round
// again once drawn in pixels.
void ScreenLayoutEditor::addCircle() {
    const auto& l = layout();
    const double W = l.canvasWidth;
    const double H = l.canvasHeight;
    const double r = std::min(W, H) * 0.3 * 0.5;
    // The lower bound of 1 keeps a canvas side of zero from causing a division by zero.
    const double rx = r / std::max(W, 1.0);
    const double ry = r / std::max(H, 1.0);
    std::vector<NormPoint> pts;
    pts.reserve(48);
    // Steps of 7.5 degrees, the last at 352.5. The point at 360 is left out because it would
    // repeat the first.
    for (int j = 0; j < 48; ++j) {
        const double a = double(j) / 48 * 2 * M_PI;
        pts.push_back({0.5 + rx * std::cos(a), 0.5 + ry * std::sin(a)});
    }
    // Counts by the start of the name, so a circle that was renamed to something else no longer
    // counts. With "Cerchio 1" and "Cerchio 2" present the new one is "Cerchio 3".
    const auto n = std::count_if(l.screens.begin(), l.screens.end(),
                                 [](const StageScreen& s) { return s.name.startsWith(QStringLiteral("Cerchio")); });
    addScreen(StageScreen(QStringLiteral("Cerchio ") + QString::number(n + 1), pts, int(l.screens.size())));
}

void ScreenLayoutEditor::rename(const QUuid& id, const QString& name) {
    show_.updateScreen(id, [&](StageScreen& s) { s.name = name; });
    emit changed();
}

void ScreenLayoutEditor::toggleLocked(const QUuid& id) {
    show_.updateScreen(id, [](StageScreen& s) { s.locked = !s.locked; });
    emit changed();
}

void ScreenLayoutEditor::toggleEnabled(const QUuid& id) {
    show_.updateScreen(id, [](StageScreen& s) { s.enabled = !s.enabled; });
    emit changed();
}

// An id that names no screen erases nothing. The selection is dropped only when it pointed at the
// removed screen, so deleting another row leaves the inspector where it was.
void ScreenLayoutEditor::removeScreen(const QUuid& id) {
    show_.updateLayout([&](ScreenLayout& l) {
        l.screens.erase(std::remove_if(l.screens.begin(), l.screens.end(), [&](const StageScreen& s) { return s.id == id; }),
                        l.screens.end());
    });
    if (selectedID_ == id) selectedID_.reset();
    emit changed();
}

// Selecting a row also leaves the drawing tools, and with them any half-drawn polygon or
// rectangle, because setTool cancels drawing when the tool changes.
void ScreenLayoutEditor::selectRow(const QUuid& id) {
    selectedID_ = id;
    setTool(Tool::select);
    emit changed();
}

QString ScreenLayoutEditor::lockHelp(bool locked) {
    return locked ? QStringLiteral("Bloccato: non si sposta. Clic per sbloccare")
                  : QStringLiteral("Blocca: non si sposta per sbaglio");
}

QString ScreenLayoutEditor::eyeHelp(bool enabled) {
    return enabled ? QStringLiteral("Acceso: riceve i cue") : QStringLiteral("Spento: resta nero");
}

// ---- reference section --------------------------------------------------------------------------

void ScreenLayoutEditor::setReferenceOpacity(double opacity) {
    // std::clamp does not stop a NaN, since every comparison with it is false, so it has to be
    // refused here. The lower limit of 0.05 keeps the picture faintly visible; hiding it is the
    // job of showReference.
    if (!std::isfinite(opacity)) return;
    show_.updateLayout([&](ScreenLayout& l) { l.referenceOpacity = std::clamp(opacity, 0.05, 1.0); });
    emit changed();
}

// Only the path in the layout is cleared. The decoded picture may stay in reference_, which does
// no harm to referenceLines because it looks at the layout's path first.
void ScreenLayoutEditor::removeReference() {
    show_.updateLayout([](ScreenLayout& l) { l.referencePath.reset(); });
    emit changed();
}

QStringList ScreenLayoutEditor::referenceLines() {
    const auto& path = layout().referencePath;
    if (!path)
        return {QStringLiteral(
            "Importa (o trascina sulla tela) una pianta, un render o un file Photoshop per disegnare gli schermi sopra.")};
    QStringList out{QStringLiteral("File: ") + QFileInfo(*path).fileName()};
    // Must be read before referenceImage(), which may start a decode. For a path not tried yet
    // that call gives no picture although nothing has failed, and without this flag the error line
    // would appear while the file is still loading.
    const bool tried = reference_ && reference_->first == *path;
    if (!referenceImage() && tried) out << QStringLiteral("Immagine non trovata o non leggibile.");
    out << QStringLiteral(
        "È solo una traccia per disegnare: non va mai sui proiettori. Se sposti uno schermo, sotto resta visibile la "
        "sua posizione originale nel file.");
    out << QStringLiteral("Mostra: ") + (showReference_ ? QStringLiteral("sì") : QStringLiteral("no"));
    out << QStringLiteral("Opacità: ") + QString::number(layout().referenceOpacity);
    return out;
}

// ---- import -------------------------------------------------------------------------------------

void ScreenLayoutEditor::takePendingImport() {
    const auto path = show_.pendingLayoutImport();
    if (!path) return;
    // Cleared before the import is posted, so that a second call in the same turn finds nothing
    // and the file is not imported twice.
    show_.setPendingLayoutImport(std::nullopt);
    // The posted call may run after the page has been closed; the QPointer is then null and the
    // import is dropped. The path is captured by value for the same reason.
    QPointer<ScreenLayoutEditor> self(this);
    show_.services().scheduler->post([self, p = *path] {
        if (self) self->importURL(p);
    });
}

void ScreenLayoutEditor::importFile() {
    FilePanelRequest request;
    request.title = QStringLiteral(
        "Scegli un file Photoshop o SVG (livelli e forme diventano schermi) o un'immagine di riferimento");
    request.nameFilters = layoutImport::nameFilters();
    if (const auto path = show_.services().filePanels->openFile(request)) importURL(*path);
}

// Splits the import in two: work reads the file into a shared result, and done hands that result
// to the editor. work captures the path, a flag and the result but not the editor, so it touches
// no editor state from another thread. Both closures hold the shared pointer, which keeps the
// result alive whichever is released last.
void ScreenLayoutEditor::importURL(const QString& path) {
    // Each import takes the next number and done compares it with the latest. If A takes 1 and B
    // takes 2 before A is finished, A arrives with 1 against 2 and is dropped, even when it ends
    // after B.
    const uint64_t read = ++importRead_;
    importReading_ = path;
    auto result = std::make_shared<layoutImport::Result>();
    // Taken here rather than inside work, because the layout may change while the file is being
    // read.
    const bool hasScreens = !layout().screens.empty();
    QPointer<ScreenLayoutEditor> self(this);
    auto done = [self, read, result] {
        // Gone, or a later import was asked for meanwhile.
        if (!self || read != self->importRead_) return;
        // Runs only for the latest read, so an overtaken one cannot clear the name of the file
        // that replaced it.
        self->importReading_.reset();
        if (result->failure) {
            AlertRequest alert;
            alert.title = result->failure->title;
            alert.text = result->failure->text;
            alert.buttons = {QStringLiteral("OK")};
            self->show_.services().alerts->ask(alert);
            return;
        }
        self->pendingImport_ = std::move(result->preview);
        emit self->importChanged();
        emit self->changed();
    };
    auto work = [path, hasScreens, result] { *result = layoutImport::read(path, hasScreens); };
    if (WorkRunner* files = show_.services().files) {
        files->run(std::move(work), std::move(done));
    } else {
        // Without a runner both halves run in place, and the sheet or the alert is there before
        // importURL returns.
        work();
        done();
    }
}

void ScreenLayoutEditor::setImportChosen(const QUuid& id, bool on) {
    if (!pendingImport_) return;
    if (on) {
        const auto& screens = pendingImport_->screens;
        // Ids that are not among the offered screens are refused, which keeps chosen a subset of
        // screens. confirmImport depends on this: a stray id would make chosen look filled with
        // nothing to import. Erasing needs no such check.
        if (std::none_of(screens.begin(), screens.end(), [&](const StageScreen& s) { return s.id == id; })) return;
        pendingImport_->chosen.insert(id);
    } else {
        pendingImport_->chosen.erase(id);
    }
    emit importChanged();
}

void ScreenLayoutEditor::chooseAllImport() {
    if (!pendingImport_) return;
    for (const auto& s : pendingImport_->screens) pendingImport_->chosen.insert(s.id);
    emit importChanged();
}

void ScreenLayoutEditor::chooseNoImport() {
    if (!pendingImport_) return;
    pendingImport_->chosen.clear();
    emit importChanged();
}

void ScreenLayoutEditor::setImportResize(bool on) {
    if (!pendingImport_) return;
    pendingImport_->resizeCanvas = on;
    emit importChanged();
}

void ScreenLayoutEditor::cancelImport() {
    if (!pendingImport_) return;
    pendingImport_.reset();
    emit importChanged();
    emit changed();
}

// Applies the sheet to the layout and closes it. A preview without screens, such as a plain
// reference picture, passes the check on chosen; one that offers screens needs at least one
// chosen.
void ScreenLayoutEditor::confirmImport(bool replace) {
    if (!pendingImport_) return;
    // Screens offered but none chosen: the buttons are off, the sheet stays.
    if (!pendingImport_->screens.empty() && pendingImport_->chosen.empty()) return;
    // The preview is moved out and the sheet closed before the layout is written, so code that
    // reacts to the layout change already finds no import pending.
    const ImportPreview preview = std::move(*pendingImport_);
    pendingImport_.reset();
    const auto chosen = preview.chosenScreens();
    show_.updateLayout([&](ScreenLayout& l) { layoutImport::apply(preview, replace, l); });
    // The picture is read again from the file.
    reference_.reset();
    setShowReference(true);
    // The first chosen screen becomes the selection. With none chosen the selection is cleared, as
    // the old one may have been replaced.
    selectedID_ = chosen.empty() ? std::nullopt : std::optional<QUuid>(chosen.front().id);
    // A layout still without screens opens on the rectangle tool, ready to trace over the picture.
    setTool(layout().screens.empty() ? Tool::rectangle : Tool::select);
    emit importChanged();
    emit changed();
}

// ---- inspector ----------------------------------------------------------------------------------

void ScreenLayoutEditor::updateSelected(const std::function<void(StageScreen&)>& change) {
    // The selected id can outlive its screen, so it is checked against the layout and not just for
    // being set. Without a match nothing is written and changed() is not emitted.
    if (!selectedScreen()) return;
    show_.updateScreen(*selectedID_, change);
    emit changed();
}

// The canvas sides are copied before the update, so the conversion from pixels uses one fixed size
// while the screen is being written.
void ScreenLayoutEditor::setFramePixels(FrameField field, double pixels) {
    const auto& l = layout();
    const double w = l.canvasWidth;
    const double h = l.canvasHeight;
    updateSelected([&](StageScreen& s) { s.frame = si::withPixels(s.frame, field, pixels, w, h); });
}

void ScreenLayoutEditor::setOpacity(double opacity) {
    if (!std::isfinite(opacity)) return;
    updateSelected([&](StageScreen& s) { s.opacity = std::clamp(opacity, 0.0, 1.0); });
}

void ScreenLayoutEditor::setFeather(double feather) {
    if (!std::isfinite(feather)) return;
    updateSelected([&](StageScreen& s) { s.feather = si::storedFeather(feather); });
}

void ScreenLayoutEditor::setLocked(bool on) {
    updateSelected([&](StageScreen& s) { s.locked = on; });
}

void ScreenLayoutEditor::setColor(int index) {
    // An index outside the palette is ignored, not clamped, so a wrong value leaves the present
    // colour alone.
    if (index < 0 || index >= int(StageScreen::palette().size())) return;
    updateSelected([&](StageScreen& s) { s.colorIndex = index; });
}

// Gives the screen a shape made of four corners whose points can then be edited. The frame stays,
// and a shape it already had is replaced.
void ScreenLayoutEditor::convertToShape() {
    updateSelected([](StageScreen& s) { s.shape = si::fourCorners(); });
}

// A screen without a shape is a rectangle filling its frame, so clearing the shape is the whole
// conversion. Its points are lost.
void ScreenLayoutEditor::makeRectangular() {
    updateSelected([](StageScreen& s) { s.shape.reset(); });
}

namespace {
// Falls back to 0 for a missing or unknown id, which cannot be told from the first screen. A
// caller that acts on the index must check the selection first, as order does; orderEnabled uses
// the fallback as it is.
int indexOf(const ScreenLayout& l, const std::optional<QUuid>& id) {
    for (size_t i = 0; i < l.screens.size(); ++i)
        if (id && l.screens[i].id == *id) return int(i);
    return 0;
}
}  // namespace

std::array<bool, 4> ScreenLayoutEditor::orderEnabled() const {
    const auto& l = layout();
    return si::orderEnabled(indexOf(l, selectedID_), int(l.screens.size()));
}

void ScreenLayoutEditor::order(Order which) {
    if (!selectedScreen()) return;
    const auto& l = layout();
    const int i = indexOf(l, selectedID_);
    const int n = int(l.screens.size());
    const auto enabled = si::orderEnabled(i, n);
    // The enum value is the index into the four flags, so the order of the Order values and of the
    // array must stay in step. A disabled direction returns here, before a target position is
    // worked out.
    if (!enabled[size_t(which)]) return;
    move(*selectedID_, si::orderTarget(which, i, n));
}

void ScreenLayoutEditor::duplicateSelected() {
    const auto s = selectedScreen();
    if (!s) return;
    // Goes through addScreen like a newly drawn screen, with the present number of screens passed
    // to build the copy.
    addScreen(si::duplicate(*s, int(layout().screens.size())));
}

void ScreenLayoutEditor::showSelectedOn(const QUuid& outputID) {
    if (const auto s = selectedScreen()) show_.showScreen(s->id, outputID);
}

void ScreenLayoutEditor::targetSelected() {
    if (const auto s = selectedScreen()) show_.selectTarget(s->id, false);
}

}  // namespace zevor
