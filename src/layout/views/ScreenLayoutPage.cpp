/*
 * Builds the page for editing the screen layout: a header, a tool bar, the canvas with a help line
 * below it and a scrolling form column. The page owns the ScreenLayoutEditor, which holds the
 * state. Controls write to the editor, its changed signal runs sync(), and sync() writes the
 * editor's state back into the controls. One header group can move to a second line when the page
 * is too narrow for a single row.
 */
#include "layout/views/ScreenLayoutPage.h"

#include "layout/views/LayoutCanvas.h"
#include "layout/views/LayoutColors.h"
#include "layout/views/LayoutPanels.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace zevor {

namespace {

QFrame* divider(QFrame::Shape shape) {
    auto* f = new QFrame;
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Plain);
    f->setStyleSheet(QStringLiteral("color: #474747;"));
    return f;
}

QPalette darkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, layoutColors::background);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, layoutColors::panel);
    p.setColor(QPalette::AlternateBase, layoutColors::panel);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Button, QColor::fromRgbF(0.23f, 0.23f, 0.23f));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, layoutColors::preview);
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // Must follow the calls above: setColor without a group sets the role for all groups and would
    // overwrite these disabled colours.
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 110));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 110));
    return p;
}

// Gives a layout a widget with the panel colour behind it. The widget takes ownership of the
// layout, and autofill is needed because a plain child widget otherwise shows its parent's
// background.
QWidget* panelRow(QLayout* layout) {
    auto* w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, layoutColors::panel);
    w->setPalette(p);
    w->setLayout(layout);
    return w;
}

}  // namespace

// Builds the page from top to bottom. onBack is moved into the editor here, so further down it is
// reached through editor_->onBack().
ScreenLayoutPage::ScreenLayoutPage(ShowController& show, SettingsStore* settings, std::function<void()> onBack,
                                   std::function<void()> done, std::function<QWidget*()> program,
                                   QWidget* parent)
    : QWidget(parent), editor_(std::make_unique<ScreenLayoutEditor>(show, settings, std::move(onBack))) {
    setObjectName(QStringLiteral("screenLayoutPage"));
    setPalette(darkPalette());
    setAutoFillBackground(true);
    setMinimumSize(1100, 700);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header row: filled by the panels; "Fine" when the host gives it.
    header_ = new QHBoxLayout;
    header_->setContentsMargins(10, 10, 10, 10);
    header_->setSpacing(10);
    // Pushes the buttons added after it to the right. placeHeaderGroup() looks for this stretch to
    // insert the group in front of it.
    header_->addStretch(1);
    // The way back wins: when both callbacks are given, only the back button is made.
    if (editor_->onBack()) {
        auto* back = new QPushButton(QStringLiteral("‹ Torna al palco"));
        back->setObjectName(QStringLiteral("layoutBack"));
        connect(back, &QPushButton::clicked, this, [this] { editor_->onBack()(); });
        header_->addWidget(back);
    } else if (done) {
        auto* fine = new QPushButton(QStringLiteral("Fine"));
        fine->setObjectName(QStringLiteral("layoutDone"));
        connect(fine, &QPushButton::clicked, this, [done] { done(); });
        header_->addWidget(fine);
    }
    auto* headerLines = new QVBoxLayout;
    headerLines->setContentsMargins(0, 0, 0, 0);
    headerLines->setSpacing(0);
    headerLines->addLayout(header_);
    // The second header line, hidden until placeHeaderGroup() finds that the group does not fit in
    // the row above.
    headerMore_ = new QWidget;
    auto* more = new QHBoxLayout(headerMore_);
    more->setContentsMargins(10, 0, 10, 10);
    more->setSpacing(10);
    more->addStretch(1);
    headerMore_->hide();
    headerLines->addWidget(headerMore_);
    column->addWidget(panelRow(headerLines));
    column->addWidget(divider(QFrame::HLine));

    // Tool bar.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 6);
    bar->setSpacing(10);
    auto* picker = new QWidget;
    picker->setFixedWidth(360);
    auto* segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    picker->setStyleSheet(QStringLiteral(
        "QToolButton { background: #3b3b3b; color: white; border: 1px solid #474747; padding: 3px 8px; }"
        "QToolButton:checked { background: #ff9400; color: black; }"));
    tools_ = new QButtonGroup(this);
    tools_->setExclusive(true);
    const QString labels[] = {QStringLiteral("Seleziona"), QStringLiteral("Rettangolo"), QStringLiteral("Forma libera")};
    // The index serves as button id and as position in tools(), so the labels must keep the order
    // of tools(). sync() relies on the same ids.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QToolButton;
        b->setText(labels[i]);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("tool.") + ScreenLayoutEditor::rawValue(ScreenLayoutEditor::tools()[size_t(i)]));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        b->setAccessibleName(QStringLiteral("Strumento: ") + labels[i]);
        b->setFocusPolicy(Qt::NoFocus);
        tools_->addButton(b, i);
        segments->addWidget(b);
    }
    // idClicked comes from clicks and not from setChecked, so sync() can check a button without
    // calling setTool again.
    connect(tools_, &QButtonGroup::idClicked, this,
            [this](int id) { editor_->setTool(ScreenLayoutEditor::tools()[size_t(id)]); });
    bar->addWidget(picker);
    snap_ = new QCheckBox(QStringLiteral("Aggancia"));
    snap_->setToolTip(QStringLiteral("Aggancia bordi e punti ai bordi della tela e degli altri schermi"));
    snap_->setFocusPolicy(Qt::NoFocus);
    // toggled is also emitted when code changes the box, which is why sync() blocks its signals.
    connect(snap_, &QCheckBox::toggled, this, [this](bool on) { editor_->setSnap(on); });
    bar->addWidget(snap_);
    close_ = new QPushButton(QStringLiteral("Chiudi forma"));
    // The tool bar controls take no focus, so clicking them leaves the keyboard focus where it
    // was.
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QPushButton::clicked, this, [this] { editor_->finishPolygon(); });
    cancel_ = new QPushButton(QStringLiteral("Annulla"));
    cancel_->setFocusPolicy(Qt::NoFocus);
    connect(cancel_, &QPushButton::clicked, this, [this] { editor_->cancelDrawing(); });
    bar->addWidget(close_);
    bar->addWidget(cancel_);
    bar->addStretch(1);
    pointer_ = new QLabel;
    pointer_->setObjectName(QStringLiteral("layoutPointer"));
    QFont mono = pointer_->font();
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setPointSizeF(mono.pointSizeF() * 0.85);
    pointer_->setFont(mono);
    pointer_->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    bar->addWidget(pointer_);
    column->addWidget(panelRow(bar));

    // Main row: canvas and help line, divider, form.
    auto* mainRow = new QHBoxLayout;
    mainRow->setContentsMargins(0, 0, 0, 0);
    mainRow->setSpacing(0);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(12, 12, 12, 12);
    left->setSpacing(6);
    // The canvas keeps working on the editor it is given here, so it must not outlive editor_; the
    // destructor sees to that.
    canvas_ = new LayoutCanvas(*editor_, std::move(program));
    canvas_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    left->addWidget(canvas_, 1);
    hint_ = new QLabel;
    hint_->setObjectName(QStringLiteral("layoutHint"));
    hint_->setWordWrap(true);
    QFont caption = hint_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint_->setFont(caption);
    hint_->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    left->addWidget(hint_);
    mainRow->addLayout(left, 1);
    mainRow->addWidget(divider(QFrame::VLine));
    auto* formScroll = new QScrollArea;
    formScroll->setObjectName(QStringLiteral("layoutForm"));
    formScroll->setFixedWidth(340);
    // Lets the form body take the width of the scroll area, so its contents are laid out to the
    // fixed column.
    formScroll->setWidgetResizable(true);
    formScroll->setFrameShape(QFrame::NoFrame);
    auto* formBody = new QWidget;
    form_ = new QVBoxLayout(formBody);
    form_->setContentsMargins(12, 12, 12, 12);
    form_->addStretch(1);
    formScroll->setWidget(formBody);
    mainRow->addWidget(formScroll);
    column->addLayout(mainRow, 1);

    // Made last because the panels are handed the page itself, with its header, canvas and form
    // already in place.
    panels_ = new LayoutPanels(*this);
    connect(editor_.get(), &ScreenLayoutEditor::changed, this, &ScreenLayoutPage::sync);
    // Brings the controls to the editor's state without waiting for a first change.
    sync();
}

// The group is placed again for the width the page has when shown, and the editor is asked for a
// pending import at each show.
void ScreenLayoutPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeHeaderGroup();
    editor_->takePendingImport();
}

void ScreenLayoutPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeaderGroup();
}

void ScreenLayoutPage::addWrappingHeaderGroup(QWidget* group) {
    wrapping_ = group;
    // Starts on the second line, which gives the group a parent and a layout; placeHeaderGroup()
    // then moves it up if there is room.
    static_cast<QHBoxLayout*>(headerMore_->layout())->insertWidget(0, group);
    placeHeaderGroup();
}

// Puts the group in the header row if it fits there, else on the second line. The width needed is
// worked out as if the group were in the row, wherever it is now, so the answer does not flip
// after a move. With a row of 900, a spacing of 10 and a group of 250, it moves up from a width of
// 1160.
void ScreenLayoutPage::placeHeaderGroup() {
    if (!wrapping_) return;
    const bool inRow = header_->indexOf(wrapping_) >= 0;
    // The width of the one row with the group in it.
    const int oneRow = header_->sizeHint().width() + (inRow ? 0 : header_->spacing() + wrapping_->sizeHint().width());
    const bool fits = oneRow <= width();
    if (fits && !inRow) {
        // Finds the stretch, so the group goes after the items on the left and before the buttons
        // on the right. Without a stretch, the index ends at count() and the group is appended.
        int stretch = 0;
        while (stretch < header_->count() && !header_->itemAt(stretch)->spacerItem()) ++stretch;
        header_->insertWidget(stretch, wrapping_);
    } else if (!fits && inRow) {
        // Inserting a widget into a layout takes it out of the one it was in, so the group is
        // never in both lines.
        static_cast<QHBoxLayout*>(headerMore_->layout())->insertWidget(0, wrapping_);
    }
    headerMore_->setVisible(!fits);
}

// Members are destroyed before the QWidget base deletes its children. Left to that, the canvas
// would still exist after editor_ was gone.
ScreenLayoutPage::~ScreenLayoutPage() {
    // The canvas and the panels refer to the editor: they go first.
    delete panels_;
    panels_ = nullptr;
    delete canvas_;
    canvas_ = nullptr;
}

QString ScreenLayoutPage::hintText() const { return hint_->text(); }

std::optional<QString> ScreenLayoutPage::pointerText() const {
    // isHidden() tells whether the label itself was hidden, so the answer also holds while the
    // page is not on screen; isVisible() would then be false in either case.
    if (pointer_->isHidden()) return std::nullopt;
    return pointer_->text();
}

// Copies the editor's state into the controls. It must not write to the editor, since it runs on
// the editor's own changed signal and could set off another round.
void ScreenLayoutPage::sync() {
    const auto tool = editor_->tool();
    for (int i = 0; i < 3; ++i)
        if (ScreenLayoutEditor::tools()[size_t(i)] == tool) tools_->button(i)->setChecked(true);
    {
        // Without the blocker, setChecked would emit toggled and send the value back to setSnap.
        const QSignalBlocker quiet(snap_);
        snap_->setChecked(editor_->snap());
    }
    // Both buttons appear with the first point of a free shape. Closing needs three points, so
    // with one or two it is visible but disabled, while cancelling already works.
    const bool drawingShape = tool == ScreenLayoutEditor::Tool::shape && !editor_->polygon().empty();
    close_->setVisible(drawingShape);
    cancel_->setVisible(drawingShape);
    close_->setEnabled(editor_->polygon().size() >= 3);
    const auto pointer = editor_->pointerText();
    pointer_->setVisible(pointer.has_value());
    // The text is emptied as well as hidden, so no old position is left in the label.
    pointer_->setText(pointer.value_or(QString()));
    hint_->setText(editor_->hint());
}

}  // namespace zevor
