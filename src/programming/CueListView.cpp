/*
 * Builds the cue table with its toolbar and placeholder, and turns row changes, button clicks and
 * the delete keys into calls on the controller. Selection runs both ways: a new current row is
 * passed to the controller, and the controller's signal comes back through syncSelection, with
 * syncing_ keeping the two from chasing each other. Nothing is edited in the widgets themselves; a
 * model reset brings the new rows, after which selection and placeholder are set again. The work
 * mode decides whether the toolbar is shown and whether rows can be dragged.
 */
#include "programming/CueListView.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "programming/CueListModel.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace zevor {

namespace {

// A plain QWidget paints no background of its own, so the one-pixel line shows only because
// autoFillBackground fills it with the Window colour set here.
QWidget* divider(QWidget* parent) {
    auto* d = new QWidget(parent);
    d->setFixedHeight(1);
    d->setAutoFillBackground(true);
    QPalette p = d->palette();
    p.setColor(QPalette::Window, Theme::border);
    d->setPalette(p);
    return d;
}

// The file column keeps its own colour in the selected row (the standby cue's
// row is always selected): a missing file stays red there too.
class OwnColourDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // A selected cell's text is drawn in HighlightedText, not in the colour from ForegroundRole,
    // so that colour is copied over. A cell that gives no colour keeps the table's white.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant colour = index.data(Qt::ForegroundRole);
        if (colour.canConvert<QColor>()) option->palette.setColor(QPalette::HighlightedText, colour.value<QColor>());
    }
};

}  // namespace

// The order matters in places: the table has a selection model to connect to only after setModel,
// and syncMode needs the divider and toolbar, syncEmpty the placeholder. The three syncs at the
// end set the first state, since the signals report only later changes.
CueListView::CueListView(ShowController& controller, GridPlayback* playback, QWidget* parent)
    : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("cueList"));
    model_ = new CueListModel(controller, playback, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("cueTable"));
    table_->setModel(model_);
    // A view does not take ownership of its delegate, so the table is made its parent to have it
    // freed.
    table_->setItemDelegateForColumn(CueListModel::file, new OwnColourDelegate(table_));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideMiddle);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(26);
    table_->setIconSize(QSize(14, 14));
    table_->setDragEnabled(true);
    table_->setAcceptDrops(true);
    table_->setDropIndicatorShown(true);
    table_->setDragDropMode(QAbstractItemView::DragDrop);
    table_->setDefaultDropAction(Qt::MoveAction);
    // With overwriting off, a drop goes between rows instead of onto an existing cell.
    table_->setDragDropOverwriteMode(false);
    auto* h = table_->horizontalHeader();
    // In the order of the model's Column enum, so a new column needs its width at the same place.
    // The name column's 0 is never used, because that column takes the space left over.
    const int widths[] = {16, 40, 20, 0, 170, 64, 90, 36};
    for (int i = 0; i < CueListModel::columnCount_; ++i) {
        if (i == CueListModel::name) {
            h->setSectionResizeMode(i, QHeaderView::Stretch);
        } else {
            h->setSectionResizeMode(i, QHeaderView::Fixed);
            // Eight pixels are added to each listed width: the number column, listed as 40,
            // becomes 48 wide.
            h->resizeSection(i, widths[i] + 8);
        }
    }
    h->setHighlightSections(false);
    h->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; border: none; "
                                    "padding: 5px 4px; font-weight: 600; }")
                         .arg(Theme::panel.name(), QColor::fromRgbF(0.62f, 0.62f, 0.62f).name()));
    QPalette p = table_->palette();
    p.setColor(QPalette::Base, Theme::background);
    p.setColor(QPalette::AlternateBase, Theme::panel);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Highlight, Theme::control);
    p.setColor(QPalette::HighlightedText, Qt::white);
    table_->setPalette(p);
    // Key presses and resizes of the table go to the table, not to this widget, so eventFilter has
    // to pick them up there.
    table_->installEventFilter(this);

    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("cueListToolbar"));
    toolbar_->setAutoFillBackground(true);
    QPalette tp = toolbar_->palette();
    tp.setColor(QPalette::Window, Theme::panel);
    toolbar_->setPalette(tp);
    auto* tb = new QHBoxLayout(toolbar_);
    tb->setContentsMargins(12, 6, 12, 6);
    tb->setSpacing(8);
    const struct {
        const char* symbol;
        QString tip;
        std::function<void()> run;
    } entries[] = {
        {"chevron.up", QStringLiteral("Sposta su"), [this] { c_.moveSelected(-1); }},
        {"chevron.down", QStringLiteral("Sposta giù"), [this] { c_.moveSelected(1); }},
        {"plus.square.on.square", QStringLiteral("Duplica"), [this] { c_.duplicateSelected(); }},
        {"trash", QStringLiteral("Elimina"), [this] { c_.deleteSelected(); }},
    };
    // The place in entries is also the index that button(i) takes, so reordering the entries
    // changes what callers of button get.
    for (int i = 0; i < 4; ++i) {
        auto* b = new SymbolButton(QString::fromLatin1(entries[i].symbol), QString(), toolbar_);
        b->setToolTip(entries[i].tip);
        connect(b, &QAbstractButton::clicked, this, entries[i].run);
        tb->addWidget(b);
        buttons_[i] = b;
    }
    tb->addStretch(1);

    divider_ = divider(this);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(table_, 1);
    v->addWidget(divider_);
    v->addWidget(toolbar_);

    // A child of the viewport, so it covers the row area and leaves the header free. No layout
    // manages it there; syncEmpty sizes it.
    empty_ = new EmptyState(QStringLiteral("film.stack"), QStringLiteral("Nessun cue"),
                            QStringLiteral("Trascina qui video e immagini, oppure usa AGGIUNGI nel menu a sinistra "
                                           "(modalità Programma)."),
                            table_->viewport());
    // Mouse events pass through the placeholder to the table's viewport beneath it.
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // Changes made by syncSelection itself are not sent back. An invalid index means
                // the table lost its current row, as on a model reset, and must not alter the
                // controller's selection.
                if (syncing_ || !now.isValid()) return;
                const QUuid id = model_->cueID(now.row());
                // selection() may be empty, which compares unequal to any id, so a first selection
                // is passed on too.
                if (c_.selection() != id) c_.setSelection(id);
            });
    connect(&c_, &ShowController::selectionChanged, this, &CueListView::syncSelection);
    // A reset drops the table's current row. It is found again by cue id, not by its old row
    // number, which may now belong to another cue.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        syncSelection();
        syncEmpty();
    });
    connect(&c_, &ShowController::workModeChanged, this, &CueListView::syncMode);
    syncMode();
    syncSelection();
    syncEmpty();
}

// Reads the cells through the model's data(), so the lines hold the texts the table displays. The
// continue column shows a symbol and is put into words separately.
QStringList CueListView::describe() const {
    QStringList out;
    for (int row = 0; row < model_->rowCount(); ++row) {
        QStringList cells;
        for (int col : {CueListModel::number, CueListModel::name, CueListModel::file, CueListModel::duration,
                        CueListModel::transition})
            cells << model_->data(model_->index(row, col), Qt::DisplayRole).toString();
        // The same row number indexes the model and the controller's cues, so both must be in the
        // same order and of the same length here.
        const auto texts = cueRowTexts(c_.cues()[size_t(row)]);
        // Any symbol other than the auto-continue one reads as auto-follow; an empty one gives a
        // dash.
        cells << (texts.continueSymbol == QLatin1String("arrow.down.right.circle") ? QStringLiteral("auto-continue")
                  : texts.continueSymbol.isEmpty()                                  ? QStringLiteral("-")
                                                                                    : QStringLiteral("auto-follow"));
        QString line = cells.join(QStringLiteral(" | "));
        switch (model_->mark(row)) {
        case CueListModel::Mark::running: line += QStringLiteral(" [in onda]"); break;
        case CueListModel::Mark::standby: line += QStringLiteral(" [standby]"); break;
        case CueListModel::Mark::none: break;
        }
        out << line;
    }
    return out;
}

// Brings the table to the controller's selection. syncing_ stays true throughout because the
// selection model emits currentRowChanged from inside these calls.
void CueListView::syncSelection() {
    syncing_ = true;
    // No selection and a selected cue the model doesn't have both end as no row, which clears the
    // table.
    const auto row = c_.selection() ? model_->rowOf(*c_.selection()) : std::nullopt;
    if (row) {
        const QModelIndex at = model_->index(*row, CueListModel::name);
        // Calling the selection model directly bypasses the view's SelectRows behaviour, so the
        // Rows flag is needed to select the full row and not just the name cell.
        table_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        table_->scrollTo(at);
    } else {
        table_->selectionModel()->clear();
    }
    syncing_ = false;
}

// Only dragging from the table is switched here; for drops Qt asks the model's canDropMimeData.
void CueListView::syncMode() {
    const bool live = c_.workMode() == WorkMode::live;
    divider_->setVisible(!live);
    toolbar_->setVisible(!live);
    table_->setDragEnabled(!live);
}

void CueListView::syncEmpty() {
    empty_->setVisible(model_->rowCount() == 0);
    empty_->setGeometry(table_->viewport()->rect());
}

void CueListView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    syncEmpty();
}

bool CueListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Delete || k->key() == Qt::Key_Backspace) {
            // In live mode the key does nothing, but it is still consumed and doesn't reach the
            // table.
            if (c_.workMode() != WorkMode::live) c_.deleteSelected();
            return true;
        }
    }
    // The resize is only observed: the event goes on to the table, which still has to lay itself
    // out.
    if (watched == table_ && event->type() == QEvent::Resize) syncEmpty();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zevor
