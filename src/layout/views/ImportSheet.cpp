/*
 * Shows a pending import as a window-modal dialog in which the user picks the layers that become
 * screens, next to a picture that marks the chosen ones. The editor owns the pending import and
 * the choices; the sheet keeps only widgets and the id of the preview they were built for. Clicks
 * go straight to the editor, and its importChanged signal brings the state back through sync,
 * which builds new widgets for a new preview id and otherwise refreshes the existing ones. Once no
 * import is pending, sync closes the dialog.
 */
#include "layout/views/ImportSheet.h"

#include "model/ScreenOutline.h"
#include "layout/editor/ScreenLayoutEditor.h"
#include "layout/views/LayoutColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zevor {

namespace {

// Takes the items out one by one, so spacers and stretches go too. Widgets are deleted later, from
// the event loop, because a rebuild may run inside a signal of one of them; callers must drop
// their own pointers to them. Widgets inside a nested layout would not be deleted.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

}  // namespace

ImportPicture::ImportPicture(ScreenLayoutEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("importPicture"));
}

// The width is fixed at 420 and the height follows the import's proportions: 1920 x 1080 gives 420
// / 1.78, so 236. With nothing pending 16:9 is assumed, a zero width counts as square, and the
// clamp keeps extreme shapes between 1 and 4000 pixels.
QSize ImportPicture::sizeHint() const {
    const auto& p = editor_.pendingImport();
    const double aspect = p ? p->width / std::max(1.0, p->height) : 16.0 / 9;
    const int h = int(std::clamp(420 / (aspect > 0 ? aspect : 1), 1.0, 4000.0));
    return {420, h};
}

void ImportPicture::paintEvent(QPaintEvent*) {
    const auto& p = editor_.pendingImport();
    if (!p) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel border drawn at the end inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (p->picture.isNull())
        painter.fillRect(area, QColor::fromRgbF(1, 1, 1, 0.15f));
    else
        painter.drawImage(area, p->picture);
    for (const auto& s : p->screens) {
        const bool chosen = p->chosen.count(s.id) > 0;
        // Screen frames are fractions of the picture: with the widget 420 wide the area is 419, so
        // x = 0.25 lands at 0.5 + 104.75 = 105.25.
        const QRectF frame(area.left() + s.frame.x * area.width(), area.top() + s.frame.y * area.height(),
                           s.frame.width * area.width(), s.frame.height * area.height());
        std::vector<NormPoint> shape;
        // An outline needs at least three points; with fewer, the shape stays empty and
        // outlinePath has only the frame to go by.
        if (s.shape && s.shape->size() >= 3) shape = *s.shape;
        const QPainterPath path = outlinePath(frame, shape);
        QColor fill = s.color();
        fill.setAlphaF(chosen ? 0.45f : 0.08f);
        painter.fillPath(path, fill);
        // The pen takes the screen's colour without the lowered alpha, so layers left out stay
        // visible as a thin outline.
        painter.setPen(QPen(s.color(), chosen ? 2 : 0.5));
        painter.drawPath(path);
    }
    painter.setPen(QPen(layoutColors::border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
}

ImportSheet::ImportSheet(ScreenLayoutEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor) {
    setObjectName(QStringLiteral("importSheet"));
    setWindowTitle(QStringLiteral("Importa"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(760);
    // Dark like the page it belongs to (a window does not inherit it by itself).
    if (parent) setPalette(parent->palette());
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* head = new QVBoxLayout;
    title_ = new QLabel;
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    title_->setFont(bold);
    size_ = new QLabel;
    size_->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    head->addWidget(title_);
    head->addWidget(size_);
    column->addLayout(head);

    auto* content = new QHBoxLayout;
    content->setSpacing(14);
    content->setAlignment(Qt::AlignTop);
    picture_ = new ImportPicture(editor_);
    content->addWidget(picture_, 0, Qt::AlignTop);
    listBox_ = new QWidget;
    auto* listColumn = new QVBoxLayout(listBox_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    auto* listTitle = new QLabel(QStringLiteral("Livelli che diventano schermi"));
    QFont sub = listTitle->font();
    sub.setBold(true);
    listTitle->setFont(sub);
    listColumn->addWidget(listTitle);
    auto* scroll = new QScrollArea;
    scroll->setMinimumWidth(240);
    scroll->setMaximumHeight(260);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(4);
    scroll->setWidget(list_);
    listColumn->addWidget(scroll);
    auto* allNone = new QHBoxLayout;
    all_ = new QPushButton(QStringLiteral("Tutti"));
    none_ = new QPushButton(QStringLiteral("Nessuno"));
    connect(all_, &QPushButton::clicked, this, [this] { editor_.chooseAllImport(); });
    connect(none_, &QPushButton::clicked, this, [this] { editor_.chooseNoImport(); });
    allNone->addWidget(all_);
    allNone->addWidget(none_);
    allNone->addStretch(1);
    listColumn->addLayout(allNone);
    content->addWidget(listBox_, 1, Qt::AlignTop);
    empty_ = new QLabel;
    empty_->setWordWrap(true);
    empty_->setFixedWidth(240);
    empty_->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
    content->addWidget(empty_, 0, Qt::AlignTop);
    column->addLayout(content);

    resize_ = new QCheckBox;
    resize_->setObjectName(QStringLiteral("importResize"));
    connect(resize_, &QCheckBox::toggled, this, [this](bool on) { editor_.setImportResize(on); });
    column->addWidget(resize_);
    notesLayout_ = new QVBoxLayout;
    column->addLayout(notesLayout_);

    buttonRow_ = new QWidget;
    new QHBoxLayout(buttonRow_);
    buttonRow_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buttonRow_);

    // Connected after the widgets exist, since sync writes to nearly all of them; the direct call
    // then fills the sheet for an import that is already pending.
    connect(&editor_, &ScreenLayoutEditor::importChanged, this, &ImportSheet::sync);
    sync();
}

// Reads the labels below the picture. When the import has no screens, its first note is shown
// beside the picture instead and is missing here.
QStringList ImportSheet::notes() const {
    QStringList out;
    for (auto* l : notes_) out << l->text();
    return out;
}

// Reached by Esc or by closing the window, so dismissing the sheet also drops the pending import.
void ImportSheet::reject() {
    editor_.cancelImport();
    QDialog::reject();
}

void ImportSheet::sync() {
    const auto& p = editor_.pendingImport();
    if (!p) {
        // Calls the base class directly, because the override would cancel an import that is
        // already gone. The dialog's result is therefore Rejected even after a confirmed import
        // and says nothing about the outcome.
        if (isVisible()) QDialog::reject();
        return;
    }
    // Must come before the refresh below, which works on the check boxes and buttons that rebuild
    // creates.
    if (p->id != previewID_) rebuild(*p);
    for (auto& [id, box] : checks_) {
        // Without the blocker, setting the box would fire toggled and send the editor's own state
        // back to it as if the user had clicked.
        const QSignalBlocker quiet(box);
        box->setChecked(p->chosen.count(id) > 0);
    }
    {
        const QSignalBlocker quiet(resize_);
        resize_->setChecked(p->resizeCanvas);
    }
    const bool layoutHasScreens = !editor_.layout().screens.empty();
    const auto wanted = layoutImport::buttons(*p, layoutHasScreens);
    // Buttons are matched by position and only text and enabled state change; the role stays the
    // one captured in rebuild, so the order must not change while the preview id is the same.
    for (size_t i = 0; i < wanted.size() && i < buttons_.size(); ++i) {
        buttons_[i]->setText(wanted[i].label);
        buttons_[i]->setEnabled(wanted[i].enabled);
    }
    picture_->update();
}

// Replaces whatever depends on the preview itself; checked states are left to sync, which
// continues right after this call.
void ImportSheet::rebuild(const ImportPreview& p) {
    previewID_ = p.id;
    title_->setText(p.fileName());
    size_->setText(layoutImport::sizeText(p));
    // sizeHint reads the editor's pending import rather than p, so p has to be that same import.
    picture_->setFixedSize(picture_->sizeHint());
    clearLayout(listLayout_);
    checks_.clear();
    for (const auto& s : p.screens) {
        auto* box = new QCheckBox;
        QString label = s.name;
        if (s.shape && s.shape->size() > 2) label += QStringLiteral("  ") + QString::number(s.shape->size()) + QStringLiteral(" punti");
        box->setText(label);
        box->setToolTip(s.name);
        box->setStyleSheet(QStringLiteral("QCheckBox::indicator:checked { background: %1; }").arg(s.color().name()));
        // The id is copied for the lambda, which outlives the loop's reference to the screen.
        const QUuid id = s.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) { editor_.setImportChosen(id, on); });
        listLayout_->addWidget(box);
        checks_.emplace_back(id, box);
    }
    listLayout_->addStretch(1);
    listBox_->setVisible(!p.screens.empty());
    empty_->setVisible(p.screens.empty());
    // With no screens the list gives way to this text, so layoutImport::notes must return at least
    // one note in that case.
    empty_->setText(p.screens.empty() ? layoutImport::notes(p).front() : QString());
    resize_->setText(layoutImport::resizeLabel(p));
    clearLayout(notesLayout_);
    notes_.clear();
    for (const QString& n : layoutImport::notes(p)) {
        if (p.screens.empty() && n == layoutImport::notes(p).front()) continue;  // beside the picture
        auto* l = new QLabel(n);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #9a9a9a;"));
        notesLayout_->addWidget(l);
        notes_.push_back(l);
    }

    // The cast holds because the constructor gave buttonRow_ a QHBoxLayout.
    auto* row = static_cast<QHBoxLayout*>(buttonRow_->layout());
    clearLayout(row);
    buttons_.clear();
    const auto wanted = layoutImport::buttons(p, !editor_.layout().screens.empty());
    for (size_t i = 0; i < wanted.size(); ++i) {
        auto* b = new QPushButton(wanted[i].label);
        // Keeps these buttons from becoming the default just by getting the focus; the prominent
        // one is marked as default instead.
        b->setAutoDefault(false);
        b->setDefault(wanted[i].prominent);
        b->setObjectName(QStringLiteral("importButton%1").arg(i));
        const auto role = wanted[i].role;
        connect(b, &QPushButton::clicked, this, [this, role] {
            switch (role) {
            // Handlers only tell the editor; the sheet closes through sync once the pending import
            // is gone. Only the replace role passes true to confirmImport.
            case ImportButton::Role::cancel: editor_.cancelImport(); break;
            case ImportButton::Role::add:
            case ImportButton::Role::reference: editor_.confirmImport(false); break;
            case ImportButton::Role::replace: editor_.confirmImport(true); break;
            }
        });
        row->addWidget(b);
        // The stretch after the first button holds it at the left edge and pushes the others to
        // the right.
        if (i == 0) row->addStretch(1);
        buttons_.push_back(b);
    }
    // The width is fixed at 760, so only the height adapts to the new content.
    adjustSize();
}

}  // namespace zevor
