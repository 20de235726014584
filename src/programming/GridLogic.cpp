/*
 * Turns drops, add-cell choices and button clicks on the grid into calls on the ShowController,
 * and reads the GridPlayback back as names, opacities and on-air states. A tile's drag leaves as
 * text from makeDragData(), comes back through read() as a Dropped, and must pass wouldAct()
 * before drop() moves, places, fills or adds. Where new cues land goes through the controller's
 * insertLayer and insertColumn, set just before an add call and reset after it. The playback
 * pointer may be null; the readers then give neutral answers.
 */
#include "programming/GridLogic.h"

#include "control/ShowController.h"
#include "programming/GridPlayback.h"
#include "programming/Texts.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <set>

namespace zevor {

// The order matters beyond drawing: InputGrid uses a position in this list as its line index, for
// the rows as well as for the slots of a Shape.
const std::vector<CueLayer>& gridLines() {
    static const std::vector<CueLayer> lines{CueLayer::overlay, CueLayer::windows, CueLayer::main, CueLayer::background};
    return lines;
}

QString lineDescription(CueLayer layer) {
    switch (layer) {
    case CueLayer::background: return QStringLiteral("Loop di fondo, colori, generatori: sotto a tutto.");
    case CueLayer::main: return QStringLiteral("Video, presentazioni, telecamere a tutto schermo.");
    case CueLayer::windows:
        return QStringLiteral("Riquadri sopra il principale: PIP, telecamere piccole, PDF in finestra.");
    case CueLayer::overlay:
        return QStringLiteral(
            "Loghi, sottopancia, testi, tabellone, video con trasparenza: sempre sopra a tutto.");
    }
    return {};
}

// ---- what is dropped ------------------------------------------------------------------------

namespace GridDrop {

// The upper case does no harm on the way back, as QUuid::fromString() reads hex digits in either
// case.
QString dragText(const QUuid& id) { return cuePrefix + id.toString(QUuid::WithoutBraces).toUpper(); }

QMimeData* makeDragData(const QUuid& id) {
    auto* data = new QMimeData;
    data->setText(dragText(id));
    return data;
}

// Gives Kind::nothing for null data and for whatever it does not recognise. Once URLs are present
// the text is not looked at, even when none of the URLs is a local file.
Dropped read(const QMimeData* data) {
    Dropped out;
    if (!data) return out;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile()) continue;
            const QString path = url.toLocalFile();
            if (!path.isEmpty()) out.files << path;
        }
        if (!out.files.isEmpty()) out.kind = Dropped::Kind::files;
        return out;
    }
    if (data->hasText()) {
        const QString text = data->text();
        if (!text.startsWith(cuePrefix)) return out;
        const QString rest = text.mid(cuePrefix.size());
        // A UUID without braces has 32 hex digits and 4 hyphens, so 36 characters. The check turns
        // away the braced form of 38, which fromString() would accept.
        if (rest.size() != 36) return out;
        const QUuid id = QUuid::fromString(rest);
        // fromString() reports malformed text as the null UUID, so a null id cannot name a dragged
        // cue.
        if (id.isNull()) return out;
        out.kind = Dropped::Kind::cue;
        out.cue = id;
    }
    return out;
}

}  // namespace GridDrop

// ---- drops -------------------------------------------------------------------------------------

bool GridActions::live() const { return c_.workMode() == WorkMode::live; }

// Whether files dropped on the cue give it its media instead of making new cues: only outside
// live, for a kind that uses a file, and while that file is missing.
bool GridActions::fillsTarget(const Cue& cue) const {
    return !live() && usesFile(cue.kind) && cue.isMissingMedia();
}

namespace {

// The result points into the controller's own list, so it must not be kept across a call that
// changes the cues. Null when the id is gone, for instance when the cue was deleted during the
// drag.
const Cue* findCue(const ShowController& c, const QUuid& id) {
    for (const auto& q : c.cues())
        if (q.id == id) return &q;
    return nullptr;
}

}  // namespace

// Changes nothing, so the row can ask it on each drag move. Cue drags are allowed in live; file
// drops are not.
bool GridActions::wouldAct(const DropTarget& t, const GridDrop::Dropped& d) const {
    using K = GridDrop::Dropped::Kind;
    if (d.kind == K::nothing) return false;
    if (d.kind == K::cue) {
        const Cue* dragged = findCue(c_, d.cue);
        if (!dragged) return false;
        // A tile dropped on itself is refused.
        if (t.kind == DropTarget::Kind::tile) return t.tileCue != d.cue;
        // The same line and column means the cue is already there. A cue without a column never
        // equals the target's number, so it can be placed in any cell.
        if (t.kind == DropTarget::Kind::cell)
            return !(dragged->layer == t.layer && dragged->gridColumn == t.column);
        return true;
    }
    if (d.files.isEmpty() || live()) return false;
    switch (t.kind) {
    case DropTarget::Kind::tile: return true;
    case DropTarget::Kind::row: return true;
    case DropTarget::Kind::cell:
        // An occupied cell takes files only if its cue still waits for its media. An empty one
        // takes them as new cues.
        if (auto occupant = c_.cue(t.layer, t.column)) return fillsTarget(*occupant);
        return true;
    }
    return false;
}

// Asks wouldAct() first, and the branches below rely on its answer: the dragged cue exists, and
// files arrive only outside live and never as an empty list.
bool GridActions::drop(const DropTarget& t, const GridDrop::Dropped& d) {
    if (!wouldAct(t, d)) return false;
    using K = GridDrop::Dropped::Kind;
    switch (t.kind) {
    case DropTarget::Kind::tile:
        if (d.kind == K::cue) {
            c_.move(d.cue, t.layer, t.tileCue);
        } else if (const Cue* target = t.tileCue ? findCue(c_, *t.tileCue) : nullptr; target && fillsTarget(*target)) {
            c_.fill(target->id, d.files);
        } else {
            addFiles(t.layer, d.files, std::nullopt);
        }
        return true;
    case DropTarget::Kind::row:
        if (d.kind == K::cue) {
            // In grid play a cue needs a column to show, so it takes the first free one; otherwise
            // it moves on the line with no cue given to put it next to.
            if (c_.gridPlay())
                c_.place(d.cue, t.layer, firstFreeColumn(t.layer));
            else
                c_.move(d.cue, t.layer, std::nullopt);
        } else {
            addFiles(t.layer, d.files, c_.gridPlay() ? std::optional<int>(firstFreeColumn(t.layer)) : std::nullopt);
        }
        return true;
    case DropTarget::Kind::cell:
        if (d.kind == K::cue) {
            c_.place(d.cue, t.layer, t.column);
        } else if (auto occupant = c_.cue(t.layer, t.column)) {
            // No further check on the occupant: wouldAct() let files through to an occupied cell
            // only when fillsTarget() holds.
            c_.fill(occupant->id, d.files);
        } else {
            addFiles(t.layer, d.files, t.column);
        }
        return true;
    }
    return false;
}

void GridActions::addFiles(CueLayer layer, const QStringList& files, std::optional<int> column) {
    if (live() || files.isEmpty()) return;
    // addMedia() takes only the files, so the line and column travel in these two fields. They are
    // reset after the call, or a later add from elsewhere would still find this cell's values.
    c_.insertLayer = layer;
    c_.insertColumn = column;
    c_.addMedia(files);
    c_.insertLayer.reset();
    c_.insertColumn.reset();
}

// With 4 columns and cues on 0, 1 and 3 the answer is 2. With all four taken it is 4, one past the
// last column, so there is always an answer.
int GridActions::firstFreeColumn(CueLayer layer) const {
    const int count = c_.gridColumnCount();
    std::set<int> taken;
    for (const auto& q : c_.cues())
        if (q.layer == layer && q.gridColumn) taken.insert(*q.gridColumn);
    for (int col = 0; col < count; ++col)
        if (!taken.count(col)) return col;
    return count;
}

// ---- add cells ---------------------------------------------------------------------------------

std::vector<GridActions::AddEntry> GridActions::addEntries(CueLayer layer) {
    std::vector<AddEntry> out{AddEntry::emptySlot, AddEntry::media, AddEntry::library};
    if (layer == CueLayer::overlay) out.push_back(AddEntry::text);
    out.push_back(AddEntry::blackout);
    return out;
}

QString GridActions::label(AddEntry e) {
    switch (e) {
    case AddEntry::emptySlot: return gridTexts::emptySlot;
    case AddEntry::media: return gridTexts::addMedia;
    case AddEntry::library: return gridTexts::fromLibrary;
    case AddEntry::text: return gridTexts::text;
    case AddEntry::blackout: return gridTexts::blackout;
    }
    return {};
}

void GridActions::runAdd(AddEntry entry, CueLayer layer, std::optional<int> column) {
    if (live()) return;
    // Only opens the library, so it returns before the insert fields are set: nothing is created
    // here that they could apply to.
    if (entry == AddEntry::library) {
        c_.setLibraryVisible(true);
        return;
    }
    c_.insertLayer = layer;
    c_.insertColumn = column;
    // The add calls return no ids here, so the new cues are found by comparing the list before and
    // after. If nothing was created, the update loop below has nothing to do.
    std::set<QUuid> before;
    for (const auto& q : c_.cues()) before.insert(q.id);
    switch (entry) {
    case AddEntry::emptySlot: c_.addEmptySlot(); break;
    case AddEntry::media: c_.addMediaWithPanel(); break;
    case AddEntry::text: c_.addText(); break;
    case AddEntry::blackout: c_.addBlackout(); break;
    case AddEntry::library: break;
    }
    std::vector<QUuid> added;
    for (const auto& q : c_.cues())
        if (!before.count(q.id)) added.push_back(q.id);
    // Only the first new cue takes the cell; the others keep the columns the
    // controller gave them after the line's highest, as a drop of several files.
    bool first = true;
    for (const auto& id : added) {
        // With column 3 and two new cues, the first is set to column 3 and the second keeps its
        // own. Without a column only the line is set.
        const bool takesCell = first && column.has_value();
        c_.update(id, [&](Cue& q) {
            q.layer = layer;
            if (takesCell) q.gridColumn = column;
        });
        first = false;
    }
    c_.insertLayer.reset();
    c_.insertColumn.reset();
}

// ---- headers -----------------------------------------------------------------------------------

QStringList GridActions::playingOn(CueLayer layer) const {
    QStringList out;
    if (!playback_) return out;
    for (const auto& clip : playback_->clips())
        if (clip.layer == layer && !clip.fadingOut) out << clip.displayName;
    return out;
}

double GridActions::lineOpacity(CueLayer layer) const { return playback_ ? playback_->layerOpacity(layer) : 1.0; }

void GridActions::setLineOpacity(CueLayer layer, double v) {
    if (playback_) playback_->setLayerOpacity(layer, v);
}

QString GridActions::opacityTip(double v) {
    // A value that is not finite reads as 100 %. The small addend keeps floor() from losing a
    // percent to rounding: 0.29 * 100 comes out just under 29 and would otherwise show as 28.
    const double clamped = std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 1.0;
    return gridTexts::opacityTip + QString::number(int(std::floor(clamped * 100 + 1e-9))) + QStringLiteral("%");
}

// Disabled when no line has a cue in the column, active only when each cue found there is on air.
// With three cues of which two play, the column is inactive.
GridActions::ColumnState GridActions::columnState(int column) const {
    std::vector<QUuid> ids;
    for (CueLayer l : {CueLayer::background, CueLayer::main, CueLayer::windows, CueLayer::overlay})
        if (auto q = c_.cue(l, column)) ids.push_back(q->id);
    if (ids.empty()) return ColumnState::disabled;
    for (const auto& id : ids)
        if (!onAir(id)) return ColumnState::inactive;
    return ColumnState::active;
}

// ---- tiles -------------------------------------------------------------------------------------

bool GridActions::onAir(const QUuid& cueID) const {
    // Clips that are fading out still count as on air here, whereas playingOn() leaves them out.
    if (!playback_) return false;
    for (const auto& clip : playback_->clips())
        if (clip.cueID == cueID) return true;
    return false;
}

bool GridActions::isStandby(const QUuid& cueID) const { return c_.selection() == cueID; }

// A cue on holdLastFrame goes to loop and back to holdLastFrame on the next click. An unknown id
// does nothing.
void GridActions::toggleLoop(const QUuid& cueID) {
    const Cue* q = findCue(c_, cueID);
    if (!q) return;
    if (q->endAction == EndAction::loop) {
        // Used when the cue was set to loop by something other than this button, so that no
        // earlier action was stored.
        EndAction back = EndAction::holdLastFrame;
        if (auto it = beforeLoop_.find(cueID); it != beforeLoop_.end()) {
            back = it->second;
            beforeLoop_.erase(it);
        }
        c_.update(cueID, [back](Cue& c) { c.endAction = back; });
    } else {
        // Stored before the update overwrites it. An entry left from an earlier toggle is
        // replaced, so the way back leads to the latest action.
        beforeLoop_[cueID] = q->endAction;
        c_.update(cueID, [](Cue& c) { c.endAction = EndAction::loop; });
    }
}

}  // namespace zevor
