/*
 * Three Qt widgets that display and change the warp of a mapping, each holding a reference to a
 * MappingEditorState it does not own. CornerSection holds a WarpControls beside its four corner
 * rows, while WarpControls learns what to edit from a callback rather than from a fixed target.
 * What is on screen is brought up to date by refresh() and can be read back as a plain View
 * struct; the widget pointers handed out let callers operate the real controls.
 */
#pragma once
// The warp controls, the corner section "Deformazione dell'uscita" and the
// fine-adjustment section "Regolazione fine" of the mapping window. They keep
// no copy of the output: every refresh reads the stored warp afresh, and
// every action goes through WarpControlsModel or MappingEdits.

#include "mapping/MappingEdits.h"
#include "mapping/WarpControlsModel.h"

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

// Forward declarations are enough for types used here only through pointers or references.
// MappingEdits is a value member further down, so its full header has to be included.
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class QButtonGroup;

namespace zevor {

class MappingEditorState;
class PanelButton;
class SelectableRow;
class SectionBox;

class WarpControls : public QWidget {
    Q_OBJECT
public:
    // `editing` names the warp edited now (none: the controls are empty);
    // `allowAdvanced` is asked on every refresh.
    WarpControls(MappingEditorState& state, std::function<std::optional<WarpEditing>()> editing,
                 std::function<bool()> allowAdvanced, QWidget* parent = nullptr);

    // What the controls show (refreshed first), for tests and the probe.
    struct View {
        bool kindPicker = false;
        QString kind;
        bool mesh = false;
        int columns = 0;
        int rows = 0;
        QString curvature;
        int pieces = 0;
        bool piecesWarning = false;
        bool polygon = false;
        int points = 0;
        QString removeLabel;
        bool removeEnabled = false;
    };
    // Not const, because the refresh rewrites the widgets before they are read.
    View view();
    void refresh();

    QComboBox* kindPicker() const { return kind_; }
    QSpinBox* columnsStepper() const { return columns_; }
    QSpinBox* rowsStepper() const { return rows_; }
    QComboBox* curvaturePicker() const { return curvature_; }
    QPushButton* resetGridButton() const { return resetGrid_; }
    QPushButton* sideButton(bool source) const { return source ? sideImage_ : sideOutput_; }
    QPushButton* addPointButton() const { return addPoint_; }
    QPushButton* removePointButton() const { return removePoint_; }
    QMenu* shapesMenu() const { return shapes_; }
    QPushButton* fitButton() const { return fit_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Returned by value and stored in no member, so no model outlives the action it was fetched
    // for. Callers must handle the empty optional.
    std::optional<WarpControlsModel> model() const;

    // A reference to an object owned elsewhere: the state must outlive this widget.
    MappingEditorState& state_;
    // Both callbacks live as long as the widget, so whatever they capture must do so too.
    std::function<std::optional<WarpEditing>()> editing_;
    std::function<bool()> allowAdvanced_;
    QWidget* kindRow_;
    QComboBox* kind_;
    QWidget* meshBox_;
    QSpinBox* columns_;
    QSpinBox* rows_;
    QLabel* columnsLabel_;
    QLabel* rowsLabel_;
    QComboBox* curvature_;
    QLabel* pieces_;
    QLabel* piecesWarning_;
    QPushButton* resetGrid_;
    QWidget* polygonBox_;
    QPushButton* sideOutput_;
    QPushButton* sideImage_;
    QLabel* points_;
    QPushButton* addPoint_;
    QPushButton* removePoint_;
    QToolButton* shapesButton_;
    QMenu* shapes_;
    QPushButton* fit_;
};

class CornerSection : public QWidget {
    Q_OBJECT
public:
    explicit CornerSection(MappingEditorState& state, QWidget* parent = nullptr);

    struct View {
        QString header;
        QString footer;
        QStringList rows;  // "1. Alto sinistra  0.0%  0.0%"
        // -1 stands for no selected row; it is not an index that row() accepts.
        int selectedRow = -1;
        bool warning = false;
        bool resetEnabled = false;
    };
    View view();
    void refresh();

    WarpControls& controls() const { return *controls_; }
    // There is no bounds check, so `i` must be 0 to 3. The cast turns -1 into a huge index, far
    // outside the array.
    SelectableRow* row(int i) const { return rows_[size_t(i)]; }
    QPushButton* resetButton() const { return reset_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    MappingEditorState& state_;
    MappingEdits edits_;
    SectionBox* box_;
    WarpControls* controls_;
    // The braces start all entries as null, so row(i) gives null until its slot is filled.
    std::array<SelectableRow*, 4> rows_{};
    std::array<QLabel*, 4> rowLabels_{};
    std::array<QLabel*, 4> rowPositions_{};
    QLabel* warning_;
    QPushButton* reset_;
};

class NudgeSection : public QWidget {
    Q_OBJECT
public:
    explicit NudgeSection(MappingEditorState& state, QWidget* parent = nullptr);

    struct View {
        int step = 1;
        QString label;
        QString help;
    };
    View view();
    void refresh();

    QPushButton* stepButton(int pixels) const;
    // "up", "left", "right", "down".
    PanelButton* arrow(const QString& direction) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    MappingEditorState& state_;
    MappingEdits edits_;
    QButtonGroup* steps_;
    std::array<PanelButton*, 4> arrows_{};
    QLabel* label_;
};

}  // namespace zevor
