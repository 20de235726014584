/*
 * Lays out the mapping editor window, with a header of controls above the canvas and a scrolling
 * side panel. User actions in the header go to state_ or to the engine, and their change signals
 * lead back to refresh, which sets the controls from the current values. Output names and mode
 * buttons are rebuilt in that pass when their lists differ from those shown. Sections are
 * installed from outside into three host layouts, and the one for the current mode is made
 * visible. Leaving the window, by whatever route, takes the reference pictures off the outputs;
 * finish also switches the test pattern off.
 */
#include "mapping/views/MappingEditorWindow.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingSections.h"
#include "playback/PlaybackEngine.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

const QColor kSystemOrange(255, 149, 0);

// The header's symbols, drawn so they need no icon theme.
QPixmap symbolPixmap(const QString& name, const QColor& color);

QIcon symbol(const QString& name, const QColor& color) {
    QIcon icon(symbolPixmap(name, color));
    // A disabled button shows its symbol clearly dimmed.
    icon.addPixmap(symbolPixmap(name, QColor(110, 110, 110)), QIcon::Disabled);
    return icon;
}

// The pixmap is 36 pixels wide at a ratio of 2, so drawing happens in an 18 by 18 space and stays
// sharp on dense screens. An unknown name gives a fully transparent picture.
QPixmap symbolPixmap(const QString& name, const QColor& color) {
    QPixmap pm(QSize(36, 36));
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == QLatin1String("skew")) {
        p.drawPolygon(QPolygonF({QPointF(5, 4), QPointF(16, 2), QPointF(14, 15), QPointF(2, 13)}));
    } else if (name == QLatin1String("plus")) {
        p.drawLine(QPointF(9, 3), QPointF(9, 15));
        p.drawLine(QPointF(3, 9), QPointF(15, 9));
    } else if (name == QLatin1String("minus")) {
        p.drawLine(QPointF(3, 9), QPointF(15, 9));
    } else if (name == QLatin1String("warning")) {
        QPainterPath t;
        t.moveTo(9, 1.5);
        t.lineTo(17, 16);
        t.lineTo(1, 16);
        t.closeSubpath();
        p.fillPath(t, color);
        p.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 6), QPointF(9, 11));
        // A point drawn with a round cap comes out as a dot as wide as the pen, 1.8 here, which
        // makes the foot of the exclamation mark.
        p.drawPoint(QPointF(9, 13.6));
    }
    // Painting ends explicitly, since the painter would otherwise still be active on pm while the
    // return value is made.
    p.end();
    return pm;
}

QCheckBox* makeSwitch(const QString& text, const QString& help, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setToolTip(help);
    box->setPalette(Theme::checkBoxPalette(box->palette()));
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

}  // namespace

// The order of construction matters: state_ comes first because the canvas takes a reference to
// it, the host layouts must exist before the sections are installed, and refresh runs last because
// it touches the header, the hint and the sections.
MappingEditorWindow::MappingEditorWindow(ShowController& show, Services services, QWidget* parent)
    : QWidget(parent), show_(show), services_(std::move(services)) {
    setObjectName(QStringLiteral("mappingEditor"));
    setPalette(Theme::darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    state_ = new MappingEditorState(show_, services_.settings, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    column->addLayout(body, 1);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("mappingCanvasArea"));
    {
        QPalette pal = area->palette();
        pal.setColor(QPalette::Window, Theme::background);
        area->setPalette(pal);
        area->setAutoFillBackground(true);
    }
    auto* areaColumn = new QVBoxLayout(area);
    areaColumn->setContentsMargins(12, 12, 12, 12);
    areaColumn->setSpacing(8);
    canvas_ = new MappingCanvas(*state_, services_.engine, services_.stage, services_.livePicture, area);
    areaColumn->addWidget(canvas_, 1);
    hint_ = new QLabel(area);
    hint_->setObjectName(QStringLiteral("mappingHint"));
    {
        QFont f = hint_->font();
        f.setPointSizeF(std::max(8.0, f.pointSizeF() - 1));
        hint_->setFont(f);
        QPalette pal = hint_->palette();
        pal.setColor(QPalette::WindowText, QColor(160, 160, 160));
        hint_->setPalette(pal);
    }
    areaColumn->addWidget(hint_);
    body->addWidget(area, 1);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    {
        QPalette pal = divider->palette();
        pal.setColor(QPalette::WindowText, Theme::border);
        divider->setPalette(pal);
    }
    body->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mappingSidePanel"));
    scroll->setFixedWidth(kSidePanelWidth);
    // The panel follows the width of the scroll area and scrolls vertically; anything wider than
    // the fixed panel would be cut off, as the horizontal bar is switched off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget;
    side_ = new QVBoxLayout(panel);
    side_->setContentsMargins(12, 12, 12, 12);
    side_->setSpacing(12);
    // Three separate hosts fix the order from top to bottom, whatever order the sections are
    // installed or replaced in. An empty host holds its place for later.
    modeHost_ = new QVBoxLayout;
    nudgeHost_ = new QVBoxLayout;
    referenceHost_ = new QVBoxLayout;
    side_->addLayout(modeHost_);
    side_->addLayout(nudgeHost_);
    side_->addLayout(referenceHost_);
    // Takes up the spare height, so short sections stay at the top instead of spreading out.
    side_->addStretch(1);
    scroll->setWidget(panel);
    body->addWidget(scroll);

    connect(state_, &MappingEditorState::changed, this, &MappingEditorWindow::refresh);
    connect(state_, &MappingEditorState::currentOutputChanged, this, &MappingEditorWindow::currentOutputChanged);
    // The engine is optional. Without one the grid switch is disabled in refresh and the calls to
    // the engine are skipped.
    if (services_.engine) {
        // The test pattern belongs to the engine and can change without a change of state_, so it
        // needs a connection of its own to keep the switch right.
        connect(services_.engine, &PlaybackEngine::showTestPatternChanged, this, &MappingEditorWindow::refresh);
    }
    installMappingSections(*this);
    refresh();
}

// The hideEvent override no longer runs once the base destructor has taken over, so the references
// are cleared here. The engine, if there is one, must still be alive at this point.
MappingEditorWindow::~MappingEditorWindow() { clearReferences(); }

QWidget* MappingEditorWindow::makeHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("mappingHeader"));
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, Theme::panel);
    header->setPalette(pal);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(14);

    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("mappingIcon"));
    icon->setPixmap(symbol(QStringLiteral("skew"), palette().color(QPalette::WindowText)).pixmap(18, 18));
    row->addWidget(icon);

    outputs_ = new QComboBox(header);
    outputs_->setObjectName(QStringLiteral("mappingOutputPicker"));
    outputs_->setFixedWidth(kOutputPickerWidth);
    outputs_->setAccessibleName(QStringLiteral("Uscita"));
    // The activated signal reports choices by the user and not setCurrentIndex, so refresh cannot
    // trigger it. The index is checked against the engine's list as it is now, which may have
    // changed since the names were filled in.
    connect(outputs_, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const auto& list = show_.engine().outputs();
        if (index >= 0 && size_t(index) < list.size()) state_->chooseOutput(list[size_t(index)].id);
    });
    row->addWidget(outputs_);

    add_ = new QToolButton(header);
    add_->setObjectName(QStringLiteral("mappingAdd"));
    add_->setIcon(symbol(QStringLiteral("plus"), palette().color(QPalette::ButtonText)));
    add_->setToolTip(QStringLiteral("Aggiungi un'uscita (un altro proiettore)"));
    connect(add_, &QToolButton::clicked, this, [this] { state_->addOutput(); });
    row->addWidget(add_);

    remove_ = new QToolButton(header);
    remove_->setObjectName(QStringLiteral("mappingRemove"));
    remove_->setIcon(symbol(QStringLiteral("minus"), palette().color(QPalette::ButtonText)));
    remove_->setToolTip(QStringLiteral("Elimina questa uscita"));
    connect(remove_, &QToolButton::clicked, this, [this] { state_->removeCurrentOutput(); });
    row->addWidget(remove_);

    active_ = makeSwitch(QStringLiteral("Attivo"), {}, header);
    active_->setObjectName(QStringLiteral("mappingActive"));
    connect(active_, &QCheckBox::clicked, this, [this](bool on) { state_->setMappingEnabled(on); });
    row->addWidget(active_);

    grid_ = makeSwitch(QStringLiteral("Griglia"), QStringLiteral("Griglia di prova sulle uscite, per allineare i proiettori"),
                       header);
    grid_->setObjectName(QStringLiteral("mappingGrid"));
    connect(grid_, &QCheckBox::clicked, this, [this](bool on) {
        if (services_.engine) services_.engine->setShowTestPattern(on);
    });
    row->addWidget(grid_);

    advanced_ = makeSwitch(QStringLiteral("Avanzate"),
                           QStringLiteral("Mostra superfici, maschere, griglia e poligono, porzioni della tela e "
                                          "taratura fine della sfumatura"),
                           header);
    advanced_->setObjectName(QStringLiteral("mappingAdvanced"));
    connect(advanced_, &QCheckBox::clicked, this, [this](bool on) { state_->setShowAdvanced(on); });
    row->addWidget(advanced_);

    warning_ = new QLabel(header);
    warning_->setObjectName(QStringLiteral("mappingWarning"));
    warning_->setPixmap(symbol(QStringLiteral("warning"), kSystemOrange).pixmap(18, 18));
    warning_->setToolTip(QStringLiteral("Uscita spenta: accendila per vedere le modifiche sul proiettore"));
    row->addWidget(warning_);

    row->addStretch(1);

    modes_ = new QWidget(header);
    modes_->setObjectName(QStringLiteral("mappingModes"));
    modesRow_ = new QHBoxLayout(modes_);
    modesRow_->setContentsMargins(0, 0, 0, 0);
    modesRow_->setSpacing(0);
    // Segments: the chosen one lit, the others as plain controls.
    modes_->setStyleSheet(QStringLiteral(
        "QPushButton { background: %1; color: #e6e6e6; border: 1px solid %2; padding: 3px 6px; }"
        "QPushButton:checked { background: #5c5c5c; color: white; }")
                              .arg(Theme::control.name(), Theme::border.name()));
    modeGroup_ = new QButtonGroup(modes_);
    modeGroup_->setExclusive(true);
    // The button id is a position in shownModes_, set when rebuildModes creates the buttons.
    // Buttons without an assigned id get negative ones in Qt, which the range check turns away.
    connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && size_t(id) < shownModes_.size()) state_->setMode(shownModes_[size_t(id)]);
    });
    row->addWidget(modes_);

    fine_ = new QPushButton(QStringLiteral("Fine"), header);
    fine_->setObjectName(QStringLiteral("mappingFine"));
    fine_->setDefault(true);
    connect(fine_, &QPushButton::clicked, this, &MappingEditorWindow::finish);
    row->addWidget(fine_);
    return header;
}

// Brings the picker in line with the engine's outputs. Items are matched to outputs by position
// and not by name, so two outputs with the same name remain distinct choices.
void MappingEditorWindow::rebuildOutputs() {
    const auto& list = show_.engine().outputs();
    const QUuid current = state_->currentID();
    QStringList names;
    // Stays -1 when the current id is not in the list, which leaves the picker without a
    // selection.
    int index = -1;
    for (size_t i = 0; i < list.size(); ++i) {
        names << list[i].name;
        if (list[i].id == current) index = int(i);
    }
    QStringList shown;
    for (int i = 0; i < outputs_->count(); ++i) shown << outputs_->itemText(i);
    QSignalBlocker quiet(outputs_);
    // The items are replaced when a name, the count or the order differs; otherwise just the index
    // is set, and the list is left alone during ordinary refreshes.
    if (shown != names) {
        outputs_->clear();
        outputs_->addItems(names);
    }
    outputs_->setCurrentIndex(index);
}

// Recreates the mode buttons when the set of visible modes changes, then lights the one for the
// current mode. The ids run from 0 in the order of shownModes_, and the click handler and header
// rely on that match.
void MappingEditorWindow::rebuildModes() {
    const auto modes = state_->visibleModes();
    if (modes != shownModes_) {
        // buttons() returns a copy of the list, so taking buttons out of the group does not
        // disturb the loop.
        for (QAbstractButton* b : modeGroup_->buttons()) {
            modeGroup_->removeButton(b);
            delete b;
        }
        shownModes_ = modes;
        for (size_t i = 0; i < modes.size(); ++i) {
            auto* b = new QPushButton(mappingModeLabel(modes[i]), modes_);
            b->setObjectName(QStringLiteral("mappingMode_") + mappingModeName(modes[i]));
            b->setCheckable(true);
            b->setFixedWidth(MappingEditorState::kModeSegmentWidth);
            b->setFocusPolicy(Qt::TabFocus);
            modeGroup_->addButton(b, int(i));
            modesRow_->addWidget(b);
        }
        modes_->setFixedWidth(state_->modePickerWidth());
    }
    // The group is exclusive, so setChecked(false) on the lit button has no effect; it goes out
    // when the right one is switched on. The blocker silences the group during this.
    QSignalBlocker quiet(modeGroup_);
    for (size_t i = 0; i < shownModes_.size(); ++i)
        modeGroup_->button(int(i))->setChecked(shownModes_[i] == state_->mode());
}

// Sets every control from the state and the engine, so the handlers need not update widgets
// themselves. The blockers keep these assignments from being announced as changes.
void MappingEditorWindow::refresh() {
    rebuildOutputs();
    rebuildModes();
    const OutputConfig cur = state_->current();
    remove_->setEnabled(state_->removeEnabled());
    {
        QSignalBlocker q(active_);
        active_->setChecked(cur.mapping.enabled);
    }
    {
        QSignalBlocker q(grid_);
        grid_->setEnabled(services_.engine != nullptr);
        // The test for the engine comes first and short-circuits, so a window without one shows
        // the grid as off.
        grid_->setChecked(services_.engine && services_.engine->showTestPattern());
    }
    {
        QSignalBlocker q(advanced_);
        advanced_->setChecked(state_->showAdvanced());
    }
    warning_->setVisible(state_->outputsOffWarning());
    hint_->setText(state_->hint());
    placeSections();
}

// Installs the section of one mode, deleting the one that was there; null removes it. Adding it to
// the layout hands ownership to the panel, and placeSections then decides whether it shows, so it
// appears at once if its mode is current.
void MappingEditorWindow::setModeSection(MappingMode mode, QWidget* section) {
    auto& slot = sections_[mode];
    if (slot) delete slot.data();
    slot = section;
    if (section) modeHost_->addWidget(section);
    placeSections();
}

// Gives null both for a mode that never had a section and for one whose section has since been
// destroyed, because the slot is a QPointer.
QWidget* MappingEditorWindow::modeSection(MappingMode mode) const {
    auto it = sections_.find(mode);
    return it == sections_.end() ? nullptr : it->second.data();
}

// Empties the host before adding, so at most one section is there, and null leaves it empty. The
// widget and its layout item are deleted separately, as the item does not own the widget.
void MappingEditorWindow::setNudgeSection(QWidget* section) {
    while (QLayoutItem* item = nudgeHost_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!section) return;
    nudgeHost_->addWidget(section);
    // A widget added to a parent that is already visible stays hidden until it is shown, so a
    // section installed late needs this call.
    section->show();
}

void MappingEditorWindow::setReferenceSection(QWidget* section) {
    while (QLayoutItem* item = referenceHost_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!section) return;
    referenceHost_->addWidget(section);
    section->show();
}

void MappingEditorWindow::placeSections() {
    for (auto& [mode, section] : sections_)
        if (section) section->setVisible(mode == state_->mode());
}

// Takes the grid and the references off the outputs, then closes through the supplied callback or,
// without one, through the top-level window. Closing is the last step because it may destroy this
// object, so no member may be used after it.
void MappingEditorWindow::finish() {
    if (services_.engine) {
        services_.engine->setShowTestPattern(false);
        services_.engine->setReferenceOnOutputs({});
    }
    if (services_.close) services_.close();
    else if (QWidget* top = window()) top->close();
}

// Writes only if something is set, so the later calls from hiding and destruction do not bother
// the engine after finish has already cleared the references.
void MappingEditorWindow::clearReferences() {
    if (services_.engine && !services_.engine->referenceOnOutputs().empty()) services_.engine->setReferenceOnOutputs({});
}

// Closing the window without finish also hides it, so the references go in that case too. The test
// pattern is left as it is here.
void MappingEditorWindow::hideEvent(QHideEvent* event) {
    clearReferences();
    QWidget::hideEvent(event);
}

// Outside a QDialog, marking a button as default does not send Return to it, so the key is handled
// here. A press with a modifier, and other keys, go on to QWidget.
void MappingEditorWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Reads the values back from the widgets and not from state_, so the result reflects what the last
// refresh put on screen. currentMode keeps its initial value when no button is checked.
MappingEditorWindow::HeaderView MappingEditorWindow::header() const {
    HeaderView h;
    for (int i = 0; i < outputs_->count(); ++i) h.outputs << outputs_->itemText(i);
    h.currentOutput = outputs_->currentIndex();
    for (size_t i = 0; i < shownModes_.size(); ++i) {
        h.modes << modeGroup_->button(int(i))->text();
        if (modeGroup_->button(int(i))->isChecked()) h.currentMode = int(i);
    }
    // Before the window is shown the layout has not given modes_ its width. The maximum then
    // stands in, since setFixedWidth sets it to the intended width.
    h.modeWidth = modes_->width() > 0 && modes_->isVisible() ? modes_->width() : modes_->maximumWidth();
    h.removeEnabled = remove_->isEnabled();
    h.active = active_->isChecked();
    h.grid = grid_->isChecked();
    h.gridEnabled = grid_->isEnabled();
    h.advanced = advanced_->isChecked();
    // isHidden reports the label's own flag. isVisible would also be false whenever the window
    // itself is not on screen, and the warning would be lost.
    h.warning = !warning_->isHidden();
    h.hint = hint_->text();
    return h;
}

}  // namespace zevor
