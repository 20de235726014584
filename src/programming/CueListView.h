#pragma once
// The cue list: the table of the show's cues, its toolbar and its empty
// state. It keeps no show state: the controller holds the cues and the
// standby cue, and every edit goes through its methods. In live mode rows
// are selectable but nothing is moved, deleted or dropped.

#include <QWidget>

class QTableView;

namespace zevor {

class CueListModel;
class EmptyState;
class GridPlayback;
class ShowController;
class SymbolButton;

class CueListView : public QWidget {
    Q_OBJECT
public:
    CueListView(ShowController& controller, GridPlayback* playback, QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    CueListModel* model() const { return model_; }
    QWidget* toolbar() const { return toolbar_; }
    EmptyState* emptyState() const { return empty_; }
    // The toolbar buttons: up, down, duplicate, delete.
    SymbolButton* button(int i) const { return buttons_[i]; }
    // One line per row: its visible columns, then its state mark.
    QStringList describe() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void syncSelection();
    void syncMode();
    void syncEmpty();

    ShowController& c_;
    CueListModel* model_;
    QTableView* table_;
    QWidget* divider_;
    QWidget* toolbar_;
    EmptyState* empty_;
    SymbolButton* buttons_[4] = {};
    bool syncing_ = false;
};

}  // namespace zevor
