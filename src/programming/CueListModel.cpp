/*
 * Presents the controller's cues as a flat table for a view, with a mark for running and standby
 * cues. The model keeps the cue ids in row order and builds the texts of a row only when they are
 * first asked for. Cue changes go through reload, which drops those texts; selection and playback
 * changes go through refreshMarks, which repaints just the mark cells. Drag and drop changes
 * nothing here directly: moves and new files are handed to the controller.
 */
#include "programming/CueListModel.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "programming/GridLogic.h"
#include "programming/GridPlayback.h"
#include "programming/toolkit/Icons.h"

#include <QDataStream>
#include <QFileInfo>
#include <QFont>
#include <QMimeData>

#include <set>

namespace zevor {

namespace {

const QColor secondary = QColor::fromRgbF(0.62f, 0.62f, 0.62f);
const QColor blue = QColor::fromRgbF(0.04f, 0.52f, 1.0f);

QString headerText(int column) {
    switch (column) {
    case CueListModel::number: return QStringLiteral("#");
    case CueListModel::name: return QStringLiteral("Nome");
    case CueListModel::file: return QStringLiteral("File");
    case CueListModel::duration: return QStringLiteral("Durata");
    case CueListModel::transition: return QStringLiteral("Transizione");
    case CueListModel::continueIcon: return QStringLiteral("Cont.");
    // Columns without a title, such as the mark and the kind icon, get an empty header.
    default: return {};
    }
}

}  // namespace

// Works from the cue alone, so the result is a snapshot: the missing-file flag too is settled here
// and stays as it is until the model drops the row's texts.
CueRowTexts cueRowTexts(const Cue& cue) {
    CueRowTexts r;
    r.number = cue.number;
    r.kindSymbol = symbol(cue.kind);
    r.name = cue.displayName();
    if (cue.kind == CueKind::blackout) {
        r.file = QStringLiteral("—");
    } else if (cue.filePath && !cue.filePath->isEmpty()) {
        r.file = QFileInfo(*cue.filePath).fileName();
        // A path that ends in a slash has an empty file name. Without its last character,
        // "/media/clips/" gives "clips".
        if (r.file.isEmpty()) r.file = QFileInfo(QString(*cue.filePath).chopped(1)).fileName();
        r.fileMissing = cue.isMissingMedia();
    } else {
        r.file = QStringLiteral("nessun file");
    }
    // With no play duration, an image shows as endless and other kinds show a dash.
    if (auto d = cue.playDuration()) r.duration = formatTime(*d);
    else r.duration = cue.kind == CueKind::image ? QStringLiteral("∞") : QStringLiteral("—");
    r.transition = cue.transitionText();
    switch (cue.continueMode) {
    case ContinueMode::none: break;
    case ContinueMode::autoContinue: r.continueSymbol = QStringLiteral("arrow.down.right.circle"); break;
    case ContinueMode::autoFollow: r.continueSymbol = QStringLiteral("arrow.turn.right.down"); break;
    }
    r.tooltip = cue.notes;
    return r;
}

// Without a playback object the table still works, but no row is marked as running.
CueListModel::CueListModel(ShowController& controller, GridPlayback* playback, QObject* parent)
    : QAbstractTableModel(parent), c_(controller), playback_(playback) {
    reload();
    connect(&c_, &ShowController::cuesChanged, this, &CueListModel::reload);
    connect(&c_, &ShowController::selectionChanged, this, &CueListModel::refreshMarks);
    if (playback_) connect(playback_, &GridPlayback::clipsChanged, this, &CueListModel::refreshMarks);
}

bool CueListModel::live() const { return c_.workMode() == WorkMode::live; }

// When the ids and their order are unchanged, only contents can differ: the cached texts are
// dropped and the cells announced as changed, which lets the view keep its selection and scroll
// position. Any added, removed or moved cue takes the full reset below.
void CueListModel::reload() {
    const auto& cues = c_.cues();
    std::vector<QUuid> ids;
    ids.reserve(cues.size());
    for (const auto& cue : cues) ids.push_back(cue.id);
    if (ids == ids_) {
        rows_.assign(ids_.size(), std::nullopt);
        // An empty list has no last row to name, so nothing is announced.
        if (!ids_.empty()) emit dataChanged(index(0, 0), index(int(ids_.size()) - 1, columnCount_ - 1));
        refreshMarks();
        return;
    }
    beginResetModel();
    // The ids, the text slots and the id lookup must change together inside the reset: texts()
    // uses one row number for both vectors, and rowOf() must agree with them.
    ids_ = std::move(ids);
    rows_.assign(ids_.size(), std::nullopt);
    rowOf_.clear();
    rowOf_.reserve(qsizetype(ids_.size()));
    // If an id occurs twice, the first row wins: for A, B, A the lookup gives row 0 for A.
    for (size_t i = 0; i < ids_.size(); ++i)
        if (!rowOf_.contains(ids_[i])) rowOf_.insert(ids_[i], int(i));
    ++resets_;
    endResetModel();
    // Runs after the lookup is rebuilt, because the rows to repaint are found through it.
    refreshMarks();
}

// Fills the row's slot on first use and returns the same texts until the next reload. The row must
// be in range, as it is not checked here, and the reference must not be kept across a reload.
const CueRowTexts& CueListModel::texts(int row) const {
    auto& slot = rows_[size_t(row)];
    if (!slot) {
        const auto& cues = c_.cues();
        // The list is read again right after it changes; until then a row it no longer holds shows nothing.
        slot = size_t(row) < cues.size() && cues[size_t(row)].id == ids_[size_t(row)] ? cueRowTexts(cues[size_t(row)])
                                                                                       : CueRowTexts{};
    }
    return *slot;
}

// Compares the new running set and selection with the stored ones and repaints the difference. If
// the running cue goes from A to B while standby goes from B to C, the rows of A, B and C are
// touched, B only once thanks to the set. Ids that are no longer in the list have no row and are
// skipped.
void CueListModel::refreshMarks() {
    QSet<QUuid> running;
    if (playback_)
        for (const auto& clip : playback_->clips()) running.insert(clip.cueID);
    const auto standby = c_.selection();
    if (running == running_ && standby == standby_) return;
    // Only the rows whose mark changes are repainted.
    std::set<int> touched;
    auto touch = [&](const QUuid& id) {
        if (auto r = rowOf(id)) touched.insert(*r);
    };
    for (const auto& id : running_) if (!running.contains(id)) touch(id);
    for (const auto& id : running) if (!running_.contains(id)) touch(id);
    if (standby_ != standby) {
        if (standby_) touch(*standby_);
        if (standby) touch(*standby);
    }
    // Stored before the signals go out, since a receiver may ask for the mark at once and must get
    // the new one.
    running_ = std::move(running);
    standby_ = standby;
    for (int r : touched) emit dataChanged(index(r, indicator), index(r, indicator));
}

// Rows have no children, so a valid parent yields zero here and in columnCount.
int CueListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(ids_.size()); }
int CueListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

// Running wins over standby: a selected cue that is already playing shows the running mark.
CueListModel::Mark CueListModel::mark(int row) const {
    if (row < 0 || row >= int(ids_.size())) return Mark::none;
    const QUuid& id = ids_[size_t(row)];
    if (running_.contains(id)) return Mark::running;
    if (standby_ && *standby_ == id) return Mark::standby;
    return Mark::none;
}

// A row outside the list gives a null id, which callers have to expect.
QUuid CueListModel::cueID(int row) const {
    return row >= 0 && row < int(ids_.size()) ? ids_[size_t(row)] : QUuid();
}

std::optional<int> CueListModel::rowOf(const QUuid& id) const {
    const auto it = rowOf_.constFind(id);
    if (it == rowOf_.constEnd()) return std::nullopt;
    return *it;
}

QVariant CueListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    // Answered before texts() is called, so looking up an id does not build the row's texts.
    if (role == cueIDRole) return QVariant::fromValue(ids_[size_t(index.row())]);
    const auto& r = texts(index.row());
    if (role == Qt::ToolTipRole) return r.tooltip.isEmpty() ? QVariant() : QVariant(r.tooltip);
    const int col = index.column();
    // The mark column ends here for the remaining roles, so it has no text, color or font of its
    // own; the tooltip above still applies to it.
    if (col == indicator) {
        const Mark m = mark(index.row());
        if (role == markRole) return int(m);
        if (role == Qt::DecorationRole) {
            if (m == Mark::running) return Icons::icon(QStringLiteral("play.fill"), Theme::program, 12);
            if (m == Mark::standby) return Icons::icon(QStringLiteral("arrowtriangle.right.fill"), Theme::preview, 12);
        }
        return {};
    }
    if (role == Qt::DisplayRole) {
        switch (col) {
        case number: return r.number;
        case name: return r.name;
        case file: return r.file;  // shortened in the middle by the view
        case duration: return r.duration;
        case transition: return r.transition;
        default: return {};
        }
    }
    if (role == Qt::DecorationRole) {
        if (col == icon) return Icons::icon(r.kindSymbol, Qt::white, 14);
        if (col == continueIcon && !r.continueSymbol.isEmpty()) return Icons::icon(r.continueSymbol, blue, 14);
        return {};
    }
    if (role == Qt::ForegroundRole) {
        if (col == file) return r.fileMissing ? Theme::danger : secondary;
        if (col == duration || col == transition) return secondary;
        return QColor(Qt::white);
    }
    if (role == Qt::FontRole) {
        QFont f;
        if (col == number) {
            f.setWeight(QFont::DemiBold);
            return f;
        }
        if (col == name) {
            f.setWeight(QFont::Medium);
            return f;
        }
        // An empty value leaves the view's own font in place.
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        if (col == duration) return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant CueListModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return headerText(section);
    if (role == Qt::ForegroundRole) return secondary;
    if (role == Qt::TextAlignmentRole)
        return int((section == duration ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

// The invalid index stands for the list itself and is the only one that takes drops, so a drop
// lands between rows or in the empty area rather than on a cue. In live mode rows can be neither
// dragged nor dropped, but stay selectable.
Qt::ItemFlags CueListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return live() ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!live()) f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList CueListModel::mimeTypes() const { return {rowsMime, QStringLiteral("text/uri-list")}; }

// The view passes one index per selected cell, so the set reduces them to distinct rows in
// ascending order: cells of rows 4 and 2 are written as 2, 4. Each is a qint32, which dropMimeData
// must read back in the same form. The caller takes ownership of the result.
QMimeData* CueListModel::mimeData(const QModelIndexList& indexes) const {
    std::set<int> rows;
    for (const auto& i : indexes) rows.insert(i.row());
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    for (int r : rows) out << qint32(r);
    auto* d = new QMimeData;
    d->setData(rowsMime, bytes);
    return d;
}

// The list's own rows are tested first; anything else is accepted only if it reads as files.
bool CueListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    if (live() || !data) return false;
    if (data->hasFormat(rowsMime)) return true;
    return GridDrop::read(data).kind == GridDrop::Dropped::Kind::files;
}

bool CueListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                const QModelIndex& parent) {
    // Checked again at the drop itself, so a switch to live mode during the drag still blocks it.
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    if (data->hasFormat(rowsMime)) {
        QDataStream in(data->data(rowsMime));
        std::set<size_t> from;
        while (!in.atEnd()) {
            qint32 r = -1;
            in >> r;
            // Row numbers date from the start of the drag, so any that the list no longer has are
            // left out.
            if (r >= 0 && r < int(ids_.size())) from.insert(size_t(r));
        }
        // Dropped on a row: before it; below the last row: at the end.
        size_t to = row >= 0 ? size_t(row) : parent.isValid() ? size_t(parent.row()) : ids_.size();
        if (from.empty()) return false;
        c_.moveCues(from, to);
        // The move is done here; the view must not remove the source rows itself.
        return false;
    }
    // Files are passed on without the drop position, so where they end up is the controller's
    // decision.
    const auto dropped = GridDrop::read(data);
    if (dropped.files.isEmpty()) return false;
    c_.addMedia(dropped.files);
    return true;
}

}  // namespace zevor
