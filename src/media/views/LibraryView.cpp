/*
 * Shows the media library as a searchable grid of thumbnail tiles with category chips, an empty
 * state and a footer that adds the selection to the show. LibraryView owns the search text, the
 * category and the selection; a change to the filter or the library hands a new list to
 * LibraryGrid, which makes LibraryTile widgets only near the viewport. Tiles call back through
 * LibraryTileHost for thumbnails, clicks and adding. Work is spread over passes of the event loop:
 * the grid creates widgets in stages, and the view gives tiles a time budget for drawing and
 * repaints later those it put off.
 */
#include "media/views/LibraryView.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "media/library/LibraryLogic.h"
#include "media/library/MediaLibrary.h"
#include "media/views/ThumbnailCache.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QMultiHash>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zevor::media {

namespace {

// Tile widths lie between these two bounds, in logical pixels. relayout() fits as many columns of
// at least kTileMin as it can, then widens them up to kTileMax.
constexpr int kTileMin = 170;
constexpr int kTileMax = 230;
constexpr int kGap = 10;
constexpr int kGridMargin = 12;
constexpr int kTilePad = 6;

// With a 10 point application font this gives 8.5 points. The floor of 7 also covers a font set in
// pixels, for which Qt reports a point size of -1.
QFont captionFont(int weight) {
    QFont f = QApplication::font();
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1.5));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QFont caption2Font() {
    QFont f = QApplication::font();
    f.setPointSizeF(std::max(6.5, f.pointSizeF() - 2.5));
    return f;
}

const QColor secondaryText(0xa0, 0xa0, 0xa0);

// There is no default case, so a compiler that checks switches can point out a newly added colour.
// The return after the switch serves values outside the enumeration.
QColor badgeColour(BadgeColour c) {
    switch (c) {
    case BadgeColour::preview: return Theme::preview;
    case BadgeColour::grey: return QColor(0x80, 0x80, 0x80);
    case BadgeColour::black: return QColor(0, 0, 0, 153);
    }
    return Qt::black;
}

// The line has no parent when returned; the layout it is added to gives it one and with it an
// owner.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(Theme::border.name()));
    return line;
}

// A category chip: its title on a capsule, black on orange when chosen. Painted
// here rather than styled, so a library of many categories stays quick to show.
class Chip final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // An unset property reads as false, so the validity test lets the first setChosen(false) store
    // a value. A dynamic property does not repaint the button by itself, hence update().
    void setChosen(bool on) {
        if (on == property("chosen").toBool() && property("chosen").isValid()) return;
        setProperty("chosen", on);
        update();
    }
    // Leaves 9 pixels at each side of the text and 4 above and below. It measures with the same
    // font that paintEvent() uses; the two must stay alike or titles get cut.
    QSize sizeHint() const override {
        const QFontMetrics m(chipFont());
        return QSize(m.horizontalAdvance(text()) + 18, m.height() + 8);
    }
    // Keeps the layout from squeezing a chip below its title: with many categories the row grows
    // wider than its scroll area instead.
    QSize minimumSizeHint() const override { return sizeHint(); }
    static QFont chipFont() { return captionFont(QFont::DemiBold); }

protected:
    // The base class is not called, so the style draws no frame, hover or pressed look. A corner
    // radius of half the height makes the ends round.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool chosen = property("chosen").toBool();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        p.setBrush(chosen ? Theme::preview : Theme::panelRaised);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(chipFont());
        p.setPen(chosen ? Qt::black : Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

}  // namespace

// Fills the area with a faint grey and lays stronger 10 pixel squares over it where row plus
// column is even. An area 158 wide takes 16 columns, which reach 160; the clip cuts the rest.
// Intersecting keeps the caller's own clip, such as the rounded corners of a tile's picture.
void paintChecker(QPainter& p, const QRectF& area) {
    p.save();
    p.setClipRect(area, Qt::IntersectClip);
    QColor ground(128, 128, 128, 51);
    QColor square(128, 128, 128, 115);
    p.fillRect(area, ground);
    const int cols = int(std::ceil(area.width() / 10.0));
    const int rows = int(std::ceil(area.height() / 10.0));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if ((r + c) % 2 == 0) p.fillRect(QRectF(area.left() + c * 10, area.top() + r * 10, 10, 10), square);
    p.restore();
}

// ---- tile -------------------------------------------------------------------

LibraryTile::LibraryTile(LibraryTileHost& host, LibraryItem item, QWidget* parent)
    : QWidget(parent), host_(host), item_(std::move(item)) {
    setToolTip(libraryTileHelp(item_));
    setAccessibleName(item_.name);
    setCursor(Qt::PointingHandCursor);
}

// An equal item leaves the drawn pixmap valid, so a rescan that changes nothing about a file costs
// no redraw. Otherwise the pixmap is only marked stale and made anew at the next paint.
void LibraryTile::setItem(const LibraryItem& item) {
    if (item == item_) return;
    item_ = item;
    drawnStale_ = true;
    setToolTip(libraryTileHelp(item_));
    setAccessibleName(item_.name);
    update();
}

void LibraryTile::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    drawnStale_ = true;
    update();
}

// Must agree with the layout in draw(). At width 170 the picture area is 158 wide and 158 × 9 / 16
// = 88.875, rounded to 89, high; the padding, the gaps and the two text lines are added to that.
int LibraryTile::heightFor(int width) {
    const int picture = int(std::lround((width - 2 * kTilePad) * 9.0 / 16.0));
    const QFontMetrics name(captionFont(QFont::Medium)), detail(caption2Font());
    return kTilePad + picture + 4 + name.height() + 4 + detail.height() + kTilePad;
}

// Normally only copies the finished pixmap. It is drawn again when the item or selection changed,
// when the thumbnail has another cache key (0 stands for none), or when the size in device pixels
// differs, which also catches a move to a screen of another scale.
void LibraryTile::paintEvent(QPaintEvent*) {
    const std::optional<QImage> thumb = host_.thumbnailOf(item_);
    const qint64 thumbKey = thumb && !thumb->isNull() ? thumb->cacheKey() : 0;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    QPainter p(this);
    if (drawnStale_ || drawnThumb_ != thumbKey || drawn_.size() != pixels) {
        // A grab (into a pixmap) draws every tile at once; on screen the
        // tiles share each pass's budget.
        const QPaintDevice* target = redirected(nullptr);
        const bool grabbing = target && target->devType() == QInternal::Pixmap;
        if (grabbing || host_.mayDrawTile()) {
            draw(thumb);
        } else {
            // Over budget: the tile is queued for a repaint in a later pass. Until then an older
            // pixmap stays on screen, even if stale, and a tile never drawn shows a plain panel.
            host_.drawTileLater(this);
            if (drawn_.isNull()) {
                p.fillRect(rect().adjusted(1, 1, -1, -1), Theme::panel);
                return;
            }
        }
    }
    p.drawPixmap(0, 0, drawn_);
}

void LibraryTile::draw(const std::optional<QImage>& thumb) {
    const qreal dpr = devicePixelRatioF();
    drawn_ = QPixmap((QSizeF(size()) * dpr).toSize());
    // With the ratio set, the painter below works in logical pixels while the pixmap holds device
    // pixels.
    drawn_.setDevicePixelRatio(dpr);
    drawn_.fill(Qt::transparent);
    // Records what this pixmap was made from, in the same form paintEvent() compares. If the two
    // differed, every paint would draw the tile again.
    drawnThumb_ = thumb && !thumb->isNull() ? thumb->cacheKey() : 0;
    drawnStale_ = false;
    QPainter p(&drawn_);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline of a selected tile is 2 wide and centred on the path, so one pixel of inset
    // keeps it whole inside the widget.
    const QRectF whole = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath bg;
    bg.addRoundedRect(whole, 6, 6);
    if (selected_) {
        QColor fill = Theme::preview;
        fill.setAlphaF(0.25f);
        p.fillPath(bg, fill);
        p.setPen(QPen(Theme::preview, 2));
        p.drawPath(bg);
    } else {
        p.fillPath(bg, Theme::panel);
    }
    const double w = width() - 2 * kTilePad;
    const QRectF picture(kTilePad, kTilePad, w, std::round(w * 9.0 / 16.0));
    QPainterPath clip;
    clip.addRoundedRect(picture, 4, 4);
    p.save();
    // The rounded clip holds for the background, the thumbnail and the badges; the restore after
    // the badges lifts it, since the name and detail lines lie below the picture.
    p.setClipPath(clip);
    if (item_.hasAlpha) paintChecker(p, picture);
    else p.fillRect(picture, Qt::black);
    showsThumbnail_ = thumb && !thumb->isNull();
    if (showsThumbnail_) {
        // Scaled once per picture and size: repaints then only copy pixels.
        const QSize fit = QSizeF(thumb->size()).scaled(picture.size(), Qt::KeepAspectRatio).toSize();
        if (scaledFrom_ != thumb->cacheKey() || scaled_.size() != fit) {
            // Bilinear through the painter: a page of pictures arriving together
            // must not hold the main thread the way a filtered reduction would.
            QImage small(fit, QImage::Format_ARGB32_Premultiplied);
            small.fill(Qt::transparent);
            {
                QPainter sp(&small);
                sp.setRenderHint(QPainter::SmoothPixmapTransform);
                sp.drawImage(QRect(QPoint(0, 0), fit), *thumb);
            }
            scaled_ = QPixmap::fromImage(std::move(small));
            scaledFrom_ = thumb->cacheKey();
        }
        p.drawPixmap(QPointF(picture.left() + (picture.width() - scaled_.width()) / 2,
                             picture.top() + (picture.height() - scaled_.height()) / 2),
                     scaled_);
    } else {
        // Waiting for the picture: a small ring.
        const double r = std::min(picture.width(), picture.height()) * 0.08;
        p.setPen(QPen(QColor(200, 200, 200, 180), 2));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // ring starts at the top and runs 270 degrees, leaving the upper right quarter open.
        p.drawArc(QRectF(picture.center().x() - r, picture.center().y() - r, 2 * r, 2 * r), 90 * 16, 270 * 16);
    }
    // Badges along the bottom edge.
    QFont bf = QApplication::font();
    bf.setPixelSize(9);
    bf.setBold(true);
    p.setFont(bf);
    const QFontMetricsF bm(bf);
    // Badges sit 4 pixels above the picture's lower edge. Leading ones fill from the left and
    // trailing ones from the right, each moving its own edge inwards by the badge's width plus a
    // gap of 3, so the list's order decides which lies outermost.
    const double by = picture.bottom() - 4 - (bm.height() + 2);
    double left = picture.left() + 4;
    double right = picture.right() - 4;
    for (const LibraryBadge& b : libraryBadges(item_)) {
        const double bw = bm.horizontalAdvance(b.text) + 8;
        QRectF r = b.trailing ? QRectF(right - bw, by, bw, bm.height() + 2) : QRectF(left, by, bw, bm.height() + 2);
        if (b.trailing) right -= bw + 3;
        else left += bw + 3;
        QPainterPath shape;
        shape.addRoundedRect(r, 3, 3);
        p.fillPath(shape, badgeColour(b.colour));
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, b.text);
    }
    p.restore();
    // Name and detail line.
    const QFont nf = captionFont(QFont::Medium);
    const QFontMetrics nm(nf);
    p.setFont(nf);
    p.setPen(Qt::white);
    const QRect nameRect(kTilePad, int(picture.bottom()) + 4, int(w), nm.height());
    p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, nm.elidedText(item_.name, Qt::ElideRight, int(w)));
    const QFont df = caption2Font();
    const QFontMetrics dm(df);
    p.setFont(df);
    p.setPen(secondaryText);
    const QRect detailRect(kTilePad, nameRect.bottom() + 4, int(w), dm.height());
    p.drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
               dm.elidedText(libraryDetailLine(item_), Qt::ElideRight, int(w)));
}

// Selection happens on the press, not the release, so a tile is already selected when a drag
// starts from it. With Ctrl the click toggles this tile and keeps the others.
void LibraryTile::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    pressAt_ = e->position().toPoint();
    pressed_ = true;
    host_.tileClicked(item_, e->modifiers() & Qt::ControlModifier);
}

void LibraryTile::mouseMoveEvent(QMouseEvent* e) {
    if (!pressed_ || !(e->buttons() & Qt::LeftButton)) return;
    if ((e->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before exec(), which runs until the drop, so further moves cannot start a second
    // drag from the same press.
    pressed_ = false;
    // Qt deletes the QDrag once the drag is over, and the drag owns its mime data; neither is
    // deleted here. Only copying is offered, so a drop target is not asked to move the library's
    // file.
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(item_));
    drag->exec(Qt::CopyAction);
}

// Carries the file as a local URL, the form file managers and other programs also understand. The
// caller owns the result.
QMimeData* LibraryTile::dragData(const LibraryItem& item) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(item.path)});
    return data;
}

void LibraryTile::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Adds this one item whatever else is selected.
    host_.addItems({item_});
}

// The actions hold a copy of the item and a pointer to the host rather than the tile. They act on
// the file the menu was opened for, even if the tile is given another item meanwhile.
QMenu* LibraryTile::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    const LibraryItem item = item_;
    LibraryTileHost* host = &host_;
    menu->addAction(QStringLiteral("Aggiungi allo show"), menu, [host, item] { host->addItems({item}); });
    QMenu* lines = menu->addMenu(QStringLiteral("Aggiungi sulla linea"));
    const std::pair<const char*, CueLayer> order[] = {{"Sovraimpressioni", CueLayer::overlay},
                                                      {"Finestre", CueLayer::windows},
                                                      {"Principale", CueLayer::main},
                                                      {"Sfondo", CueLayer::background}};
    for (const auto& [title, line] : order)
        lines->addAction(QString::fromUtf8(title), menu, [host, item, line = line] { host->addOnLine(item, line); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Mostra nella cartella"), menu, [host, item] { host->revealItem(item); });
    return menu;
}

void LibraryTile::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu must outlive this call; it is deleted when it closes,
    // or with the tile that is its parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// ---- grid -------------------------------------------------------------------

// The tiles of the visible items. Every item has its place; a tile widget is
// made only when its row comes near the viewport, so a library of thousands
// of files is listed without building thousands of widgets at once. New items
// get their tiles in a later pass of the event loop, the rows in view first
// and those around them in the pass after, so that storing a new list and
// drawing its first tiles never fall in one pass.
class LibraryGrid final : public QWidget {
public:
    LibraryGrid(LibraryTileHost& host, std::function<bool(const QString&)> selected)
        : host_(host), selected_(std::move(selected)) {
        // A timer rather than a queued call: other timers get their turn
        // between storing the list and drawing it.
        makeLater_.setSingleShot(true);
        makeLater_.setInterval(0);
        connect(&makeLater_, &QTimer::timeout, this, [this] { madeLater(); });
    }

    // Scrolling makes the newly visible rows at once rather than through the timer, so no gaps
    // appear under the pointer. Until this is called, top() is 0 and the grid's own height counts
    // as the viewport.
    void attach(QScrollArea* scroll) {
        scroll_ = scroll;
        connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { materialise(); });
    }

    // Replaces the list but makes no tiles itself. A tile is kept only when both path and folder
    // match, so its drawn pixmap and scaled thumbnail survive a rescan or a new search; a kept
    // tile far from the viewport stays too.
    void setItems(std::vector<LibraryItem> items) {
        // Tiles already made go to the same file's new place; matched by path
        // first, so that the new list's ids need not be built.
        QMultiHash<QString, LibraryTile*> old;
        for (LibraryTile* tile : slots_)
            if (tile) old.insert(tile->item().path, tile);
        items_ = std::move(items);
        slots_.assign(items_.size(), nullptr);
        if (!old.isEmpty()) {
            for (size_t i = 0; i < items_.size(); ++i) {
                const LibraryItem& item = items_[i];
                for (auto it = old.find(item.path); it != old.end() && it.key() == item.path; ++it) {
                    if (it.value()->item().folder != item.folder) continue;
                    slots_[i] = it.value();
                    it.value()->setItem(item);
                    // Taken out of the old set, so one tile never serves two items. The loop must
                    // end here, as the iterator is no longer valid.
                    old.erase(it);
                    break;
                }
            }
        }
        // What is left belongs to items no longer in the list. LibraryView's queue of postponed
        // draws holds guarded pointers, so deleting the tiles here leaves no dangling entry there.
        for (LibraryTile* tile : std::as_const(old)) delete tile;
        // Set before relayout(), which otherwise would make the visible tiles right away, in the
        // same pass that stores the list.
        due_ = Due::shown;
        relayout();
        if (items_.empty()) {
            due_ = Due::none;
            makeLater_.stop();
        } else {
            makeIn(Due::shown);
        }
    }

    // The tiles made, in the items' order; those still waiting for their
    // pass are made first.
    std::vector<LibraryTile*> made() {
        finishWaiting();
        std::vector<LibraryTile*> out;
        for (LibraryTile* tile : slots_)
            if (tile) out.push_back(tile);
        return out;
    }
    // Whether some tiles near the viewport wait for a later pass.
    bool waiting() const { return due_ != Due::none; }
    // Looks only at tiles without a thumbnail; their paint asks the host again. Tiles that already
    // show one are spared a repaint.
    void updateWaitingTiles() {
        for (LibraryTile* tile : slots_)
            if (tile && !tile->showsThumbnail()) tile->update();
    }
    // Covers the tiles that exist. Those made later ask for their selection in make(), so no item
    // is missed.
    void refreshSelection() {
        for (LibraryTile* tile : slots_)
            if (tile) tile->setSelected(selected_(tile->item().id()));
    }

    // Works out columns, tile size and total height from the width. At 620 wide, 596 is available:
    // (596 + 10) / 180 gives 3 columns of (596 - 20) / 3 = 192 pixels. Ten items then need (10 +
    // 2) / 3 = 4 rows. The upper width bound takes effect only with one or two columns.
    void relayout() {
        const int avail = std::max(kTileMin, width() - 2 * kGridMargin);
        cols_ = std::max(1, (avail + kGap) / (kTileMin + kGap));
        tileW_ = std::min(kTileMax, (avail - (cols_ - 1) * kGap) / cols_);
        tileH_ = LibraryTile::heightFor(tileW_);
        const int rows = (int(items_.size()) + cols_ - 1) / cols_;
        const int h = rows ? 2 * kGridMargin + rows * tileH_ + (rows - 1) * kGap : 0;
        if (minimumHeight() != h) setMinimumHeight(h);
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i]) slots_[i]->setGeometry(place(int(i)));
        // A new width can bring other rows into view. While the first pass is still due, that pass
        // will make them.
        if (due_ != Due::shown && !items_.empty()) materialise();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    // Until their tiles are made, the rows in view show the places they will
    // take, as a tile not yet drawn does.
    void paintEvent(QPaintEvent* e) override {
        if (due_ == Due::none) return;
        QPainter p(this);
        const auto [from, to] = shownRows();
        for (int i = from; i < to; ++i)
            if (!slots_[size_t(i)] && e->rect().intersects(place(i)))
                p.fillRect(place(i).adjusted(1, 1, -1, -1), Theme::panel);
    }

private:
    // With 3 columns of 192, item 4 is in row 1, column 1, so its left edge is 12 + 1 × (192 + 10)
    // = 214.
    QRect place(int i) const {
        const int r = i / cols_, c = i % cols_;
        return QRect(kGridMargin + c * (tileW_ + kGap), kGridMargin + r * (tileH_ + kGap), tileW_, tileH_);
    }

    // What the next timer pass has to make: nothing, the rows in view, or the rows around them.
    enum class Due { none, shown, near };
    // Starting a timer that is already running restarts it, so there is never more than one pass
    // pending.
    void makeIn(Due due) {
        due_ = due;
        makeLater_.start();
    }
    void madeLater() {
        if (due_ == Due::shown) {
            materialise();
        } else if (due_ == Due::near) {
            due_ = Due::none;
            make(nearRows());
        }
    }
    // The tiles of the rows in view now, those of half a viewport above and
    // below in the next pass.
    void materialise() {
        // Also ends a first pass that was still due, as when the user scrolls before the timer
        // fires. The rows in view are then done and only the nearby ones remain.
        make(shownRows());
        if (allMade(nearRows())) {
            due_ = Due::none;
            makeLater_.stop();
        } else {
            makeIn(Due::near);
        }
    }
    // Does both stages at once, for callers that need the tiles now.
    void finishWaiting() {
        if (due_ == Due::none) return;
        due_ = Due::none;
        makeLater_.stop();
        make(shownRows());
        make(nearRows());
    }

    // Item index ranges [first, last).
    std::pair<int, int> rows(int firstRow, int lastRow) const {
        // The end is cut to the item count, so a partly filled last row is fine. When a list has
        // shrunk but the scroll position has not yet followed, first can exceed last; the loops
        // over the range then simply do nothing.
        return {std::max(0, firstRow * cols_), std::min<int>(int(items_.size()), (lastRow + 1) * cols_)};
    }
    // Scrolled to 1000 with a viewport of 600 and rows of 150 including the gap, the rows in view
    // are 988 / 150 = 6 to 1600 / 150 = 10.
    std::pair<int, int> shownRows() const {
        const int rowH = tileH_ + kGap;
        return rows(std::max(0, (top() - kGridMargin) / rowH), (top() + seen()) / rowH);
    }
    // For the same position this gives rows 688 / 150 = 4 to 1900 / 150 = 12. The range contains
    // the one of shownRows(), which is why materialise() can test it alone to know whether all is
    // made.
    std::pair<int, int> nearRows() const {
        const int rowH = tileH_ + kGap;
        return rows(std::max(0, (top() - seen() / 2 - kGridMargin) / rowH), (top() + seen() + seen() / 2) / rowH);
    }
    int top() const { return scroll_ ? scroll_->verticalScrollBar()->value() : 0; }
    int seen() const { return scroll_ ? std::max(scroll_->viewport()->height(), 1) : std::max(height(), 1); }
    bool allMade(std::pair<int, int> range) const {
        for (int i = range.first; i < range.second; ++i)
            if (!slots_[size_t(i)]) return false;
        return true;
    }
    // Skips places already filled, so overlapping ranges can be passed freely. A child added to a
    // visible parent stays hidden until show() is called.
    void make(std::pair<int, int> range) {
        for (int i = range.first; i < range.second; ++i) {
            if (slots_[size_t(i)]) continue;
            const LibraryItem& item = items_[size_t(i)];
            auto* tile = new LibraryTile(host_, item, this);
            tile->setSelected(selected_(item.id()));
            tile->setGeometry(place(i));
            tile->show();
            slots_[size_t(i)] = tile;
        }
    }

    LibraryTileHost& host_;
    std::function<bool(const QString&)> selected_;
    QScrollArea* scroll_ = nullptr;
    // Runs parallel to slots_: both have the same length and index i means the same item in each.
    // Only setItems() changes their size.
    std::vector<LibraryItem> items_;
    std::vector<LibraryTile*> slots_;  // the tile of each item, when made
    QTimer makeLater_;
    Due due_ = Due::none;
    // Starting values that keep the divisions in place() and the row ranges defined until the
    // first relayout().
    int cols_ = 1, tileW_ = kTileMin, tileH_ = 100;
};

// ---- window -----------------------------------------------------------------

LibraryView::LibraryView(ShowController& show, MediaLibrary& library, ThumbnailCache& thumbnails,
                         LibraryDesktop desktop, QWidget* parent)
    : QWidget(parent),
      show_(show),
      library_(library),
      thumbnails_(thumbnails),
      desktop_(std::move(desktop)),
      // A quarter of a frame: what arrives at once is drawn over a few passes.
      drawBudget_(4'000'000, [clock = std::make_shared<QElapsedTimer>()] {
          // The clock starts at its first reading, as an unstarted QElapsedTimer has no defined
          // elapsed time. It is shared so that copies of this function count from the same start.
          if (!clock->isValid()) clock->start();
          return clock->nsecsElapsed();
      }) {
    setMinimumSize(620, 420);
    setAutoFillBackground(true);
    QPalette pal = Theme::darkPalette();
    pal.setColor(QPalette::Window, Theme::background);
    setPalette(pal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(10, 10, 10, 10);
    toolbar->setSpacing(8);
    search_ = new QLineEdit;
    search_->setPlaceholderText(QStringLiteral("Cerca"));
    search_->setClearButtonEnabled(true);
    search_->setFixedWidth(180);
    toolbar->addWidget(search_);
    auto* chipsScroll = new QScrollArea;
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    chipsBox_ = new QWidget;
    chipsLayout_ = new QHBoxLayout(chipsBox_);
    chipsLayout_->setContentsMargins(0, 0, 0, 0);
    chipsLayout_->setSpacing(6);
    // setWidget() turns on the widget's background filling, so switching it off has to come after
    // this call.
    chipsScroll->setWidget(chipsBox_);
    // Transparent by attributes rather than a style sheet: a sheet would put
    // every chip through the sheet's polish, and chips come and go with rescans.
    chipsBox_->setAutoFillBackground(false);
    chipsScroll->viewport()->setAutoFillBackground(false);
    chipsScroll->setFixedHeight(search_->sizeHint().height() + 2);
    toolbar->addWidget(chipsScroll, 1);
    reread_ = new QToolButton;
    reread_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    reread_->setToolTip(QStringLiteral("Rileggi le cartelle della libreria"));
    reread_->setAutoRaise(true);
    toolbar->addWidget(reread_);
    column->addLayout(toolbar);
    column->addWidget(divider());

    // Content: the empty state or the grid.
    content_ = new QStackedWidget;
    empty_ = new QWidget;
    auto* emptyCol = new QVBoxLayout(empty_);
    emptyCol->setSpacing(12);
    emptyCol->addStretch(1);
    auto* symbol = new QLabel;
    symbol->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(40, 40));
    symbol->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(symbol);
    emptyTitle_ = new QLabel;
    QFont tf = QApplication::font();
    tf.setPointSizeF(tf.pointSizeF() + 4);
    tf.setWeight(QFont::DemiBold);
    emptyTitle_->setFont(tf);
    emptyTitle_->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(emptyTitle_);
    emptyDetails_ = new QWidget;
    auto* detailsCol = new QVBoxLayout(emptyDetails_);
    detailsCol->setContentsMargins(0, 0, 0, 0);
    detailsCol->setSpacing(12);
    auto* explanation = new QLabel(
        QStringLiteral("La libreria inclusa in KIVO Zevor non si trova: reinstalla KIVO Zevor dal pacchetto.\n"
                       "Puoi anche copiare la cartella «") +
        kLibraryFolderName + QStringLiteral("» in Filmati o aggiungere una cartella con i tuoi loop."));
    explanation->setObjectName(QStringLiteral("emptyExplanation"));
    explanation->setAlignment(Qt::AlignCenter);
    explanation->setWordWrap(true);
    QPalette sp = explanation->palette();
    sp.setColor(QPalette::WindowText, secondaryText);
    explanation->setPalette(sp);
    detailsCol->addWidget(explanation);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* openMovies = new QPushButton(QStringLiteral("Apri Filmati"));
    auto* addFolder = new QPushButton(QStringLiteral("Aggiungi cartella…"));
    auto* rescan = new QPushButton(QStringLiteral("Rileggi"));
    for (QPushButton* b : {openMovies, addFolder, rescan}) buttons->addWidget(b);
    buttons->addStretch(1);
    detailsCol->addLayout(buttons);
    emptyCol->addWidget(emptyDetails_);
    emptyCol->addStretch(1);
    connect(openMovies, &QPushButton::clicked, this, [this] {
        // The desktop functions may be unset; the button then does nothing, as it does when the
        // movies folder is unknown.
        if (desktop_.openFolder && !library_.places().moviesRoot.isEmpty()) desktop_.openFolder(library_.places().moviesRoot);
    });
    connect(addFolder, &QPushButton::clicked, this, [this] { chooseFolder(); });
    connect(rescan, &QPushButton::clicked, this, [this] { library_.scan(); });
    content_->addWidget(empty_);

    scroll_ = new QScrollArea;
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The grid asks for selection through this function and keeps no set of its own, so selection_
    // stays the one source.
    grid_ = new LibraryGrid(*this, [this](const QString& id) { return selection_.count(id) > 0; });
    scroll_->setWidget(grid_);
    grid_->attach(scroll_);
    content_->addWidget(scroll_);
    column->addWidget(content_, 1);
    column->addWidget(divider());

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(10, 10, 10, 10);
    footer->setSpacing(10);
    status_ = new QLabel;
    status_->setFont(captionFont(QFont::Normal));
    QPalette stp = status_->palette();
    stp.setColor(QPalette::WindowText, secondaryText);
    status_->setPalette(stp);
    footer->addWidget(status_);
    footer->addStretch(1);
    folders_ = new QToolButton;
    folders_->setText(QStringLiteral("Cartelle"));
    folders_->setPopupMode(QToolButton::InstantPopup);
    auto* foldersMenu = new QMenu(folders_);
    // Filled anew at each opening, so it shows the folders as they are now.
    connect(foldersMenu, &QMenu::aboutToShow, this, [this, foldersMenu] {
        foldersMenu->clear();
        QMenu* built = makeFoldersMenu(foldersMenu);
        // actions() returns a copy of the list, which makes removing entries during the loop
        // possible. Each action also changes parent: otherwise it would be deleted together with
        // the temporary menu, just as the user is about to choose it.
        for (QAction* a : built->actions()) {
            built->removeAction(a);
            a->setParent(foldersMenu);
            foldersMenu->addAction(a);
        }
        built->deleteLater();
    });
    folders_->setMenu(foldersMenu);
    footer->addWidget(folders_);
    add_ = new QPushButton;
    add_->setDefault(true);
    footer->addWidget(add_);
    column->addLayout(footer);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) {
        searchText_ = t;
        rebuildTiles();
    });
    connect(reread_, &QToolButton::clicked, this, [this] { library_.scan(); });
    connect(add_, &QPushButton::clicked, this, [this] { add(selectedItems()); });
    connect(&library_, &MediaLibrary::itemsChanged, this, &LibraryView::refresh);
    connect(&library_, &MediaLibrary::scanningChanged, this, &LibraryView::scanningChanged);
    connect(&show_, &ShowController::workModeChanged, this, &LibraryView::updateFooter);
    // Pictures arrive one by one, often many in one pass: the waiting tiles
    // are looked at once per pass, not once per picture.
    connect(&thumbnails_, &ThumbnailProvider::thumbnailsChanged, this, [this] {
        if (thumbnailsArrived_) return;
        thumbnailsArrived_ = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the tiles are looked at, so a picture that arrives from now on queues
            // a pass of its own.
            thumbnailsArrived_ = false;
            grid_->updateWaitingTiles();
        });
    });
    // Brings the widgets in line with whatever the library already holds; a first scan waits until
    // the view is shown.
    refresh();
}

LibraryView::~LibraryView() = default;

void LibraryView::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The folders are read when the view is first shown, unless the library was scanned before.
    // Showing it again does not repeat the scan.
    if (!library_.scannedOnce()) library_.scan();
}

// Gets the key when the focused child leaves it unhandled. The button's enabled state carries the
// rule from updateFooter(), so Enter does nothing without a selection or in live mode.
void LibraryView::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && add_->isEnabled()) {
        add_->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

void LibraryView::refresh() {
    reread_->setEnabled(!library_.isScanning());
    rebuildChips();
    rebuildTiles();
    updateEmptyState();
    updateFooter();
}

// The start or end of a scan does not change the list by itself, so chips and tiles are left
// alone; itemsChanged brings those through refresh().
void LibraryView::scanningChanged() {
    reread_->setEnabled(!library_.isScanning());
    updateEmptyState();
    updateFooter();
}

void LibraryView::rebuildChips() {
    // Chips are kept and given their new counts; one is made or dropped only
    // when its category comes or goes, since each new button costs a polish.
    const std::vector<LibraryChip> wanted = libraryChips(library_.items());
    const std::vector<QPushButton*> shown = chips();
    // No stored category gives nullopt, the chip that filters nothing by category. An empty string
    // would still count as a category, so validity is tested rather than the text.
    auto categoryOf = [](QPushButton* b) {
        const QVariant v = b->property("category");
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    // Compares the order too: the same categories in another order go through the rebuild below,
    // which puts the existing buttons back in the new order.
    const bool sameSet = shown.size() == wanted.size() &&
                         std::equal(wanted.begin(), wanted.end(), shown.begin(), [&](const LibraryChip& c, QPushButton* b) {
                             return categoryOf(b) == c.category;
                         });
    if (sameSet) {
        for (size_t i = 0; i < wanted.size(); ++i)
            if (shown[i]->text() != wanted[i].title) shown[i]->setText(wanted[i].title);
        return;
    }
    std::map<std::optional<QString>, QPushButton*> old;
    for (QPushButton* b : shown) old.emplace(categoryOf(b), b);
    while (QLayoutItem* it = chipsLayout_->takeAt(0)) delete it;
    for (const LibraryChip& chip : wanted) {
        QPushButton* b = nullptr;
        if (auto it = old.find(chip.category); it != old.end()) {
            b = it->second;
            old.erase(it);
            if (b->text() != chip.title) b->setText(chip.title);
        } else {
            auto* made = new Chip(chip.title);
            made->setProperty("category", chip.category ? QVariant(*chip.category) : QVariant());
            // Only new chips need this. Kept ones already show the right state, because category_
            // does not change in this method.
            made->setChosen(chip.category == category_);
            made->setCursor(Qt::PointingHandCursor);
            // A copy for the click handler, since the chips in the local list are gone when this
            // method returns.
            const std::optional<QString> value = chip.category;
            connect(made, &QPushButton::clicked, this, [this, value] { chooseCategory(value); });
            b = made;
        }
        chipsLayout_->addWidget(b);
    }
    for (auto& [category, b] : old) {
        // Out of the layout, the button would stay visible at its old place until the deferred
        // deletion, so it is hidden now.
        b->hide();
        b->deleteLater();
    }
    // The loop that emptied the layout also removed the earlier stretch, so exactly one remains,
    // keeping the chips to the left.
    chipsLayout_->addStretch(1);
}

// Returns the buttons in display order. The closing stretch has no widget and is passed over.
std::vector<QPushButton*> LibraryView::chips() const {
    std::vector<QPushButton*> out;
    for (int i = 0; i < chipsLayout_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(chipsLayout_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

void LibraryView::chooseCategory(const std::optional<QString>& category) {
    category_ = category;
    for (QPushButton* b : chips()) {
        const QVariant v = b->property("category");
        const std::optional<QString> value = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        // Chip declares no Q_OBJECT, so qobject_cast could not recognise it. The cast relies on
        // rebuildChips() being the only place that puts buttons into this layout; keep other kinds
        // of button out.
        static_cast<Chip*>(b)->setChosen(value == category_);
    }
    rebuildTiles();
}

void LibraryView::rebuildTiles() { grid_->setItems(visibleLibraryItems(library_.items(), category_, searchText_)); }

// Not a plain getter: it first makes the tiles still waiting, so a call right after a new list
// finds those near the viewport.
std::vector<LibraryTile*> LibraryView::tiles() const { return grid_->made(); }

bool LibraryView::tilesWaiting() const { return grid_->waiting(); }

// Returns null for a file whose tile has not been made, for instance far down the list, even
// though the item is in the grid.
LibraryTile* LibraryView::tileFor(const QString& path) const {
    for (LibraryTile* t : grid_->made())
        if (t->item().path == path) return t;
    return nullptr;
}

bool LibraryView::showsEmptyState() const { return content_->currentWidget() == empty_; }

// Depends on the whole library, not on the filter: a search without matches shows an empty grid
// rather than this page. During a scan the explanation and its buttons are hidden and only the
// title remains.
void LibraryView::updateEmptyState() {
    const bool none = library_.items().empty();
    content_->setCurrentWidget(none ? empty_ : static_cast<QWidget*>(scroll_));
    emptyTitle_->setText(library_.isScanning() ? QStringLiteral("Lettura della libreria…") : QStringLiteral("Libreria vuota"));
    emptyDetails_->setVisible(!library_.isScanning());
}

void LibraryView::updateFooter() {
    status_->setText(libraryStatusText(library_.isScanning(), int(library_.items().size())));
    const int n = int(selectedItems().size());
    add_->setText(libraryAddButtonText(n));
    add_->setEnabled(n > 0 && show_.workMode() != WorkMode::live);
}

std::vector<LibraryItem> LibraryView::selectedItems() const { return selectedLibraryItems(library_.items(), selection_); }

// Live mode is tested here as well as in the footer, because a double click or the tile menu
// arrives without passing the button. The empty line argument leaves the choice of line to the
// controller.
void LibraryView::add(const std::vector<LibraryItem>& items) {
    if (items.empty() || show_.workMode() == WorkMode::live) return;
    std::vector<LibraryPick> picks;
    for (const LibraryItem& i : items) picks.push_back({i.path, i.hasAlpha});
    show_.addFromLibrary(picks, std::nullopt);
}

void LibraryView::addOnLine(const LibraryItem& item, CueLayer line) {
    // The controller refuses it in live.
    show_.addFromLibrary({LibraryPick{item.path, item.hasAlpha}}, line);
}

void LibraryView::revealItem(const LibraryItem& item) {
    if (desktop_.reveal) desktop_.reveal(item.path);
}

// Called from a tile's paint. Without a value the tile draws its waiting ring and is repainted
// after thumbnailsChanged.
std::optional<QImage> LibraryView::thumbnailOf(const LibraryItem& item) {
    return thumbnails_.image(item.path, item.isVideo ? CueKind::video : CueKind::image);
}

// The first request outside a pass queues the end of that pass for the next turn of the event
// loop, so all tiles painted until then share one budget and the refused ones are sure to be taken
// up again.
bool LibraryView::mayDrawTile() {
    if (!drawBudget_.inPass()) QTimer::singleShot(0, this, &LibraryView::endDrawPass);
    return drawBudget_.mayDraw();
}

void LibraryView::drawTileLater(LibraryTile* tile) { drawLater_.emplace_back(tile); }

void LibraryView::endDrawPass() {
    // The pass ends before the repaints are requested, so those tiles count against a fresh
    // budget. Any refused again queue up once more, until none is left.
    drawBudget_.endPass();
    // The list is moved out so that new entries go into an empty one. The clear() matters because
    // a moved-from vector has no guaranteed content.
    const std::vector<QPointer<LibraryTile>> later = std::move(drawLater_);
    drawLater_.clear();
    for (const QPointer<LibraryTile>& tile : later)
        if (tile) tile->update();
}

void LibraryView::tileClicked(const LibraryItem& item, bool toggle) {
    const QString id = item.id();
    if (toggle) {
        // erase() returns how many ids it removed: 1 means the item was selected and now is not, 0
        // means it was not and is inserted.
        if (!selection_.erase(id)) selection_.insert(id);
    } else {
        selection_ = {id};
    }
    grid_->refreshSelection();
    updateFooter();
}

// Entries call the view, not the menu, so they keep working after the toolbar's handler moves them
// to another menu. Each path is copied into its action because the entry list lives only during
// this loop.
QMenu* LibraryView::makeFoldersMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    for (const FolderMenuEntry& e : libraryFolderMenu(library_.folders(), library_.addedFolders())) {
        switch (e.kind) {
        case FolderMenuEntry::Kind::separator: menu->addSeparator(); break;
        case FolderMenuEntry::Kind::open:
            menu->addAction(e.text, this, [this, path = e.path] {
                if (desktop_.openFolder) desktop_.openFolder(path);
            });
            break;
        case FolderMenuEntry::Kind::remove:
            menu->addAction(e.text, this, [this, path = e.path] { library_.removeFolder(path); });
            break;
        case FolderMenuEntry::Kind::add: menu->addAction(e.text, this, [this] { chooseFolder(); }); break;
        }
    }
    return menu;
}

void LibraryView::chooseFolder() {
    if (!desktop_.chooseFolder) return;
    const std::optional<QString> folder = desktop_.chooseFolder();
    // No folder or an empty path leaves the library as it is.
    if (folder && !folder->isEmpty()) library_.addFolder(*folder);
}

}  // namespace zevor::media
