#pragma once
// The cue list as a table model: one row per cue of the controller, eight
// columns. A row's texts are read when the view first asks for them after a
// change of the cue list (the file column's missing-media check reads the
// file system), so a change costs the rows shown, not the whole list; the
// state marks follow the standby cue and the clips on air without resetting
// the rows.

#include "model/Cue.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

class GridPlayback;
class ShowController;

// What one row shows, apart from its state mark.
struct CueRowTexts {
    QString number;
    QString kindSymbol;
    QString name;
    QString file;
    bool fileMissing = false;  // the file column in red
    QString duration;
    QString transition;
    QString continueSymbol;  // empty: nothing
    QString tooltip;         // the cue's notes
};
CueRowTexts cueRowTexts(const Cue& cue);

class CueListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { indicator, number, icon, name, file, duration, transition, continueIcon, columnCount_ };
    enum class Mark { none, standby, running };
    // Role of the row's cue id (QUuid) in every cell.
    static constexpr int cueIDRole = Qt::UserRole + 1;
    // Role of the state mark (int of Mark) in the indicator column.
    static constexpr int markRole = Qt::UserRole + 2;
    static inline const QString rowsMime = QStringLiteral("application/x-kivo-cue-rows");

    CueListModel(ShowController& controller, GridPlayback* playback, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    Mark mark(int row) const;
    QUuid cueID(int row) const;
    std::optional<int> rowOf(const QUuid& id) const;
    // How many times the rows were reset (tests: a tick resets nothing).
    int resets() const { return resets_; }

private:
    void reload();
    void refreshMarks();
    bool live() const;
    const CueRowTexts& texts(int row) const;

    ShowController& c_;
    GridPlayback* playback_;
    std::vector<QUuid> ids_;
    QHash<QUuid, int> rowOf_;  // the first row of each id
    mutable std::vector<std::optional<CueRowTexts>> rows_;
    QSet<QUuid> running_;
    std::optional<QUuid> standby_;
    int resets_ = 0;
};

}  // namespace zevor
