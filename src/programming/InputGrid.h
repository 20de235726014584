#pragma once
// The input grid: four line rows (overlay on top) of tiles, with their line
// headers, the grid-play column header and cells, and the add cells. It holds
// no show state: it rebuilds from the controller and the engine whenever they
// change (once per frame of the frame clock), and every drop on a row, cell or
// tile goes through GridActions. Tiles, cells and column buttons exist only
// near what the viewport shows; the others are made as they scroll in, so a
// build costs the same for any number of cues.

#include "control/WorkMode.h"
#include "model/CueVocabulary.h"
#include "platform/Time.h"
#include "programming/GridLogic.h"

#include <QFrame>
#include <QPointer>
#include <QScrollArea>

#include <map>
#include <optional>
#include <vector>

class QMenu;

namespace zevor {

class GridPlayback;
class InputTile;
class SlotStrip;
class ShowController;
class ThumbnailProvider;

// The add cell: a dashed outline with "plus" and a menu of new cues.
class AddCell final : public QWidget {
    Q_OBJECT
public:
    AddCell(GridActions& actions, CueLayer layer, std::optional<int> column, QWidget* parent);
    CueLayer layer() const { return layer_; }
    std::optional<int> column() const { return column_; }
    // The menu a click opens.
    void populateMenu(QMenu& menu);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    GridActions& a_;
    CueLayer layer_;
    std::optional<int> column_;
};

// One line's row; the drop target of everything dropped on it (it finds the
// tile or cell under the pointer itself).
class LayerRow final : public QFrame {
    Q_OBJECT
public:
    LayerRow(GridActions& actions, CueLayer layer, QWidget* parent);
    CueLayer layer() const { return layer_; }
    bool targeted() const { return targeted_; }
    // The cell widgets made in grid play (column order), empty otherwise.
    const std::vector<QWidget*>& cells() const { return cells_; }
    QWidget* targetedCell() const { return targetedCell_; }
    // Which target a point of the row (row coordinates) falls on.
    DropTarget targetAt(const QPoint& pos) const;

    // Public so that tests hand them constructed events (the application
    // delivers drop events only while a real drag runs).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    friend class InputGrid;
    void setHighlight(const std::optional<DropTarget>& t);

    GridActions& a_;
    CueLayer layer_;
    bool targeted_ = false;
    SlotStrip* strip_ = nullptr;
    std::vector<QWidget*> cells_;
    QWidget* targetedCell_ = nullptr;
};

class InputGrid final : public QScrollArea {
    Q_OBJECT
public:
    InputGrid(ShowController& controller, GridPlayback* playback, ThumbnailProvider* thumbnails = nullptr,
              Scheduler* scheduler = nullptr, QWidget* parent = nullptr);
    ~InputGrid() override;

    GridActions& actions() { return actions_; }
    // Builds the grid again now.
    void rebuild();
    // Runs a rebuild that is waiting for the next frame, if any.
    void flush();
    int rebuildCount() const { return rebuilds_; }

    // The tiles made (those near the viewport), rows from the top, each in its order.
    std::vector<InputTile*> tiles() const;
    InputTile* tile(const QUuid& cueID) const;
    LayerRow* row(CueLayer layer) const;
    QWidget* columnHeader() const { return columnHeader_; }
    // The strips of the tiles on air read their play position again.
    void refreshStrips();
    // What the probe prints: one line per tile, made or not ("<number> <line> <state>").
    QStringList describe() const;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // One tile's place: its position in the row (the column in grid play) and its cue.
    struct Slot {
        int at = 0;
        size_t index = 0;  // in the controller's list as of the last build
        QUuid id;
        bool operator==(const Slot& o) const { return at == o.at && id == o.id; }
    };
    // What the rows and cells depend on; the tiles inside may differ.
    struct Shape {
        bool gridPlay = false;
        WorkMode mode = WorkMode::prepare;
        int columns = 1;
        std::vector<std::vector<Slot>> lines;  // in gridLines() order, by position
        bool operator==(const Shape& o) const = default;
    };
    Shape currentShape() const;

    void scheduleRebuild();
    QWidget* buildHeader(CueLayer layer, QWidget* parent);
    QWidget* buildColumnHeader(QWidget* parent);
    void syncStripTimer();
    // The tile for a cue: the previous build's when it shows the same, else a new one.
    InputTile* tileFor(const Cue& cue, QWidget* parent);
    // The cue at a position of a line, when a tile stands there.
    const Cue* cueAt(size_t line, int at) const;
    QWidget* makeSlot(size_t line, int at, QWidget* parent);
    // Makes what the viewport shows (and a little around it) in every strip.
    void showVisible();
    // Same rows and cells as shown: only the tiles that changed, the line
    // headers and the column header are made again. False: a full build is
    // needed (`now`, the current shape, is then left for it).
    bool updateInPlace(Shape& now);

    ShowController& c_;
    GridPlayback* playback_;
    ThumbnailProvider* thumbnails_;
    Scheduler* scheduler_;
    GridActions actions_;
    QPointer<QWidget> content_;
    QWidget* columnHeader_ = nullptr;
    SlotStrip* columnStrip_ = nullptr;
    std::vector<LayerRow*> rows_;
    std::map<QUuid, InputTile*> previous_;
    bool freshTiles_ = false;  // the next build makes every tile anew
    Shape shape_;
    bool built_ = false;
    bool showing_ = false;
    bool pending_ = false;  // a build waits for the next frame
    uint64_t frameHook_ = 0;
    int rebuilds_ = 0;
    std::optional<Scheduler::TaskId> stripTimer_;
};

}  // namespace zevor
