// Editing the cue list: adding media and plain cues, duplicating, deleting and
// reordering, the input grid's placement, and changes to single cues. None of
// these is a mirrored command; each stored list runs the change rule of `cues`.

#include "control/ShowController.h"
#include "control/Texts.h"

#include "model/MediaTypes.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace zevor {

namespace {

// NaN compares false with 0 and so becomes 0, as minus infinity does, while plus infinity becomes
// the longest time. The test has to come first because std::clamp would hand NaN straight back.
double clampTime(double seconds) {
    if (!std::isfinite(seconds)) return seconds > 0 ? ShowController::kLongestTime : 0;
    return std::clamp(seconds, 0.0, ShowController::kLongestTime);
}

QString lastComponent(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

// ---- adding cues -----------------------------------------------------------------------------

void ShowController::addMedia(const QStringList& paths) {
    // Presentations take a detour: they are converted to PDFs, and the callback sends those
    // through addMedia again as ordinary files. The other files are added right away, without
    // waiting for the conversion. The QPointer covers a controller destroyed before the callback
    // runs.
    QStringList presentationFiles, others;
    for (const auto& p : paths) (zevor::mediaTypes::isPresentation(p) ? presentationFiles : others) << p;
    if (!presentationFiles.isEmpty()) {
        QPointer<ShowController> self(this);
        convertPresentations(presentationFiles, [self](QStringList pdfs) {
            if (self && !pdfs.isEmpty()) self->addMedia(pdfs);
        });
    }
    // Read once, then advanced by one per added cue, so the files land in the order given:
    // starting at 3, three files take indexes 3, 4 and 5.
    size_t at = insertionPoint();
    QStringList setAside;
    std::optional<QUuid> last;
    for (const auto& path : others) {
        const auto k = kind(path);
        if (!k) {
            setAside << lastComponent(path);
            continue;
        }
        Cue c = newCue(*k);
        c.filePath = path;
        // A layer preset in insertLayer wins over the one suggested for the kind; addFromLibrary
        // uses this to steer where its picks go.
        c.layer = insertLayer.value_or(suggestedLayer(*k));
        if (*k == CueKind::video && media().inLibrary(path)) c.endAction = EndAction::loop;
        if (*k == CueKind::sequence)
            if (auto d = sequenceDuration(path, c.fps)) c.mediaDuration = clampTime(*d);
        // The preset column goes to the first cue added and is cleared at once. Otherwise the next
        // files of the same drop would claim the same grid cell.
        if (!last && insertColumn) {
            c.gridColumn = insertColumn;
            insertColumn.reset();
        }
        const QUuid id = c.id;
        auto list = cues_;
        list.insert(list.begin() + std::ptrdiff_t(std::min(at, list.size())), std::move(c));
        setCues(std::move(list));
        ++at;
        last = id;
        // The cue has to be in the list by now, since the probe's callback finds it by id and
        // drops the length when it can't.
        loadDuration(id, path);
    }
    if (last) setSelection(*last);
    if (!setAside.isEmpty()) setMessage(controlTexts::unsupportedFiles(setAside));
}

void ShowController::addMediaWithPanel() {
    FilePanelRequest request;
    request.title = controlTexts::addMediaPanelTitle;
    request.nameFilters = mediaTypes();
    const QStringList chosen = services_.filePanels->openFiles(request);
    if (!chosen.isEmpty()) addMedia(chosen);
}

void ShowController::addText() {
    Cue c = newCue(CueKind::text);
    c.transitionDuration = 0.5;
    c.layerOnTop = true;
    // Fractions of the picture, not pixels: 0.05 to 0.95 on one axis and 0.72 to 0.92 on the
    // other.
    c.frame = NormRect{0.05, 0.72, 0.9, 0.2};
    c.text = TextStyle{};
    // The id is kept apart because the cue is moved into insertCue before the layer editor is
    // pointed at it.
    const QUuid id = c.id;
    insertCue(std::move(c), true);
    setLayerEditorCueID(id);
}

void ShowController::addBlackout() {
    Cue c = newCue(CueKind::blackout);
    c.transitionDuration = 2.0;
    insertCue(std::move(c), true);
}

void ShowController::addEmptySlot() {
    Cue c = newCue(CueKind::video);
    c.layer = insertLayer.value_or(suggestedLayer(CueKind::video));
    c.gridColumn = insertColumn;
    insertCue(std::move(c), true);
}

// Each pick goes through addMedia with insertLayer preset, which returns no ids. The new cues are
// therefore found by comparing the list with the ids held before, and the videos among them are
// set to loop. In live mode nothing is added.
void ShowController::addFromLibrary(const std::vector<LibraryPick>& items, std::optional<CueLayer> layer) {
    if (workMode_ == WorkMode::live) return;
    std::set<QUuid> before;
    for (const auto& c : cues_) before.insert(c.id);
    for (const auto& item : items) {
        insertLayer = layer.value_or(item.hasAlpha ? CueLayer::overlay : CueLayer::main);
        addMedia({item.path});
    }
    // Cleared so that later additions fall back to the suggested layer instead of inheriting the
    // last pick's.
    insertLayer.reset();
    std::vector<QUuid> added;
    for (const auto& c : cues_)
        if (!before.count(c.id) && c.kind == CueKind::video) added.push_back(c.id);
    // Runs over the collected ids, not over cues_, because update stores a new list and would
    // invalidate an iteration over the old one.
    for (const auto& id : added) update(id, [](Cue& c) { c.endAction = EndAction::loop; });
    log_->log(controlTexts::logLibrary, controlTexts::addedFromLibrary(items.size()));
}

// ---- duplicate, delete, reorder --------------------------------------------------------------

void ShowController::duplicateSelected() {
    auto at = selection_ ? indexOfCue(*selection_) : std::nullopt;
    if (!at) return;
    Cue copy = cues_[*at];
    // A fresh id keeps look-ups, which stop at the first match, from confusing the copy with its
    // original. The number is new for the same reason.
    copy.id = QUuid::createUuid();
    copy.number = nextCueNumber();
    // The copy's elements are its own: editing one must not find the original's.
    for (auto& e : copy.elements) e.id = QUuid::createUuid();
    const QUuid id = copy.id;
    auto list = cues_;
    list.insert(list.begin() + std::ptrdiff_t(*at + 1), std::move(copy));
    setCues(std::move(list));
    setSelection(id);
}

void ShowController::deleteSelected() {
    auto at = selection_ ? indexOfCue(*selection_) : std::nullopt;
    if (!at) return;
    auto list = cues_;
    list.erase(list.begin() + std::ptrdiff_t(*at));
    setCues(std::move(list));
    // Selection passes to the cue that slid into the freed place, or to the new last one: deleting
    // index 4 of five cues selects min(4, 3) = 3. This reads cues_ and so has to follow setCues.
    if (cues_.empty()) setSelection(std::nullopt);
    else setSelection(cues_[std::min(*at, cues_.size() - 1)].id);
}

// Both the offsets and the destination count positions in the list before the move. The moved cues
// keep their relative order and end up as one block. Moving offset 0 to 3 in A B C D leaves B C D
// with keptBefore 2, giving B C A D. Offsets past the end match nothing.
void ShowController::moveCues(const std::set<size_t>& fromOffsets, size_t toOffset) {
    const size_t n = cues_.size();
    toOffset = std::min(toOffset, n);
    std::vector<Cue> moved, kept;
    size_t keptBefore = 0;  // destination counted among the cues that stay
    for (size_t i = 0; i < n; ++i) {
        if (fromOffsets.count(i)) {
            moved.push_back(cues_[i]);
        } else {
            if (i < toOffset) ++keptBefore;
            kept.push_back(cues_[i]);
        }
    }
    if (moved.empty()) return;
    kept.insert(kept.begin() + std::ptrdiff_t(keptBefore), moved.begin(), moved.end());
    setCues(std::move(kept));
}

// Swaps two cues rather than shifting those between them: moving the first of A B C by 2 gives C B
// A. A target outside the list leaves it as it is.
void ShowController::moveSelected(int by) {
    auto at = selection_ ? indexOfCue(*selection_) : std::nullopt;
    if (!at) return;
    // Signed and wide, so that moving up from index 0 gives a negative number to reject instead of
    // wrapping round.
    const int64_t target = int64_t(*at) + by;
    if (target < 0 || target >= int64_t(cues_.size()) || by == 0) return;
    auto list = cues_;
    std::swap(list[*at], list[size_t(target)]);
    setCues(std::move(list));
}

QString ShowController::windowTitle() const {
    QString title = showName_;
    if (fileURL_) {
        const QUrl url(*fileURL_);
        // A plain path has no file scheme and isn't a local-file URL to QUrl, so it is used as it
        // stands. Only the last suffix is dropped below: "gala.v2.show" becomes "gala.v2".
        const QString path = url.isLocalFile() ? url.toLocalFile() : *fileURL_;
        title = QFileInfo(path).completeBaseName();
    }
    if (isDirty_) title += controlTexts::editedSuffix;
    return title;
}

// ---- the input grid --------------------------------------------------------------------------

int ShowController::gridColumnCount() const {
    std::optional<int> highest;
    for (const auto& c : cues_)
        if (c.gridColumn && (!highest || *c.gridColumn > *highest)) highest = *c.gridColumn;
    // Columns count from 0, so the highest plus one covers those in use and one more leaves an
    // empty column at the end: highest 3 gives 5. The sum is made in 64 bits because a stored
    // column may be the largest int.
    return highest ? int(std::min<int64_t>(int64_t(*highest) + 2, INT32_MAX)) : 1;
}

std::vector<Cue> ShowController::cues(CueLayer layer) const {
    std::vector<Cue> out;
    for (const auto& c : cues_)
        if (c.layer == layer) out.push_back(c);
    if (gridPlay_)
        std::stable_sort(out.begin(), out.end(), [](const Cue& a, const Cue& b) {
            // Cues without a column sort after those that have one. Two without compare as equal,
            // and the stable sort then keeps them in list order.
            if (!b.gridColumn) return bool(a.gridColumn);
            return a.gridColumn && *a.gridColumn < *b.gridColumn;
        });
    return out;
}

// Puts the cue on `layer` just ahead of `before`. Without `before`, or when its id is not in the
// list, the cue goes after the last one of that layer, or to the end of the list if the layer is
// empty. A cue can't be its own anchor, so that request is ignored.
void ShowController::move(QUuid cueID, CueLayer layer, std::optional<QUuid> before) {
    auto at = indexOfCue(cueID);
    if (!at || before == cueID) return;
    Cue copy = cues_[*at];
    copy.layer = layer;
    const QString number = copy.number;
    auto list = cues_;
    list.erase(list.begin() + std::ptrdiff_t(*at));
    // Searched in the list with the cue already taken out, so the index needs no correction for
    // the gap it left.
    std::optional<size_t> where;
    if (before)
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == *before) {
                where = i;
                break;
            }
    if (!where) {
        where = list.size();
        for (size_t i = list.size(); i-- > 0;)
            if (list[i].layer == layer) {
                where = i + 1;
                break;
            }
    }
    list.insert(list.begin() + std::ptrdiff_t(*where), std::move(copy));
    setCues(std::move(list));
    engine_->setLayer(layer, cueID);
    log_->log(controlTexts::logGrid, controlTexts::placedOnLayer(number, label(layer)));
}

// Puts the cue in one grid cell and, if another cue holds that cell, swaps the two. With the cue
// at main 1 and X at overlay 3, placing the cue on overlay 3 sends X to main 1.
void ShowController::place(QUuid cueID, CueLayer layer, int column) {
    auto at = indexOfCue(cueID);
    if (!at) return;
    const CueLayer oldLayer = cues_[*at].layer;
    const std::optional<int> oldColumn = cues_[*at].gridColumn;
    if (oldLayer == layer && oldColumn == column) return;
    std::optional<QUuid> occupant;
    for (const auto& c : cues_)
        if (c.id != cueID && c.layer == layer && c.gridColumn == column) {
            occupant = c.id;
            break;
        }
    // Starts from the current cues_ on each call, so a later change builds on what the earlier
    // ones stored.
    auto assign = [this](const QUuid& id, const std::function<void(Cue&)>& change) {
        auto list = cues_;
        for (auto& c : list)
            if (c.id == id) {
                change(c);
                break;
            }
        setCues(std::move(list));
    };
    // The occupant leaves first, taking over the layer and column saved above. If the placed cue
    // had no column, the occupant is handed none either.
    if (occupant) {
        assign(*occupant, [&](Cue& c) { c.layer = oldLayer; });
        assign(*occupant, [&](Cue& c) { c.gridColumn = oldColumn; });
        engine_->setLayer(oldLayer, *occupant);
    }
    assign(cueID, [&](Cue& c) { c.layer = layer; });
    assign(cueID, [&](Cue& c) { c.gridColumn = column; });
    engine_->setLayer(layer, cueID);
}

// The first usable file replaces the cue's media, and the rest become new cues right after it.
// True means the files were taken on; with presentations it is returned before the conversion's
// result is known. An unknown cue or no usable file gives false and leaves the list alone.
bool ShowController::fill(QUuid cueID, const QStringList& paths) {
    if (!indexOfCue(cueID)) return false;
    if (std::any_of(paths.begin(), paths.end(), [](const QString& p) { return zevor::mediaTypes::isPresentation(p); })) {
        QStringList presentationFiles, others;
        for (const auto& p : paths) (zevor::mediaTypes::isPresentation(p) ? presentationFiles : others) << p;
        QPointer<ShowController> self(this);
        // The second pass gets the PDFs ahead of the other files, so when the conversion yields
        // any, the first PDF fills the cue whatever order the files came in.
        convertPresentations(presentationFiles, [self, cueID, others](QStringList pdfs) {
            // With nothing left the conversion's own error stays on screen.
            if (self && !(pdfs.isEmpty() && others.isEmpty())) self->fill(cueID, pdfs + others);
        });
        return true;
    }
    std::vector<std::pair<QString, CueKind>> kept;
    for (const auto& p : paths)
        if (auto k = kind(p)) kept.emplace_back(p, *k);
    if (kept.empty()) {
        QStringList names;
        for (const auto& p : paths) names << lastComponent(p);
        setMessage(controlTexts::unsupportedFiles(names));
        return false;
    }
    const auto& [firstPath, firstKind] = kept.front();
    // The cue's own frame rate is used, since the length of an image sequence depends on it.
    const double fps = cues_[*indexOfCue(cueID)].fps;
    const auto seq = sequenceDuration(firstPath, fps);
    update(cueID, [&](Cue& c) { c.kind = firstKind; });
    update(cueID, [&](Cue& c) { c.filePath = firstPath; });
    // Without a sequence length the old value is cleared, so the previous file's length doesn't
    // stay on the cue. For a video, loadDuration supplies the new one later.
    update(cueID, [&](Cue& c) { c.mediaDuration = seq ? std::optional(clampTime(*seq)) : std::nullopt; });
    // The in and out points were set against the previous file and mean nothing in the new one.
    update(cueID, [](Cue& c) { c.inPoint = 0; });
    update(cueID, [](Cue& c) { c.outPoint = 0; });
    loadDuration(cueID, firstPath);

    size_t after = *indexOfCue(cueID) + 1;
    for (size_t i = 1; i < kept.size(); ++i) {
        const auto& [path, k] = kept[i];
        Cue c = newCue(k);
        c.filePath = path;
        if (auto d = sequenceDuration(path, 25)) c.mediaDuration = clampTime(*d);
        const QUuid id = c.id;
        auto list = cues_;
        list.insert(list.begin() + std::ptrdiff_t(std::min(after, list.size())), std::move(c));
        setCues(std::move(list));
        ++after;
        loadDuration(id, path);
    }
    prepareStandby();
    return true;
}

void ShowController::fillWithPanel(QUuid cueID) {
    FilePanelRequest request;
    request.title = controlTexts::fillPanelTitle;
    request.nameFilters = mediaTypes();
    const QStringList chosen = services_.filePanels->openFiles(request);
    if (!chosen.isEmpty()) fill(cueID, chosen);
}

// ---- single cues -----------------------------------------------------------------------------

void ShowController::update(QUuid cueID, const std::function<void(Cue&)>& change) {
    auto list = cues_;
    for (auto& c : list)
        if (c.id == cueID) {
            change(c);
            setCues(std::move(list));
            return;
        }
}

void ShowController::updateAnywhere(QUuid cueID, const std::function<void(Cue&)>& change) {
    auto list = cues_;
    for (auto& c : list)
        if (c.id == cueID) {
            change(c);
            setCues(std::move(list));
            return;
        }
    // Elements are searched after the top-level cues, so a top-level cue wins if both carry the
    // id.
    for (auto& c : list)
        for (auto& e : c.elements)
            if (e.id == cueID) {
                change(e);
                setCues(std::move(list));
                return;
            }
}

void ShowController::chooseFile(QUuid cueID) {
    namespace types = zevor::mediaTypes;
    auto found = findCue(cueID);
    if (!found) return;
    FilePanelRequest request;
    if (found->kind == CueKind::image) {
        request.title = controlTexts::imagePanelTitle;
        request.nameFilters = {controlTexts::imageFilter(types::patterns(types::stills() + types::documents()))};
    } else {
        request.title = controlTexts::videoPanelTitle;
        request.nameFilters = {controlTexts::videoFilter(types::patterns(types::movies()))};
    }
    const auto path = services_.filePanels->openFile(request);
    if (!path || path->isEmpty()) return;
    // The path has to be stored before loadDuration is called, because its callback compares the
    // cue's path with the one probed. The old length is dropped meanwhile.
    updateAnywhere(cueID, [&](Cue& c) {
        c.filePath = *path;
        c.mediaDuration.reset();
    });
    loadDuration(cueID, *path);
}

// Makes another view of the same source: a full-frame copy right after the original, selected and
// opened in the layer editor so that its crop can be set.
void ShowController::addShot(QUuid fromID) {
    auto at = indexOfCue(fromID);
    if (!at) return;
    const Cue& source = cues_[*at];
    Cue copy = source;
    copy.id = QUuid::createUuid();
    copy.number = nextCueNumber();
    for (auto& e : copy.elements) e.id = QUuid::createUuid();
    const QString base = source.name.isEmpty() ? source.displayName() : source.name;
    // The original counts itself, so its first extra shot is named with 1 and the next with 2.
    const auto count = std::count_if(cues_.begin(), cues_.end(), [&](const Cue& c) {
        return c.kind == copy.kind && c.filePath == copy.filePath && c.liveSourceID == copy.liveSourceID;
    });
    copy.name = controlTexts::shotName(base, qlonglong(count));
    const NormRect& k = copy.crop;
    auto near = [](double a, double b) { return std::abs(a - b) <= 0.0001; };
    // An uncropped picture starts on its middle half, 0.25 to 0.75 on both axes, so that the shot
    // differs from its source. An existing crop is kept. The tolerance absorbs rounding in stored
    // fractions.
    if (near(k.x, 0) && near(k.y, 0) && near(k.width, 1) && near(k.height, 1)) copy.crop = NormRect{0.25, 0.25, 0.5, 0.5};
    copy.frame = NormRect{0, 0, 1, 1};
    const QUuid id = copy.id;
    auto list = cues_;
    list.insert(list.begin() + std::ptrdiff_t(*at + 1), std::move(copy));
    setCues(std::move(list));
    setSelection(id);
    setLayerEditorCueID(id);
}

void ShowController::loadDuration(QUuid cueID, QString path) {
    if (kind(path) != CueKind::video) return;
    QPointer<ShowController> self(this);
    media().probeDuration(path, [self, cueID, path](std::optional<double> seconds) {
        if (!self || !seconds || !std::isfinite(*seconds)) return;
        auto found = self->findCue(cueID);
        // The cue may have a new file by now: this length is not its length.
        if (!found || found->filePath != path) return;
        // A length read from the file is not an edit by the user, so the edited flag is put back
        // to what it was before the update.
        const bool wasDirty = self->isDirty_;
        self->updateAnywhere(cueID, [&](Cue& c) { c.mediaDuration = clampTime(*seconds); });
        self->setIsDirty(wasDirty);
    });
}

}  // namespace zevor
