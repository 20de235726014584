#pragma once
// The input grid's rules without widgets: what a dropped object is, what a
// drop on a tile, row or cell does, the add cells, the column buttons, the
// line headers and the tile's state. The views call these; tests call them
// directly.

#include "model/Cue.h"
#include "model/CueVocabulary.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QMimeData;

namespace zevor {

class GridPlayback;
class ShowController;

// The lines from the top of the stage down, as the grid draws them.
const std::vector<CueLayer>& gridLines();
QString lineDescription(CueLayer layer);

namespace GridDrop {

inline const QString cuePrefix = QStringLiteral("dorbel-cue:");
// The text a dragged tile carries: the prefix and the upper-case UUID.
QString dragText(const QUuid& id);
// The mime data a tile drag carries.
QMimeData* makeDragData(const QUuid& id);

struct Dropped {
    enum class Kind { nothing, cue, files } kind = Kind::nothing;
    QUuid cue;
    QStringList files;  // local files, in the order they were dropped
};
// Files win over a text offered beside them; a text that is not a tile's is
// nothing; links that are not local files are left out.
Dropped read(const QMimeData* data);

}  // namespace GridDrop

// Where a drop lands.
struct DropTarget {
    enum class Kind { tile, row, cell } kind = Kind::row;
    CueLayer layer = CueLayer::main;
    std::optional<QUuid> tileCue;  // tile targets
    int column = 0;                // cell targets
};

class GridActions {
public:
    GridActions(ShowController& controller, GridPlayback* playback) : c_(controller), playback_(playback) {}

    ShowController& controller() const { return c_; }
    GridPlayback* playback() const { return playback_; }

    // ---- drops ----
    // Whether the drop would change something; a drop that would not is refused.
    bool wouldAct(const DropTarget& target, const GridDrop::Dropped& dropped) const;
    // Acts on the drop; false (nothing done) when it is refused.
    bool drop(const DropTarget& target, const GridDrop::Dropped& dropped);

    // New cues from files on a line; in grid play the first takes `column`,
    // the others the columns after the highest used on the line. Nothing in live.
    void addFiles(CueLayer layer, const QStringList& files, std::optional<int> column);
    int firstFreeColumn(CueLayer layer) const;

    // ---- add cells ----
    enum class AddEntry { emptySlot, media, library, text, blackout };
    static std::vector<AddEntry> addEntries(CueLayer layer);
    static QString label(AddEntry e);
    // Runs the entry so that what it creates lands on the cell's line (and,
    // for the first new cue, in its column).
    void runAdd(AddEntry entry, CueLayer layer, std::optional<int> column);

    // ---- headers ----
    // Display names of the clips playing on the line (fading-out clips left out).
    QStringList playingOn(CueLayer layer) const;
    double lineOpacity(CueLayer layer) const;
    void setLineOpacity(CueLayer layer, double v);
    static QString opacityTip(double v);
    enum class ColumnState { disabled, inactive, active };
    ColumnState columnState(int column) const;

    // ---- tiles ----
    bool onAir(const QUuid& cueID) const;
    bool isStandby(const QUuid& cueID) const;
    // The loop button: loop on, or back to the end action the cue had before.
    void toggleLoop(const QUuid& cueID);

private:
    bool live() const;
    bool fillsTarget(const Cue& cue) const;

    ShowController& c_;
    GridPlayback* playback_;
    // The end action each cue had before its loop button turned loop on.
    std::map<QUuid, EndAction> beforeLoop_;
};

}  // namespace zevor
