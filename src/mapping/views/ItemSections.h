#pragma once
// The "Superfici" and "Maschere" modes of the mapping window: their side
// sections and their overlays over the picture. Everything is read afresh
// from the stored mapping; every edit goes through MappingEdits.

#include "mapping/MappingEdits.h"
#include "mapping/views/PictureLayer.h"

#include <QWidget>

#include <optional>

#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zevor {

class MappingEditorState;
class MappingEditorWindow;
class SectionBox;
class SelectableRow;
class WarpControls;
class WarpOverlayView;

class SurfaceSection : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceSection(MappingEditorState& state, QWidget* parent = nullptr);

    struct Row {
        QString name;
        QString cues;
        bool selected = false;
    };
    struct View {
        std::vector<Row> rows;
        bool resetShown = false;
        bool shapeShown = false;
        QString shapeHeader;
    };
    View view();
    void refresh();

    QMenu* addMenu() const { return addMenu_; }
    QPushButton* resetButton() const { return reset_; }
    SelectableRow* row(int i) const;
    QLineEdit* nameField(int i) const;
    QToolButton* deleteButton(int i) const;
    WarpControls& controls() const { return *controls_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct RowWidgets {
        QUuid id;
        SelectableRow* row;
        QWidget* dot;
        QLineEdit* name;
        QLabel* cues;
        QToolButton* remove;
    };
    MappingEditorState& state_;
    MappingEdits edits_;
    SectionBox* box_;
    QVBoxLayout* list_;
    std::vector<RowWidgets> rows_;
    QToolButton* add_;
    QMenu* addMenu_;
    QPushButton* reset_;
    SectionBox* shape_;
    WarpControls* controls_;
};

class MaskSection : public QWidget {
    Q_OBJECT
public:
    explicit MaskSection(MappingEditorState& state, QWidget* parent = nullptr);

    struct Row {
        QString name;
        bool enabled = true;
        QString countText;
        int points = 0;
        bool selected = false;
    };
    struct View {
        std::vector<Row> rows;
        bool buttons = false;
        QString removeLabel;
        bool removeEnabled = false;
    };
    View view();
    void refresh();

    QMenu* addMenu() const { return addMenu_; }
    SelectableRow* row(int i) const;
    QAbstractButton* toggle(int i) const;
    QLineEdit* nameField(int i) const;
    QToolButton* deleteButton(int i) const;
    QPushButton* addPointButton() const { return addPoint_; }
    QPushButton* removePointButton() const { return removePoint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct RowWidgets {
        QUuid id;
        SelectableRow* row;
        QAbstractButton* toggle;
        QLineEdit* name;
        QLabel* count;
        QToolButton* remove;
    };
    MappingEditorState& state_;
    MappingEdits edits_;
    SectionBox* box_;
    QVBoxLayout* list_;
    std::vector<RowWidgets> rows_;
    QToolButton* add_;
    QMenu* addMenu_;
    QWidget* buttons_;
    QPushButton* addPoint_;
    QPushButton* removePoint_;
};

// Every surface's outline and name label; a click inside one selects the
// topmost; the selected surface carries a warp overlay of its own.
class SurfaceOverlayView : public PictureLayer {
    Q_OBJECT
public:
    explicit SurfaceOverlayView(MappingEditorState& state, QWidget* parent = nullptr);
    WarpOverlayView& warpOverlay() const { return *warp_; }

    // A press in the overlay's points: a handle of the selected surface
    // starts a drag, anywhere else selects the surface under it.
    void press(QPointF q);
    void move(QPointF q);
    void release();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void pictureSizeChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    MappingEditorState& state_;
    MappingEdits edits_;
    WarpOverlayView* warp_;
};

// Every mask's outline, solid or dashed by whether it is on, the selected one
// in the program green with its numbered handles; later masks lie above.
class MaskOverlayView : public PictureLayer {
    Q_OBJECT
public:
    explicit MaskOverlayView(MappingEditorState& state, QWidget* parent = nullptr);

    void press(QPointF q);
    void move(QPointF q);
    void release();
    bool dragging() const { return drag_ >= 0; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The overlay's points that the selected mask and its handles cover; with
    // an index, only that point's handle and the two edges that meet there.
    QRect selectedArea(std::optional<int> point = std::nullopt) const;

    MappingEditorState& state_;
    MappingEdits edits_;
    int drag_ = -1;
    // While a drag step is stored, only this area is painted again.
    std::optional<QRect> stepArea_;
};

// Puts the corner, surface, mask and fine-adjustment sections and the
// surface and mask overlays into the window.
void installWarpSections(MappingEditorWindow& window);

}  // namespace zevor
