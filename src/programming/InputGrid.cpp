#include "programming/InputGrid.h"

#include "app/PanelButton.h"
#include "app/Theme.h"
#include "control/ShowController.h"
#include "programming/GridPlayback.h"
#include "programming/InputTile.h"
#include "programming/Texts.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/SymbolButton.h"
#include "playback/sketch/CueSketch.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zevor {

namespace {

constexpr int kHeaderWidth = 118;
constexpr int kCellHeight = 150;

QColor secondary() { return QColor(150, 150, 150); }

QFont captionFont(const QWidget* w, double scale = 0.8, bool bold = false) {
    QFont f = w->font();
    f.setPointSizeF(std::max(6.0, f.pointSizeF() * scale));
    f.setBold(bold);
    return f;
}

// A grid-play cell: holds a tile or an add cell; outlined while a drag is over it.
class GridCell final : public QWidget {
public:
    GridCell(int column, QWidget* parent) : QWidget(parent), column_(column) {
        setProperty("gridColumn", column);
        setObjectName(QStringLiteral("cell-") + QString::number(column));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(0);
    }
    int column() const { return column_; }
    bool targeted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!targeted) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::preview, 2));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }

private:
    int column_;
};

}  // namespace

// ---- add cell ------------------------------------------------------------------------------------

AddCell::AddCell(GridActions& actions, CueLayer layer, std::optional<int> column, QWidget* parent)
    : QWidget(parent), a_(actions), layer_(layer), column_(column) {
    setObjectName(QStringLiteral("addCell"));
    setFixedSize(InputTile::kWidth, kCellHeight);
    setEnabled(a_.controller().workMode() != WorkMode::live);
    setCursor(Qt::PointingHandCursor);
}

void AddCell::populateMenu(QMenu& menu) {
    for (auto entry : GridActions::addEntries(layer_)) {
        GridActions* a = &a_;
        const CueLayer l = layer_;
        const auto col = column_;
        menu.addAction(GridActions::label(entry), &menu, [a, entry, l, col] { a->runAdd(entry, l, col); });
    }
}

void AddCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(Theme::border, 1);
    pen.setDashPattern({5, 4});
    p.setPen(pen);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QPixmap plus = Icons::pixmap(QStringLiteral("plus"), secondary(), 16);
    const QString text = isEnabled() ? gridTexts::dragHere : QString();
    p.setFont(captionFont(this));
    const int textH = p.fontMetrics().height();
    const int top = (height() - 16 - 4 - textH) / 2;
    p.drawPixmap((width() - 16) / 2, top, plus);
    p.setPen(secondary());
    p.drawText(QRect(0, top + 20, width(), textH), Qt::AlignCenter, text);
}

void AddCell::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    QMenu menu(this);
    populateMenu(menu);
    menu.exec(mapToGlobal(QPoint(0, height() / 2)));
}

// ---- row -----------------------------------------------------------------------------------------

LayerRow::LayerRow(GridActions& actions, CueLayer layer, QWidget* parent) : QFrame(parent), a_(actions), layer_(layer) {
    setObjectName(QStringLiteral("row-") + label(layer));
    setAcceptDrops(true);
}

DropTarget LayerRow::targetAt(const QPoint& pos) const {
    DropTarget t;
    t.layer = layer_;
    t.kind = DropTarget::Kind::row;
    for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget()) {
        if (auto* tile = qobject_cast<InputTile*>(w); tile && !a_.controller().gridPlay()) {
            t.kind = DropTarget::Kind::tile;
            t.tileCue = tile->cue().id;
            return t;
        }
        if (w->property("gridColumn").isValid()) {
            t.kind = DropTarget::Kind::cell;
            t.column = w->property("gridColumn").toInt();
            return t;
        }
    }
    return t;
}

void LayerRow::setHighlight(const std::optional<DropTarget>& t) {
    const bool rowOn = t && t->kind == DropTarget::Kind::row;
    QWidget* cell = nullptr;
    if (t && t->kind == DropTarget::Kind::cell)
        for (auto* c : cells_)
            if (c->property("gridColumn").toInt() == t->column) cell = c;
    if (cell != targetedCell_) {
        if (targetedCell_) {
            static_cast<GridCell*>(targetedCell_)->targeted = false;
            targetedCell_->update();
        }
        targetedCell_ = cell;
        if (cell) {
            static_cast<GridCell*>(cell)->targeted = true;
            cell->update();
        }
    }
    if (rowOn != targeted_) {
        targeted_ = rowOn;
        update();
    }
}

void LayerRow::dragEnterEvent(QDragEnterEvent* e) { dragMoveEvent(e); }

void LayerRow::dragMoveEvent(QDragMoveEvent* e) {
    const DropTarget t = targetAt(e->position().toPoint());
    if (a_.wouldAct(t, GridDrop::read(e->mimeData()))) {
        setHighlight(t);
        e->acceptProposedAction();
    } else {
        setHighlight(std::nullopt);
        e->ignore();
    }
}

void LayerRow::dragLeaveEvent(QDragLeaveEvent*) { setHighlight(std::nullopt); }

void LayerRow::dropEvent(QDropEvent* e) {
    setHighlight(std::nullopt);
    const DropTarget t = targetAt(e->position().toPoint());
    const auto dropped = GridDrop::read(e->mimeData());
    if (!a_.wouldAct(t, dropped)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The rebuild this causes waits for the event loop, so the row outlives the call.
    a_.drop(t, dropped);
}

void LayerRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = targeted_ ? Theme::preview : Theme::panel;
    fill.setAlphaF(targeted_ ? 0.12f : 0.35f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// ---- grid ----------------------------------------------------------------------------------------

InputGrid::InputGrid(ShowController& controller, GridPlayback* playback, ThumbnailProvider* thumbnails,
                     Scheduler* scheduler, QWidget* parent)
    : QScrollArea(parent), c_(controller), playback_(playback), thumbnails_(thumbnails),
      scheduler_(scheduler ? scheduler : &mainScheduler()), actions_(controller, playback) {
    setObjectName(QStringLiteral("inputGrid"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::background);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(pal);
    for (auto sig : {&ShowController::cuesChanged, &ShowController::selectionChanged, &ShowController::workModeChanged,
                     &ShowController::gridPlayChanged, &ShowController::gridEmptyStopsChanged})
        connect(&c_, sig, this, &InputGrid::scheduleRebuild);
    auto rebuildAll = [this] {
        freshTiles_ = true;
        scheduleRebuild();
    };
    if (thumbnails_) connect(thumbnails_, &ThumbnailProvider::thumbnailsChanged, this, rebuildAll);
    if (playback_) {
        connect(playback_, &GridPlayback::clipsChanged, this, &InputGrid::scheduleRebuild);
        connect(playback_, &GridPlayback::layoutChanged, this, rebuildAll);
        connect(playback_, &GridPlayback::layerOpacityChanged, this, [this] {
            for (auto* s : findChildren<DoubleSlider*>(QStringLiteral("lineOpacity"))) {
                const auto layer = CueLayer(s->property("layer").toInt());
                s->setDoubleValue(actions_.lineOpacity(layer));
                s->setToolTip(GridActions::opacityTip(actions_.lineOpacity(layer)));
            }
        });
    }
    rebuild();
}

InputGrid::~InputGrid() {
    if (stripTimer_) scheduler_->cancel(*stripTimer_);
}

void InputGrid::scheduleRebuild() {
    if (pending_) return;
    pending_ = true;
    QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
}

void InputGrid::flush() {
    if (pending_) rebuild();
}

QWidget* InputGrid::buildHeader(CueLayer layer, QWidget* parent) {
    auto* h = new QFrame(parent);
    h->setObjectName(QStringLiteral("header"));
    h->setFixedWidth(kHeaderWidth);
    h->setMinimumHeight(kCellHeight);
    h->setToolTip(lineDescription(layer));
    h->setAutoFillBackground(true);
    QPalette pal = h->palette();
    pal.setColor(QPalette::Window, Theme::panelRaised);
    h->setPalette(pal);
    auto* v = new QVBoxLayout(h);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(5);
    const QStringList playing = actions_.playingOn(layer);
    const bool any = !playing.isEmpty();
    const QColor tone = any ? Theme::program : secondary();

    auto* top = new QHBoxLayout;
    top->setSpacing(4);
    auto* sym = new QLabel(h);
    sym->setPixmap(Icons::pixmap(symbol(layer), tone, 14));
    top->addWidget(sym);
    auto* number = new QLabel(QString::number(int(layer)), h);
    number->setObjectName(QStringLiteral("lineNumber"));
    QFont nf = captionFont(h, 0.9, true);
    nf.setFamily(QStringLiteral("monospace"));
    number->setFont(nf);
    number->setStyleSheet(QStringLiteral("color: ") + tone.name());
    top->addWidget(number);
    top->addStretch(1);
    v->addLayout(top);

    auto* name = new QLabel(label(layer).toUpper(), h);
    name->setObjectName(QStringLiteral("lineLabel"));
    name->setStyleSheet(QStringLiteral("color: white"));
    QFont lf = captionFont(h, 0.9, true);
    // One line, shrinking down to 80 % to fit the header.
    const int room = kHeaderWidth - 12;
    for (double scale = 1.0; scale >= 0.8; scale -= 0.05) {
        QFont tryFont = captionFont(h, 0.9 * scale, true);
        lf = tryFont;
        if (QFontMetrics(tryFont).horizontalAdvance(name->text()) <= room) break;
    }
    name->setFont(lf);
    v->addWidget(name);

    auto* names = new QLabel(any ? playing.join(QStringLiteral(", ")) : gridTexts::nothingOnAir, h);
    names->setObjectName(QStringLiteral("playing"));
    names->setWordWrap(true);
    names->setMaximumHeight(names->fontMetrics().height() * 2 + 2);
    names->setFont(captionFont(h, 0.75));
    names->setStyleSheet(QStringLiteral("color: ") + tone.name());
    v->addWidget(names);

    auto* slider = new DoubleSlider(0, 1, h);
    slider->setObjectName(QStringLiteral("lineOpacity"));
    slider->setProperty("layer", int(layer));
    slider->setDoubleValue(actions_.lineOpacity(layer));
    slider->setToolTip(GridActions::opacityTip(actions_.lineOpacity(layer)));
    connect(slider, &DoubleSlider::doubleValueMoved, this, [this, layer, slider](double v) {
        actions_.setLineOpacity(layer, v);
        slider->setToolTip(GridActions::opacityTip(v));
    });
    v->addWidget(slider);

    auto* stop = new SymbolButton(QStringLiteral("stop.fill"), gridTexts::stopLine, h, 10);
    stop->setObjectName(QStringLiteral("stopLine"));
    stop->setActiveColor(Theme::program);
    stop->setMinimumButtonHeight(20);
    stop->setPadding(6);
    stop->setEnabled(any);
    stop->setToolTip(gridTexts::stopLineTip);
    connect(stop, &QAbstractButton::clicked, this, [this, layer] { c_.stopLayer(layer); });
    v->addWidget(stop);
    v->addStretch(1);
    return h;
}

QWidget* InputGrid::buildColumnHeader(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("columnHeader"));
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(8);
    auto* toggle = new QCheckBox(gridTexts::emptyStops, bar);
    toggle->setObjectName(QStringLiteral("emptyStops"));
    toggle->setFont(captionFont(bar, 0.75));
    toggle->setPalette(Theme::checkBoxPalette(toggle->palette()));
    toggle->setChecked(c_.gridEmptyStops());
    toggle->setToolTip(gridTexts::emptyStopsTip);
    toggle->setFixedWidth(kHeaderWidth);
    connect(toggle, &QCheckBox::toggled, this, [this](bool on) { c_.setGridEmptyStops(on); });
    h->addWidget(toggle);
    const int count = c_.gridColumnCount();
    for (int col = 0; col < count; ++col) {
        auto* b = new SymbolButton(QStringLiteral("play.fill"), gridTexts::column + QString::number(col + 1), bar, 10);
        b->setObjectName(QStringLiteral("column-") + QString::number(col));
        b->setActiveColor(Theme::program);
        b->setMinimumButtonHeight(24);
        b->setPadding(6);
        b->setFixedWidth(InputTile::kWidth);
        const auto state = actions_.columnState(col);
        b->setEnabled(state != GridActions::ColumnState::disabled);
        b->setActive(state == GridActions::ColumnState::active);
        b->setToolTip(gridTexts::columnTip);
        connect(b, &QAbstractButton::clicked, this, [this, col] { c_.playColumn(col); });
        h->addWidget(b);
    }
    h->addStretch(1);
    return bar;
}

QString InputGrid::shapeKey() const {
    // What the structure of rows and cells depends on; the tiles inside may differ.
    QString key = QString::number(c_.gridPlay()) + QString::number(int(c_.workMode())) +
                  QString::number(c_.gridColumnCount());
    for (CueLayer layer : gridLines()) {
        key += QLatin1Char('|');
        if (c_.gridPlay()) {
            for (int col = 0; col < c_.gridColumnCount(); ++col)
                key += (c_.cue(layer, col) ? c_.cue(layer, col)->id.toString(QUuid::Id128) : QStringLiteral("-")) + QLatin1Char(',');
        } else {
            for (const auto& q : c_.cues(layer)) key += q.id.toString(QUuid::Id128) + QLatin1Char(',');
        }
    }
    return key;
}

bool InputGrid::updateInPlace() {
    if (!content_ || freshTiles_ || shape_ != shapeKey()) return false;
    const bool live = c_.workMode() == WorkMode::live;
    std::map<QUuid, const Cue*> byId;
    for (const auto& q : c_.cues()) byId[q.id] = &q;
    for (auto& slot : tiles_) {
        const auto it = byId.find(slot->cue().id);
        if (it == byId.end()) return false;
        const Cue& q = *it->second;
        if (slot->showsSame(q, InputTile::stateOf(actions_, q), live)) {
            if (slot->state() == InputTile::State::onAir) slot->refreshStrip();
            continue;
        }
        QWidget* parent = slot->parentWidget();
        auto* fresh = new InputTile(actions_, q, thumbnails_, parent);
        delete parent->layout()->replaceWidget(slot, fresh);
        slot->hide();
        slot->deleteLater();
        fresh->show();
        slot = fresh;
    }
    for (auto* row : rows_) {
        auto* old = row->findChild<QWidget*>(QStringLiteral("header"), Qt::FindDirectChildrenOnly);
        auto* fresh = buildHeader(row->layer(), row);
        delete row->layout()->replaceWidget(old, fresh);
        old->hide();
        old->deleteLater();
        fresh->show();
    }
    if (columnHeader_) {
        auto* fresh = buildColumnHeader(content_);
        delete content_->layout()->replaceWidget(columnHeader_, fresh);
        columnHeader_->hide();
        columnHeader_->deleteLater();
        columnHeader_ = fresh;
        fresh->show();
    }
    return true;
}

void InputGrid::rebuild() {
    pending_ = false;
    ++rebuilds_;
    if (updateInPlace()) {
        syncStripTimer();
        return;
    }
    previous_.clear();
    if (!freshTiles_)
        for (auto* t : tiles_) previous_[t->cue().id] = t;
    freshTiles_ = false;
    rows_.clear();
    tiles_.clear();
    columnHeader_ = nullptr;
    auto* content = new QWidget(viewport());
    content->setObjectName(QStringLiteral("gridContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);
    const bool gridPlay = c_.gridPlay();
    if (gridPlay) {
        columnHeader_ = buildColumnHeader(content);
        v->addWidget(columnHeader_, 0, Qt::AlignLeft);
    }
    const int count = c_.gridColumnCount();
    for (CueLayer layer : gridLines()) {
        auto* row = new LayerRow(actions_, layer, content);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        h->setSpacing(8);
        h->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(buildHeader(layer, row), 0, Qt::AlignTop);
        if (gridPlay) {
            for (int col = 0; col < count; ++col) {
                auto* cell = new GridCell(col, row);
                if (auto q = c_.cue(layer, col)) {
                    auto* tile = tileFor(*q, cell);
                    cell->layout()->addWidget(tile);
                    tiles_.push_back(tile);
                } else {
                    cell->layout()->addWidget(new AddCell(actions_, layer, col, cell));
                }
                row->cells_.push_back(cell);
                h->addWidget(cell, 0, Qt::AlignTop);
            }
        } else {
            for (const auto& q : c_.cues(layer)) {
                auto* tile = tileFor(q, row);
                tiles_.push_back(tile);
                h->addWidget(tile, 0, Qt::AlignTop);
            }
            h->addWidget(new AddCell(actions_, layer, std::nullopt, row), 0, Qt::AlignTop);
        }
        rows_.push_back(row);
        v->addWidget(row, 0, Qt::AlignLeft);
    }
    v->addStretch(1);
    content->setAutoFillBackground(true);
    content->setPalette(palette());
    const QPoint scroll(horizontalScrollBar() ? horizontalScrollBar()->value() : 0,
                        verticalScrollBar() ? verticalScrollBar()->value() : 0);
    // What was not kept goes with the old content.
    previous_.clear();
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    takeWidget();
    setWidget(content);
    content_ = content;
    shape_ = shapeKey();
    horizontalScrollBar()->setValue(scroll.x());
    verticalScrollBar()->setValue(scroll.y());
    syncStripTimer();
}

InputTile* InputGrid::tileFor(const Cue& cue, QWidget* parent) {
    const bool live = c_.workMode() == WorkMode::live;
    if (auto it = previous_.find(cue.id); it != previous_.end()) {
        InputTile* old = it->second;
        previous_.erase(it);
        if (old->showsSame(cue, InputTile::stateOf(actions_, cue), live)) {
            old->setParent(parent);
            old->show();
            if (old->state() == InputTile::State::onAir) old->refreshStrip();
            return old;
        }
    }
    return new InputTile(actions_, cue, thumbnails_, parent);
}

void InputGrid::syncStripTimer() {
    bool anyOnAir = false;
    for (auto* t : tiles_)
        if (t->state() == InputTile::State::onAir) anyOnAir = true;
    if (anyOnAir && !stripTimer_) {
        stripTimer_ = scheduler_->every(0.2, [this] { refreshStrips(); });
    } else if (!anyOnAir && stripTimer_) {
        scheduler_->cancel(*stripTimer_);
        stripTimer_.reset();
    }
}

void InputGrid::refreshStrips() {
    if (!playback_) return;
    const auto clips = playback_->clips();
    for (auto* t : tiles_)
        if (t->state() == InputTile::State::onAir) t->refreshStrip(clips);
}

std::vector<InputTile*> InputGrid::tiles() const { return tiles_; }

InputTile* InputGrid::tile(const QUuid& cueID) const {
    for (auto* t : tiles_)
        if (t->cue().id == cueID) return t;
    return nullptr;
}

LayerRow* InputGrid::row(CueLayer layer) const {
    for (auto* r : rows_)
        if (r->layer() == layer) return r;
    return nullptr;
}

QStringList InputGrid::describe() const {
    QStringList out;
    for (auto* t : tiles_) {
        const auto s = t->state();
        QString line = t->cue().number + QLatin1Char(' ') + label(t->cue().layer);
        if (c_.gridPlay() && t->cue().gridColumn) line += QStringLiteral(" colonna ") + QString::number(*t->cue().gridColumn + 1);
        line += QLatin1Char(' ') + QString(s == InputTile::State::onAir ? QStringLiteral("in onda")
                                           : s == InputTile::State::standby ? QStringLiteral("standby")
                                                                             : QStringLiteral("fermo"));
        out << line;
    }
    return out;
}

}  // namespace zevor
