/*
 * Shows the cues as rows of tiles, one row per line of gridLines(), with headers, add cells and,
 * in grid play, a row of column buttons. Signals from the controller and the playback only mark a
 * rebuild as pending; the next frame runs it through flush(). rebuild() takes a Shape of the cue
 * list, tries updateInPlace(), and otherwise makes new content and takes over tiles that still
 * show the same. SlotStrip holds widgets only for the slots near the viewport, so showVisible()
 * must run after each build, scroll and resize. Drags end in LayerRow, which asks GridActions what
 * they would do.
 */
#include "programming/InputGrid.h"

#include "shell/PanelButton.h"
#include "shell/Theme.h"
#include "control/ShowController.h"
#include "programming/GridPlayback.h"
#include "programming/InputTile.h"
#include "programming/Texts.h"
#include "programming/toolkit/Fields.h"
#include "programming/toolkit/Icons.h"
#include "programming/toolkit/SymbolButton.h"
#include "render/FrameClock.h"
#include "outputs/sketch/CueSketch.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zevor {

namespace {

constexpr int kHeaderWidth = 118;
// The add cell's fixed height and the least height of a line header. Grid play adds 4 to it for a
// row's strip, for the cell's margins of 2 above and below.
constexpr int kCellHeight = 150;

QColor secondary() { return QColor(150, 150, 150); }

// Never below 6 points: 10 at 0.8 gives 8, but 7 at 0.75 would be 5.25 and becomes 6. A font set
// in pixels reports -1 and so also ends at 6.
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
        // LayerRow finds the cell and its column under the pointer by this property, so the name
        // must match the one read in targetAt() and setHighlight().
        setProperty("gridColumn", column);
        setObjectName(QStringLiteral("cell-") + QString::number(column));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(2, 2, 2, 2);
        v->setSpacing(0);
    }
    int column() const { return column_; }
    // Set by LayerRow::setHighlight(), which also asks for the repaint.
    bool targeted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!targeted) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::preview, 2));
        // Drawn 1 pixel inside the edge with a pen of 2, the outline fills just the layout's
        // margin of 2. A tile in the cell would paint over anything further in.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }

private:
    int column_;
};

// Where a row's strip starts in the grid's content: the content's margin, the
// row's, the line header and the spacing after it (the column header's
// toggle is as wide as a line header).
constexpr int kStripX = 8 + 4 + kHeaderWidth + 8;
// The least width made around the scroll position, for a grid not laid out yet.
constexpr int kMinSpan = 1600;

}  // namespace

// The room of a row's equal slots (tiles, cells or column buttons) in its
// parent's layout: only the slots near the viewport have widgets, children of
// that parent placed by hand over the room; the others are made when they
// scroll in, and those far away go again, so what exists does not grow with
// the row. The room itself takes no pointer: the gaps between slots are the
// parent's.
class SlotStrip final : public QWidget {
public:
    using Maker = std::function<QWidget*(int at, QWidget* parent)>;
    SlotStrip(int count, int width, int spacing, int minHeight, Maker make, QWidget* parent)
        : QWidget(parent), count_(std::max(0, count)), width_(width), pitch_(width + spacing), height_(minHeight),
          make_(std::move(make)) {
        // A fixed size keeps the layout from stretching the room, so slot positions depend on the
        // pitch alone.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // There is no spacing after the last slot: 3 slots of width 100 with spacing 8 take 3 * 108 -
    // 8 = 316. The product is made in 64 bits and capped at the largest size Qt allows a widget.
    QSize sizeHint() const override {
        const int64_t w = count_ > 0 ? int64_t(count_) * pitch_ - (pitch_ - width_) : 0;
        return {int(std::min<int64_t>(w, QWIDGETSIZE_MAX)), height_};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    int count() const { return count_; }
    const std::map<int, QWidget*>& made() const { return made_; }
    // Null for a slot that has no widget at the moment, which is normal for one out of view.
    QWidget* at(int at) const {
        const auto it = made_.find(at);
        return it == made_.end() ? nullptr : it->second;
    }
    // Has widgets for the slots within [x0, x1) of the strip (and one more on
    // each side); those more than one such span away go.
    void showSpan(int64_t x0, int64_t x1) {
        // Without slots the upper bound below would be -1, and clamp() needs its bounds in order.
        if (count_ == 0) return;
        // With a pitch of 108 and a span from 1000 to 2600, first is 9 - 1 = 8 and last is 24 + 1
        // = 25. That makes keep 18, so widgets up to slot 43 stay and those beyond are dropped.
        // The slack stops small scrolls back and forth from making the same widgets again.
        const int first = int(std::clamp<int64_t>(x0 / pitch_ - 1, 0, count_ - 1));
        const int last = int(std::clamp<int64_t>(x1 / pitch_ + 1, 0, count_ - 1));
        const int keep = last - first + 1;
        std::vector<QWidget*> gone;
        for (auto it = made_.begin(); it != made_.end();) {
            // A widget with a drag running stays however far it is scrolled away, and is looked at
            // again on a later pass.
            if ((it->first < first - keep || it->first > last + keep) && !dragging(it->second)) {
                gone.push_back(it->second);
                it = made_.erase(it);
            } else {
                ++it;
            }
        }
        // Hiding may move the focus and so scroll: the list is settled first.
        for (QWidget* w : gone) {
            // Hidden at once, deleted only when control is back in the event loop, as this pass
            // may have been started by an event of the widget itself.
            w->hide();
            w->deleteLater();
        }
        bool grew = false;
        for (int i = first; i <= last; ++i) {
            if (made_.count(i)) continue;
            QWidget* w = make_(i, parentWidget());
            // makeSlot() gives null when the cue list has changed since the build. The slot then
            // stays unmade and is tried again on the next pass.
            if (!w) continue;
            const int h = w->sizeHint().height();
            place(i, w);
            w->show();
            made_[i] = w;
            // The height only grows: a slot taller than the room so far raises it, and the layout
            // is told once after the loop.
            if (h > height_) {
                height_ = h;
                grew = true;
            }
        }
        if (grew) updateGeometry();
    }
    // Looks at the widget itself, which is the tile in a list row, and at its direct children,
    // since in grid play the tile sits inside a cell.
    static bool dragging(QWidget* w) {
        if (w->property("dragging").toBool()) return true;
        for (auto* t : w->findChildren<InputTile*>(Qt::FindDirectChildrenOnly))
            if (t->property("dragging").toBool()) return true;
        return false;
    }
    // Puts `fresh` in the place of the widget at `at`, which goes.
    void replace(int at, QWidget* fresh) {
        // A reference into the map, so the assignment at the end stores the new widget. For a slot
        // not made yet the entry starts as null and there is nothing to remove.
        QWidget*& slot = made_[at];
        if (slot) {
            slot->hide();
            slot->deleteLater();
        }
        place(at, fresh);
        fresh->show();
        slot = fresh;
    }

protected:
    // The slots are siblings of the strip, not its children, so Qt does not move them along with
    // it.
    void moveEvent(QMoveEvent*) override {
        for (const auto& [at, w] : made_) place(at, w);
    }

private:
    void place(int at, QWidget* w) const {
        // In the parent's coordinates: with the strip at x 130 and a pitch of 108, slot 2 goes to
        // 130 + 216 = 346. The height is the widget's own wish, not the strip's.
        w->setGeometry(x() + at * pitch_, y(), width_, w->sizeHint().height());
    }

    int count_;
    int width_;
    int pitch_;
    int height_;
    Maker make_;
    std::map<int, QWidget*> made_;
};

// ---- add cell ------------------------------------------------------------------------------------

AddCell::AddCell(GridActions& actions, CueLayer layer, std::optional<int> column, QWidget* parent)
    : QWidget(parent), a_(actions), layer_(layer), column_(column) {
    setObjectName(QStringLiteral("addCell"));
    setFixedSize(InputTile::kWidth, kCellHeight);
    // Read once, at construction. A change of work mode schedules a rebuild, and the mode is part
    // of the Shape.
    setEnabled(a_.controller().workMode() != WorkMode::live);
    setCursor(Qt::PointingHandCursor);
}

void AddCell::populateMenu(QMenu& menu) {
    for (auto entry : GridActions::addEntries(layer_)) {
        // The action captures the GridActions and copies of the line and column, so it reads
        // nothing from the cell when it runs.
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
    // Centres the icon of 16, a gap of 4 and the text as one block. In a height of 150 with text
    // 14 high, the icon starts at (150 - 34) / 2 = 58 and the text at 78.
    const int top = (height() - 16 - 4 - textH) / 2;
    p.drawPixmap((width() - 16) / 2, top, plus);
    p.setPen(secondary());
    p.drawText(QRect(0, top + 20, width(), textH), Qt::AlignCenter, text);
}

void AddCell::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    // On the stack, since exec() returns only once the menu is closed and a chosen action has run.
    QMenu menu(this);
    populateMenu(menu);
    menu.exec(mapToGlobal(QPoint(0, height() / 2)));
}

// ---- row -----------------------------------------------------------------------------------------

LayerRow::LayerRow(GridActions& actions, CueLayer layer, QWidget* parent) : QFrame(parent), a_(actions), layer_(layer) {
    setObjectName(QStringLiteral("row-") + label(layer));
    // The row takes the drops for its slots; targetAt() then works out which of them is meant.
    setAcceptDrops(true);
}

// Walks from the deepest widget under the pointer up to the row. The header, the gaps and, outside
// grid play, the add cell lead to no tile or cell, so they count as the row.
DropTarget LayerRow::targetAt(const QPoint& pos) const {
    DropTarget t;
    t.layer = layer_;
    t.kind = DropTarget::Kind::row;
    for (QWidget* w = childAt(pos); w && w != this; w = w->parentWidget()) {
        // In grid play a tile is passed over, so that the walk reaches the cell around it and the
        // drop gets a column.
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

// Lights either the whole row or one cell; a tile target lights neither. Only what changed is
// repainted, as this runs on each drag move. nullopt clears both.
void LayerRow::setHighlight(const std::optional<DropTarget>& t) {
    const bool rowOn = t && t->kind == DropTarget::Kind::row;
    QWidget* cell = nullptr;
    // cells_ holds the cells that have widgets now, as showVisible() last listed them. It is
    // filled only in grid play, which is what makes the casts to GridCell below valid.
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
    // The same question dropEvent() asks, so what is lit during the drag is what the drop will act
    // on, as long as the cues do not change in between.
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
    // Cleared by hand, because Qt sends no drag-leave event after a drop.
    setHighlight(std::nullopt);
    const DropTarget t = targetAt(e->position().toPoint());
    const auto dropped = GridDrop::read(e->mimeData());
    // Asked again here because the cues or the work mode may have changed since the last move, and
    // a refused drop has to be reported as ignored.
    if (!a_.wouldAct(t, dropped)) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // The rebuild this causes waits for the next frame, so the row outlives the call.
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
    // For changes that alter a tile's look without altering its cue. With freshTiles_ set,
    // updateInPlace() steps aside and the rebuild reuses no old tile.
    auto rebuildAll = [this] {
        freshTiles_ = true;
        scheduleRebuild();
    };
    if (thumbnails_) connect(thumbnails_, &ThumbnailProvider::thumbnailsChanged, this, rebuildAll);
    if (playback_) {
        connect(playback_, &GridPlayback::clipsChanged, this, &InputGrid::scheduleRebuild);
        connect(playback_, &GridPlayback::layoutChanged, this, rebuildAll);
        // Needs no rebuild: the sliders are found by name, and each one's line is read from its
        // "layer" property.
        connect(playback_, &GridPlayback::layerOpacityChanged, this, [this] {
            for (auto* s : findChildren<DoubleSlider*>(QStringLiteral("lineOpacity"))) {
                const auto layer = CueLayer(s->property("layer").toInt());
                s->setDoubleValue(actions_.lineOpacity(layer));
                s->setToolTip(GridActions::opacityTip(actions_.lineOpacity(layer)));
            }
        });
    }
    // Only sideways scrolling makes and drops widgets; the rows themselves all exist, so vertical
    // scrolling needs nothing.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { showVisible(); });
    // Built once the outputs have their frame: a GO reaches them first.
    frameHook_ = render::FrameClock::shared().addFollower([this] { flush(); });
    rebuild();
}

// The frame follower and the strip timer both call back into this object, so they have to be
// removed before it goes.
InputGrid::~InputGrid() {
    render::FrameClock::shared().removePreparation(frameHook_);
    if (stripTimer_) scheduler_->cancel(*stripTimer_);
}

void InputGrid::scheduleRebuild() {
    // One request stands for all that follow until rebuild() clears the flag.
    if (pending_) return;
    pending_ = true;
    // With the next frame: a burst of commands over several turns of the loop
    // (a flood of GOs taken in slices) costs one build a frame. Asked for
    // again on the next turn, since a request made while a frame runs its
    // preparations would wait for whatever next wakes the clock.
    render::FrameClock::shared().requestFrame();
    QMetaObject::invokeMethod(
        this, [this] { if (pending_) render::FrameClock::shared().requestFrame(); }, Qt::QueuedConnection);
}

// Called with the frames, so most of the time there may be nothing to do; the flag decides.
void InputGrid::flush() {
    if (pending_) rebuild();
}

// A wider viewport can show slots that have no widgets yet.
void InputGrid::resizeEvent(QResizeEvent* e) {
    QScrollArea::resizeEvent(e);
    showVisible();
}

QWidget* InputGrid::buildHeader(CueLayer layer, QWidget* parent) {
    auto* h = new QFrame(parent);
    // updateInPlace() finds the old header in the row by this name when it swaps in a new one.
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
    // The header shows the state at the time it is built and is replaced on each rebuild. Clips
    // that are fading out are left out, so a line with nothing else reads as empty and its stop
    // button is disabled.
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
        // The room is 118 - 12 = 106 pixels. The font is kept before it is measured, so a name
        // that never fits ends with the smallest size tried.
        QFont tryFont = captionFont(h, 0.9 * scale, true);
        lf = tryFont;
        if (QFontMetrics(tryFont).horizontalAdvance(name->text()) <= room) break;
    }
    name->setFont(lf);
    v->addWidget(name);

    auto* names = new QLabel(any ? playing.join(QStringLiteral(", ")) : gridTexts::nothingOnAir, h);
    names->setObjectName(QStringLiteral("playing"));
    names->setWordWrap(true);
    // Room for about two lines; a longer list of names is cut off there.
    names->setMaximumHeight(names->fontMetrics().height() * 2 + 2);
    names->setFont(captionFont(h, 0.75));
    names->setStyleSheet(QStringLiteral("color: ") + tone.name());
    v->addWidget(names);

    auto* slider = new DoubleSlider(0, 1, h);
    slider->setObjectName(QStringLiteral("lineOpacity"));
    // Read back by the layerOpacityChanged handler in the constructor, which casts it to a
    // CueLayer again.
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
    // Called by the strip when a column scrolls in, so the state is read at that moment. Columns
    // count from 0 inside and from 1 on the button: column 0 is labelled 1.
    const auto makeButton = [this](int col, QWidget* strip) -> QWidget* {
        auto* b = new SymbolButton(QStringLiteral("play.fill"), gridTexts::column + QString::number(col + 1), strip, 10);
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
        return b;
    };
    // Takes the number of columns from shape_, so shape_ must already be the new one when this
    // header is built; both callers assign it first.
    columnStrip_ = new SlotStrip(shape_.columns, InputTile::kWidth, 8, 0, makeButton, bar);
    h->addWidget(columnStrip_, 0, Qt::AlignVCenter);
    h->addStretch(1);
    return bar;
}

// Reads only the controller and touches no widget, so it can be compared with the shape on screen
// before anything is rebuilt.
InputGrid::Shape InputGrid::currentShape() const {
    Shape shape;
    shape.gridPlay = c_.gridPlay();
    shape.mode = c_.workMode();
    shape.columns = c_.gridColumnCount();
    const auto& lines = gridLines();
    shape.lines.resize(lines.size());
    const auto& cues = c_.cues();
    // Null for a layer that gridLines() does not list; cues on such a layer are left out of the
    // shape.
    auto lineOf = [&](CueLayer layer) -> std::vector<Slot>* {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == layer) return &shape.lines[i];
        return nullptr;
    };
    // One pass over the list, with room made first so that no line grows cue
    // by cue: each line lists its cues in order; in grid play, sorted by
    // column keeping list order, the first cue of a line on a column holds
    // its cell.
    std::vector<size_t> counts(lines.size(), 0);
    for (const Cue& q : cues)
        if (auto* line = lineOf(q.layer)) ++counts[size_t(line - shape.lines.data())];
    for (size_t i = 0; i < lines.size(); ++i) shape.lines[i].reserve(counts[i]);
    for (size_t i = 0; i < cues.size(); ++i) {
        const Cue& q = cues[i];
        std::vector<Slot>* line = lineOf(q.layer);
        if (!line) continue;
        // A slot holds its place in the line, the cue's index in the controller's whole list, and
        // its id. Outside grid play the place is the running count of the line. In grid play it is
        // the column, and cues with no column or one out of range are not shown.
        if (!shape.gridPlay) line->push_back({int(line->size()), i, q.id});
        else if (q.gridColumn && *q.gridColumn >= 0 && *q.gridColumn < shape.columns)
            line->push_back({*q.gridColumn, i, q.id});
    }
    if (shape.gridPlay)
        for (auto& line : shape.lines) {
            // With A on column 2, B on 0 and C on 2, in that order, sorting gives B, A, C and
            // unique() drops C. The sort has to be stable, or C could take the cell from A.
            std::stable_sort(line.begin(), line.end(), [](const Slot& a, const Slot& b) { return a.at < b.at; });
            line.erase(std::unique(line.begin(), line.end(), [](const Slot& a, const Slot& b) { return a.at == b.at; }),
                       line.end());
        }
    return shape;
}

// Null when the slot is empty and when the cue list no longer matches the build. The returned
// pointer is into the controller's list and holds only until that changes.
const Cue* InputGrid::cueAt(size_t line, int at) const {
    if (line >= shape_.lines.size()) return nullptr;
    const auto& held = shape_.lines[line];
    // Needs the slots in rising order of place, which currentShape() provides in both modes.
    const auto it = std::lower_bound(held.begin(), held.end(), at, [](const Slot& s, int v) { return s.at < v; });
    if (it == held.end() || it->at != at) return nullptr;
    const auto& cues = c_.cues();
    // A list changed since the build waits for the next one.
    if (it->index >= cues.size() || cues[it->index].id != it->id) return nullptr;
    return &cues[it->index];
}

// Makes the widget for one slot when it comes near the viewport. In grid play each column gets a
// cell, holding its cue's tile or an add cell.
QWidget* InputGrid::makeSlot(size_t line, int at, QWidget* parent) {
    const CueLayer layer = gridLines()[line];
    const Cue* q = cueAt(line, at);
    if (shape_.gridPlay) {
        auto* cell = new GridCell(at, parent);
        if (q) cell->layout()->addWidget(tileFor(*q, cell));
        else cell->layout()->addWidget(new AddCell(actions_, layer, at, cell));
        return cell;
    }
    if (q) return tileFor(*q, parent);
    // A line of three cues has tiles at 0 to 2 and the add cell at 3. A slot below that without a
    // cue means the list has changed, and null leaves it for the next build.
    if (at == int(shape_.lines[line].size())) return new AddCell(actions_, layer, std::nullopt, parent);
    return nullptr;
}

// Keeps the content, the rows and the scroll position when the shape is the same, and swaps only
// tiles that would look different. On false, `now` still holds a usable shape for the full build.
bool InputGrid::updateInPlace(Shape& now) {
    if (!content_ || freshTiles_ || !built_) return false;
    if (!(now == shape_)) return false;
    // Has to come before the loop: cueAt() reads shape_, and with the indices of the last build it
    // could find no match.
    shape_ = std::move(now);  // the list indices of this build
    const bool live = c_.workMode() == WorkMode::live;
    for (size_t line = 0; line < rows_.size(); ++line) {
        SlotStrip* strip = rows_[line]->strip_;
        for (const auto& [at, w] : strip->made()) {
            InputTile* slot = shape_.gridPlay ? w->findChild<InputTile*>(QString(), Qt::FindDirectChildrenOnly)
                                              : qobject_cast<InputTile*>(w);
            // Add cells and cells without a tile have nothing to compare.
            if (!slot) continue;
            const Cue* q = cueAt(line, at);
            if (!q) {
                // `now` was moved from above, and rebuild() goes on to use it, so it gets the
                // shape back.
                now = shape_;
                return false;
            }
            // An unchanged tile stays as it is, but on air its strip is brought up to date, as the
            // play position moves without changing the cue.
            if (slot->showsSame(*q, InputTile::stateOf(actions_, *q), live)) {
                if (slot->state() == InputTile::State::onAir) slot->refreshStrip();
                continue;
            }
            if (shape_.gridPlay) {
                auto* fresh = new InputTile(actions_, *q, thumbnails_, w);
                // replaceWidget() hands back the old layout item, which the caller has to delete.
                // That does not delete the tile, so it is hidden and released separately.
                delete w->layout()->replaceWidget(slot, fresh);
                slot->hide();
                slot->deleteLater();
                fresh->show();
            } else {
                // Assigns to a key that is already in the map being walked, so the loop's iterator
                // stays valid.
                strip->replace(at, new InputTile(actions_, *q, thumbnails_, rows_[line]));
            }
        }
    }
    // Headers are replaced each time, without a check, as the names playing and the stop button
    // can change while the shape stays the same.
    for (auto* row : rows_) {
        auto* old = row->findChild<QWidget*>(QStringLiteral("header"), Qt::FindDirectChildrenOnly);
        auto* fresh = buildHeader(row->layer(), row);
        delete row->layout()->replaceWidget(old, fresh);
        old->hide();
        old->deleteLater();
        fresh->show();
    }
    if (columnHeader_) {
        // Also points columnStrip_ at the new strip, so the old one is no longer used although it
        // is deleted later. Outside grid play there is no column header.
        auto* fresh = buildColumnHeader(content_);
        delete content_->layout()->replaceWidget(columnHeader_, fresh);
        columnHeader_->hide();
        columnHeader_->deleteLater();
        columnHeader_ = fresh;
        fresh->show();
    }
    // The new column strip has no buttons until this pass makes them.
    showVisible();
    return true;
}

void InputGrid::rebuild() {
    // Cleared before the work starts, so a change signalled during the build schedules another one
    // instead of being lost.
    pending_ = false;
    ++rebuilds_;
    // Worked out once: a full build takes the shape the check made.
    Shape now = currentShape();
    if (updateInPlace(now)) return;
    previous_.clear();
    // tiles() walks rows_, so the old tiles are collected before rows_ is cleared. When fresh
    // tiles are asked for the map stays empty and tileFor() finds nothing to reuse.
    if (!freshTiles_)
        for (auto* t : tiles()) previous_[t->cue().id] = t;
    freshTiles_ = false;
    // These pointers lead into the old content, which is on its way out. From here showVisible()
    // must see only the new rows and strips.
    rows_.clear();
    columnHeader_ = nullptr;
    columnStrip_ = nullptr;
    shape_ = std::move(now);
    built_ = true;
    auto* content = new QWidget(viewport());
    content->setObjectName(QStringLiteral("gridContent"));
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);
    const bool gridPlay = shape_.gridPlay;
    if (gridPlay) {
        columnHeader_ = buildColumnHeader(content);
        v->addWidget(columnHeader_, 0, Qt::AlignLeft);
    }
    const auto& lines = gridLines();
    for (size_t line = 0; line < lines.size(); ++line) {
        const CueLayer layer = lines[line];
        auto* row = new LayerRow(actions_, layer, content);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(4, 4, 4, 4);
        h->setSpacing(8);
        h->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(buildHeader(layer, row), 0, Qt::AlignTop);
        // Grid play: a cell per column; otherwise the line's tiles and the add cell.
        const int count = gridPlay ? shape_.columns : int(shape_.lines[line].size()) + 1;
        // The cell's margins of 2 on each side come on top of the tile's width.
        const int width = gridPlay ? InputTile::kWidth + 4 : InputTile::kWidth;
        // Captures the line's index rather than its cues: slots are made later, as they scroll in,
        // and then read the shape_ of that time.
        row->strip_ = new SlotStrip(count, width, 8, gridPlay ? kCellHeight + 4 : kCellHeight,
                                    [this, line](int at, QWidget* parent) { return makeSlot(line, at, parent); }, row);
        h->addWidget(row->strip_, 0, Qt::AlignTop);
        rows_.push_back(row);
        v->addWidget(row, 0, Qt::AlignLeft);
    }
    v->addStretch(1);
    content->setAutoFillBackground(true);
    content->setPalette(palette());
    // Taken while the old content is still in place, and set again once the new one is in, so a
    // rebuild does not throw the user back to the start.
    const QPoint scroll(horizontalScrollBar() ? horizontalScrollBar()->value() : 0,
                        verticalScrollBar() ? verticalScrollBar()->value() : 0);
    // The tiles the old build made near the same place are kept where they show the same.
    showVisible();
    // What was not kept goes with the old content.
    previous_.clear();
    {
        // The scroll bars move while the content is put in: nothing is made for that.
        QSignalBlocker quiet(horizontalScrollBar());
        if (content_) {
            content_->hide();
            content_->deleteLater();
        }
        // Takes the old content out first, because setWidget() would delete it on the spot, while
        // its widgets may still be handling the event that led here.
        takeWidget();
        setWidget(content);
        content_ = content;
        horizontalScrollBar()->setValue(scroll.x());
        verticalScrollBar()->setValue(scroll.y());
    }
    // The pass before ran on the old scroll values and with the scroll bar's signals blocked after
    // it; this one covers where the view has really ended up.
    showVisible();
}

// Brings the widgets in line with the scroll position: makes and drops slots, lists each row's
// cells again, and starts or stops the strip timer.
void InputGrid::showVisible() {
    // Making and dropping widgets can scroll (the focus moves): one pass at a time.
    if (showing_) return;
    showing_ = true;
    const auto done = qScopeGuard([this] { showing_ = false; });
    // Turns the scroll position into strip coordinates. The strip starts at 8 + 4 + 118 + 8 = 138,
    // so a scroll of 1138 gives x0 = 1000. With a viewport 900 wide the span is still 1600, so x1
    // = 2600.
    const int64_t x0 = int64_t(horizontalScrollBar()->value()) - kStripX;
    const int64_t x1 = x0 + std::max(viewport()->width(), kMinSpan);
    if (columnStrip_) columnStrip_->showSpan(x0, x1);
    for (auto* row : rows_) {
        row->strip_->showSpan(x0, x1);
        // showSpan() may have dropped cells that the list still names, so it is filled anew on
        // each pass.
        row->cells_.clear();
        if (shape_.gridPlay)
            for (const auto& [at, w] : row->strip_->made()) row->cells_.push_back(w);
        // The cell lit during a drag can be among those dropped; setHighlight() would otherwise
        // write to a deleted widget.
        if (row->targetedCell_ && std::find(row->cells_.begin(), row->cells_.end(), row->targetedCell_) == row->cells_.end())
            row->targetedCell_ = nullptr;
    }
    syncStripTimer();
}

// During a full build an old tile of the same cue is taken over if it would look the same,
// otherwise a new one is made. At other times previous_ is empty, so the tile is new. The entry is
// erased either way, so no tile is handed out twice.
InputTile* InputGrid::tileFor(const Cue& cue, QWidget* parent) {
    const bool live = c_.workMode() == WorkMode::live;
    if (auto it = previous_.find(cue.id); it != previous_.end()) {
        InputTile* old = it->second;
        previous_.erase(it);
        if (old->showsSame(cue, InputTile::stateOf(actions_, cue), live)) {
            // Moves the tile out of the old content before that is deleted with its children.
            // setParent() hides a widget, hence the show() after it.
            old->setParent(parent);
            old->show();
            if (old->state() == InputTile::State::onAir) old->refreshStrip();
            return old;
        }
    }
    return new InputTile(actions_, cue, thumbnails_, parent);
}

// The timer runs five times a second, and only while a tile that has a widget is on air. Clips
// whose tiles are out of view do not keep it going.
void InputGrid::syncStripTimer() {
    bool anyOnAir = false;
    for (auto* t : tiles())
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
    // Read once and shared by the tiles, so the engine's list is not built again for each of them.
    const auto clips = playback_->clips();
    for (auto* t : tiles())
        if (t->state() == InputTile::State::onAir) t->refreshStrip(clips);
}

// Only the tiles that exist now, row by row from left to right; cues scrolled far away are
// missing. In grid play the tile is the cell's direct child, otherwise it is the slot itself.
std::vector<InputTile*> InputGrid::tiles() const {
    std::vector<InputTile*> out;
    for (auto* row : rows_)
        for (const auto& [at, w] : row->strip_->made()) {
            if (auto* t = qobject_cast<InputTile*>(w)) out.push_back(t);
            else if (auto* inCell = w->findChild<InputTile*>(QString(), Qt::FindDirectChildrenOnly)) out.push_back(inCell);
        }
    return out;
}

// Null also for a cue that is in the grid but has no widget at the moment.
InputTile* InputGrid::tile(const QUuid& cueID) const {
    for (auto* t : tiles())
        if (t->cue().id == cueID) return t;
    return nullptr;
}

LayerRow* InputGrid::row(CueLayer layer) const {
    for (auto* r : rows_)
        if (r->layer() == layer) return r;
    return nullptr;
}

// One line of text per shown cue, worked out from shape_ and not from the widgets, so cues out of
// view are listed too.
QStringList InputGrid::describe() const {
    QStringList out;
    QSet<QUuid> onAir;
    if (playback_)
        for (const auto& clip : playback_->clips()) onAir.insert(clip.cueID);
    const auto selection = c_.selection();
    for (size_t line = 0; line < shape_.lines.size(); ++line) {
        for (const auto& slot : shape_.lines[line]) {
            const Cue* q = cueAt(line, slot.at);
            if (!q) continue;
            QString text = q->number + QLatin1Char(' ') + label(q->layer);
            // Counted from 1 as on the buttons: column 1 reads "colonna 2".
            if (shape_.gridPlay && q->gridColumn) text += QStringLiteral(" colonna ") + QString::number(*q->gridColumn + 1);
            // On air comes before standby: a cue that is both playing and selected reads "in
            // onda".
            text += QLatin1Char(' ') + QString(onAir.contains(q->id) ? QStringLiteral("in onda")
                                               : selection == q->id ? QStringLiteral("standby")
                                                                    : QStringLiteral("fermo"));
            out << text;
        }
    }
    return out;
}

}  // namespace zevor
