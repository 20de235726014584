/*
 * Shows and edits the warp in three panels: kind, grid and polygon controls, the corner list, and
 * the nudge pad. Each builds its widgets once; refresh() then copies the current values into them,
 * on a state change while visible and again in showEvent() for changes missed while hidden. User
 * actions take the other way, through a model built on the spot, the edits_ helper or the state
 * itself. view() refreshes first and then reports largely what the widgets hold.
 */
#include "mapping/views/WarpSections.h"

#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "mapping/MappingEditorState.h"
#include "mapping/NudgeRules.h"
#include "mapping/views/SectionBox.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

// In a fixed-width font the digits keep their places while a position changes.
QLabel* monoLabel(QWidget* parent) {
    auto* l = new QLabel(parent);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(160, 160, 160));
    l->setPalette(pal);
    return l;
}

// refresh() runs on every state change while visible, and setText() can cause a new layout, so
// equal texts are skipped.
void setTextIfChanged(QLabel* l, const QString& t) {
    if (l->text() != t) l->setText(t);
}

}  // namespace

// ---- warp controls ----------------------------------------------------------------------

WarpControls::WarpControls(MappingEditorState& state, std::function<std::optional<WarpEditing>()> editing,
                           std::function<bool()> allowAdvanced, QWidget* parent)
    : QWidget(parent), state_(state), editing_(std::move(editing)), allowAdvanced_(std::move(allowAdvanced)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    kindRow_ = new QWidget(this);
    auto* kindLine = new QHBoxLayout(kindRow_);
    kindLine->setContentsMargins(0, 0, 0, 0);
    kindLine->addWidget(new QLabel(QStringLiteral("Tipo"), kindRow_));
    kind_ = new QComboBox(kindRow_);
    // The kind travels as item data, so the handler and findData() in refresh() do not depend on
    // the order of the entries.
    for (const auto& e : WarpControlsModel::kKinds) kind_->addItem(QString::fromUtf8(e.label), int(e.kind));
    kindLine->addWidget(kind_, 1);
    column->addWidget(kindRow_);
    // activated fires on a user's choice, not on setCurrentIndex(). The model is asked for at that
    // moment, as there may be nothing to edit by then.
    connect(kind_, &QComboBox::activated, this, [this](int i) {
        if (auto m = model()) m->chooseKind(WarpKind(kind_->itemData(i).toInt()));
    });

    // Mesh.
    meshBox_ = new QWidget(this);
    auto* mesh = new QVBoxLayout(meshBox_);
    mesh->setContentsMargins(0, 0, 0, 0);
    // The references let one lambda fill the label and box members for both columns and rows; the
    // label texts come from refresh().
    auto stepper = [this, mesh](QLabel*& label, QSpinBox*& box) {
        auto* line = new QHBoxLayout;
        label = new QLabel(meshBox_);
        box = new QSpinBox(meshBox_);
        box->setRange(WarpMesh::kMinCount, WarpMesh::kMaxCount);
        box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // Without this each typed digit could count as a value, so typing 12 could first write a
        // grid of 1 or be held at the minimum.
        box->setKeyboardTracking(false);
        line->addWidget(label, 1);
        line->addWidget(box);
        mesh->addLayout(line);
    };
    stepper(columnsLabel_, columns_);
    stepper(rowsLabel_, rows_);
    // valueChanged also fires on setValue(), which is why refresh() blocks this box and the rows
    // box.
    connect(columns_, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto m = model()) m->setColumns(v);
    });
    connect(rows_, &QSpinBox::valueChanged, this, [this](int v) {
        if (auto m = model()) m->setRows(v);
    });
    auto* curveLine = new QHBoxLayout;
    curveLine->addWidget(new QLabel(QStringLiteral("Curvatura"), meshBox_));
    curvature_ = new QComboBox(meshBox_);
    for (const auto& e : WarpControlsModel::kCurvatures) curvature_->addItem(QString::fromUtf8(e.label), e.smoothing);
    curveLine->addWidget(curvature_, 1);
    mesh->addLayout(curveLine);
    connect(curvature_, &QComboBox::activated, this, [this](int i) {
        if (auto m = model()) m->setCurvature(curvature_->itemData(i).toInt());
    });
    auto* piecesLine = new QHBoxLayout;
    piecesLine->addWidget(new QLabel(QStringLiteral("Pezzi disegnati"), meshBox_), 1);
    pieces_ = new QLabel(meshBox_);
    piecesLine->addWidget(pieces_);
    mesh->addLayout(piecesLine);
    piecesWarning_ = warningLabel(WarpControlsModel::manyPiecesWarning(), meshBox_);
    mesh->addWidget(piecesWarning_);
    resetGrid_ = new QPushButton(QStringLiteral("Riporta la griglia ai 4 angoli"), meshBox_);
    mesh->addWidget(resetGrid_);
    connect(resetGrid_, &QPushButton::clicked, this, [this] {
        if (auto m = model()) m->resetGrid();
    });
    column->addWidget(meshBox_);

    // Polygon.
    polygonBox_ = new QWidget(this);
    auto* poly = new QVBoxLayout(polygonBox_);
    poly->setContentsMargins(0, 0, 0, 0);
    auto* sideLine = new QHBoxLayout;
    sideLine->addWidget(new QLabel(QStringLiteral("Modifica i punti"), polygonBox_));
    // A button group is exclusive by default, so checking one side unchecks the other.
    auto* sides = new QButtonGroup(polygonBox_);
    sideOutput_ = new QPushButton(QStringLiteral("Sull'uscita"), polygonBox_);
    sideImage_ = new QPushButton(QStringLiteral("Nell'immagine"), polygonBox_);
    for (QPushButton* b : {sideOutput_, sideImage_}) {
        b->setCheckable(true);
        sides->addButton(b);
        sideLine->addWidget(b);
    }
    poly->addLayout(sideLine);
    // The side being edited belongs to the editor state and not to the warp, so no model is
    // needed. WarpOverlayView reads the same flag, which keeps canvas and buttons on one side.
    connect(sideOutput_, &QPushButton::clicked, this, [this] { state_.setEditSource(false); });
    connect(sideImage_, &QPushButton::clicked, this, [this] { state_.setEditSource(true); });
    auto* pointsLine = new QHBoxLayout;
    pointsLine->addWidget(new QLabel(QStringLiteral("Punti"), polygonBox_), 1);
    points_ = new QLabel(polygonBox_);
    pointsLine->addWidget(points_);
    poly->addLayout(pointsLine);
    auto* buttons = new QHBoxLayout;
    addPoint_ = new QPushButton(QStringLiteral("Aggiungi punto"), polygonBox_);
    // Its text depends on the model and is filled in by refresh().
    removePoint_ = new QPushButton(polygonBox_);
    buttons->addWidget(addPoint_);
    buttons->addWidget(removePoint_);
    poly->addLayout(buttons);
    connect(addPoint_, &QPushButton::clicked, this, [this] {
        if (auto m = model()) m->addPoint();
    });
    connect(removePoint_, &QPushButton::clicked, this, [this] {
        if (auto m = model()) m->removePoint();
    });
    shapesButton_ = new QToolButton(polygonBox_);
    shapesButton_->setText(QStringLiteral("Forme pronte"));
    // The button has no action of its own; a click opens the menu at once.
    shapesButton_->setPopupMode(QToolButton::InstantPopup);
    shapes_ = new QMenu(shapesButton_);
    for (const auto& e : WarpActions::kReadyShapes) {
        // Each menu action keeps its own copy of the shape for when it is chosen later.
        const WarpActions::ReadyShape shape = e.shape;
        shapes_->addAction(QString::fromUtf8(e.label), this, [this, shape] {
            if (auto m = model()) m->applyShape(shape);
        });
    }
    shapesButton_->setMenu(shapes_);
    poly->addWidget(shapesButton_);
    fit_ = new QPushButton(QStringLiteral("Immagine uguale alla forma sull'uscita"), polygonBox_);
    fit_->setToolTip(WarpControlsModel::fitHelp());
    poly->addWidget(fit_);
    connect(fit_, &QPushButton::clicked, this, [this] {
        if (auto m = model()) m->fitSources();
    });
    column->addWidget(polygonBox_);

    // A hidden panel skips the work; showEvent() makes up for it.
    connect(&state_, &MappingEditorState::changed, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

// Built anew for each use, so it follows the output and target of the moment and a caller must
// check for none. A missing editing_ function counts as nothing to edit, a missing allowAdvanced_
// as false.
std::optional<WarpControlsModel> WarpControls::model() const {
    const auto editing = editing_ ? editing_() : std::nullopt;
    if (!editing) return std::nullopt;
    return WarpControlsModel(*editing, state_, allowAdvanced_ && allowAdvanced_());
}

void WarpControls::showEvent(QShowEvent* event) {
    // Runs before the base class, so the panel appears with current values.
    refresh();
    QWidget::showEvent(event);
}

// Which boxes show is settled first: without a model all three are hidden and the rest is skipped,
// since their values would have no source.
void WarpControls::refresh() {
    const auto m = model();
    kindRow_->setVisible(m && m->kindPickerShown());
    meshBox_->setVisible(m && m->meshControlsShown());
    polygonBox_->setVisible(m && m->polygonControlsShown());
    if (!m) return;
    {
        QSignalBlocker b(kind_);
        // findData() gives -1 for a kind that is not in the list, and the box then shows no entry.
        kind_->setCurrentIndex(kind_->findData(int(m->kind())));
    }
    if (m->meshControlsShown()) {
        // Unblocked, setValue() on the columns would write an edit and signal a change while the
        // rows box still held its old number. The blockers last to the end of this block.
        QSignalBlocker bc(columns_), br(rows_), bs(curvature_);
        columns_->setValue(m->columns());
        rows_->setValue(m->rows());
        setTextIfChanged(columnsLabel_, QStringLiteral("Colonne: ") + QString::number(m->columns()));
        setTextIfChanged(rowsLabel_, QStringLiteral("Righe: ") + QString::number(m->rows()));
        curvature_->setCurrentIndex(curvature_->findData(m->smoothing()));
        setTextIfChanged(pieces_, QString::number(m->pieces()));
        piecesWarning_->setVisible(m->piecesWarning());
    }
    if (m->polygonControlsShown()) {
        // Qt refuses to uncheck the checked button of an exclusive group, so the side that gets
        // true does the switching and the false call has no effect of its own. Neither call emits
        // clicked, so the state is not written.
        sideOutput_->setChecked(!m->editSource());
        sideImage_->setChecked(m->editSource());
        setTextIfChanged(points_, QString::number(m->pointCount()));
        if (removePoint_->text() != m->removeLabel()) removePoint_->setText(m->removeLabel());
        removePoint_->setEnabled(m->removeEnabled());
    }
}

// Refreshes first because a hidden panel has skipped updates. Without a model the defaults of View
// are returned.
WarpControls::View WarpControls::view() {
    refresh();
    View v;
    const auto m = model();
    if (!m) return v;
    v.kindPicker = m->kindPickerShown();
    v.kind = WarpControlsModel::kindLabel(m->kind());
    v.mesh = m->meshControlsShown();
    if (v.mesh) {
        // These are read back from the widgets, so the result shows what the user would see,
        // including a count held by the box's range.
        v.columns = columns_->value();
        v.rows = rows_->value();
        v.curvature = curvature_->currentText();
        v.pieces = pieces_->text().toInt();
        // isVisible() would be false whenever the window is hidden; isHidden() tells only whether
        // refresh() hid the label itself.
        v.piecesWarning = !piecesWarning_->isHidden();
    }
    v.polygon = m->polygonControlsShown();
    if (v.polygon) {
        v.points = points_->text().toInt();
        v.removeLabel = removePoint_->text();
        v.removeEnabled = removePoint_->isEnabled();
    }
    return v;
}

// ---- corner section ----------------------------------------------------------------------

CornerSection::CornerSection(MappingEditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), edits_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    box_ = new SectionBox(MappingEdits::cornerHeader(), this);
    column->addWidget(box_);
    // The lambda reads the output id on each call, so the controls follow a change of output
    // without being rebuilt. The target is fixed to the main warp.
    controls_ = new WarpControls(
        state_, [this]() -> std::optional<WarpEditing> { return WarpEditing(state_.show(), state_.currentID(), WarpTarget::main()); },
        [this] { return state_.showAdvanced(); }, box_);
    box_->body()->addWidget(controls_);
    // Four rows are made once and reused; refresh() hides those the current warp does not need.
    for (int i = 0; i < 4; ++i) {
        auto* row = new SelectableRow(Theme::preview, 0.3, box_);
        rowLabels_[size_t(i)] = new QLabel(row);
        rowPositions_[size_t(i)] = monoLabel(row);
        row->content()->addWidget(rowLabels_[size_t(i)]);
        row->content()->addStretch(1);
        row->content()->addWidget(rowPositions_[size_t(i)]);
        // clicked is a plain function member and not a signal, so it is assigned, and i is the
        // index that selectCornerRow() gets.
        row->clicked = [this, i] { edits_.selectCornerRow(i); };
        rows_[size_t(i)] = row;
        box_->body()->addWidget(row);
    }
    warning_ = warningLabel(MappingEdits::crossingWarning(), box_);
    box_->body()->addWidget(warning_);
    reset_ = new QPushButton(QStringLiteral("Ripristina (nessuna deformazione)"), box_);
    box_->body()->addWidget(reset_);
    connect(reset_, &QPushButton::clicked, this, [this] { edits_.reset(); });
    connect(&state_, &MappingEditorState::changed, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

void CornerSection::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void CornerSection::refresh() {
    box_->setFooter(MappingEdits::cornerFooter(state_.showAdvanced()));
    const auto rows = edits_.cornerRows();
    for (size_t i = 0; i < 4; ++i) {
        const bool shown = i < rows.size();
        rows_[i]->setVisible(shown);
        // Also keeps the reads below from going past the end of rows.
        if (!shown) continue;
        setTextIfChanged(rowLabels_[i], rows[i].label);
        setTextIfChanged(rowPositions_[i], rows[i].position);
        rows_[i]->setSelected(rows[i].selected);
    }
    warning_->setVisible(edits_.cornerWarning());
    reset_->setEnabled(edits_.resetEnabled());
}

// Hidden rows are left out of the list. Rows are filled from the top, so i is also the position in
// the list, and selectedRow keeps its default when no row is selected.
CornerSection::View CornerSection::view() {
    refresh();
    View v;
    v.header = box_->header();
    v.footer = box_->footer();
    for (int i = 0; i < 4; ++i) {
        if (rows_[size_t(i)]->isHidden()) continue;
        // Label and position are joined with two spaces.
        v.rows << rowLabels_[size_t(i)]->text() + QStringLiteral("  ") + rowPositions_[size_t(i)]->text();
        if (rows_[size_t(i)]->selected()) v.selectedRow = i;
    }
    v.warning = !warning_->isHidden();
    v.resetEnabled = reset_->isEnabled();
    return v;
}

// ---- fine adjustment ----------------------------------------------------------------------

NudgeSection::NudgeSection(MappingEditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), edits_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* box = new SectionBox(QStringLiteral("Regolazione fine"), this);
    column->addWidget(box);

    auto* stepLine = new QHBoxLayout;
    stepLine->addWidget(new QLabel(QStringLiteral("Passo"), box));
    steps_ = new QButtonGroup(this);
    for (int px : NudgeRules::kSteps) {
        auto* b = new QPushButton(NudgeRules::stepLabel(px), box);
        b->setCheckable(true);
        // The pixel count doubles as the button's id: idClicked delivers it directly, and
        // refresh() and stepButton() find the button by it.
        steps_->addButton(b, px);
        stepLine->addWidget(b);
    }
    box->body()->addLayout(stepLine);
    connect(steps_, &QButtonGroup::idClicked, this, [this](int px) { state_.setStepPixels(px); });

    auto* pad = new QGridLayout;
    pad->setHorizontalSpacing(6);
    pad->setVerticalSpacing(6);
    // Symbols, cells and NudgeRules::kDirections are matched by index, so all three must keep the
    // same order.
    const QString symbols[] = {QStringLiteral("↑"), QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↓")};
    const QPoint cells[] = {{1, 0}, {0, 1}, {2, 1}, {1, 2}};
    for (size_t i = 0; i < 4; ++i) {
        const auto& d = NudgeRules::kDirections[i];
        auto* b = new PanelButton(symbols[i], box);
        b->setActive(false);
        b->setActiveColor(Theme::program);
        b->setMinimumButtonHeight(28);
        b->setPadding(6);
        b->setFixedSize(36, 28);
        b->setObjectName(QLatin1String(d.name));
        // Copied out as plain numbers for the lambda, which runs long after the loop.
        const int dx = d.dx, dy = d.dy;
        connect(b, &QAbstractButton::clicked, this, [this, dx, dy] { edits_.nudgeButton(dx, dy); });
        // A cell holds column and row, but addWidget() wants the row first: {1, 0} puts the first
        // arrow in row 0, column 1.
        pad->addWidget(b, cells[i].y(), cells[i].x());
        arrows_[i] = b;
    }
    // Blank widgets of the arrows' size fill the four corners, so the cross keeps its shape.
    for (QPoint empty : {QPoint(0, 0), QPoint(2, 0), QPoint(0, 2), QPoint(2, 2)}) {
        auto* spacer = new QWidget(box);
        spacer->setFixedSize(36, 28);
        pad->addWidget(spacer, empty.y(), empty.x());
    }
    label_ = captionLabel(QString(), box);
    // As wide as an arrow, so a longer or shorter text does not move the pad.
    label_->setFixedWidth(36);
    label_->setAlignment(Qt::AlignCenter);
    pad->addWidget(label_, 1, 1);
    auto* padLine = new QHBoxLayout;
    padLine->addStretch(1);
    padLine->addLayout(pad);
    padLine->addStretch(1);
    box->body()->addLayout(padLine);

    connect(&state_, &MappingEditorState::changed, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

void NudgeSection::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void NudgeSection::refresh() {
    // A step without a button gives null, and the earlier check mark then stays.
    if (QAbstractButton* b = steps_->button(edits_.stepPixels())) b->setChecked(true);
    const QString help = edits_.nudgeHelp();
    for (PanelButton* b : arrows_)
        if (b->toolTip() != help) b->setToolTip(help);
    setTextIfChanged(label_, edits_.nudgeLabel());
}

NudgeSection::View NudgeSection::view() {
    refresh();
    // All arrows share one tool tip, so the first speaks for the rest.
    return {steps_->checkedId(), label_->text(), arrows_[0]->toolTip()};
}

// Null for a pixel count that is not among the steps.
QPushButton* NudgeSection::stepButton(int pixels) const { return qobject_cast<QPushButton*>(steps_->button(pixels)); }

// Compares with the object names set from kDirections; an unknown name gives null.
PanelButton* NudgeSection::arrow(const QString& direction) const {
    for (PanelButton* b : arrows_)
        if (b->objectName() == direction) return b;
    return nullptr;
}

}  // namespace zevor
