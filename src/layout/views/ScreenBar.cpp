/*
 * Shows a strip of screen tiles and keeps it in step with the show. Each refresh builds a new
 * model from the engine and compares it with the previous one: a change in which screens there
 * are, in their widths or in the add button rebuilds the widgets, other differences only restyle
 * them, and no difference touches no widget. Refreshes are prompted by the engine's change
 * listener, the work mode signal and a timer. Clicks only call the ShowController; the tiles show
 * the result once a refresh has read the engine again.
 */
#include "layout/views/ScreenBar.h"

#include "control/ShowController.h"
#include "layout/setup/StageSymbols.h"
#include "layout/views/LayoutColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace zevor {

namespace {

const QColor kSecondary(154, 154, 154);
const QColor kTertiary(110, 110, 110);

// The thumbnail: black under the live picture, the veil, the dot and the
// border over it; a click picks the target.
class Thumb : public QWidget {
public:
    Thumb(std::function<void(bool ctrl)> clicked, QWidget* parent = nullptr) : QWidget(parent), clicked_(std::move(clicked)) {
        // Autofill paints the Window colour, so a tile without a picture stays black.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        overlay_ = new Overlay(this);
    }
    // Takes the picture as a child, so it is deleted together with the thumbnail. A null picture
    // is ignored and leaves the black background.
    void setPicture(QWidget* picture) {
        if (!picture) return;
        picture->setParent(this);
        // Without this the picture would get the presses meant for mousePressEvent.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->setGeometry(rect());
        // setParent hides a widget, so it has to be shown again.
        picture->show();
        picture_ = picture;
        // A newly parented child is stacked above its siblings and would cover the veil, the dot
        // and the border.
        overlay_->raise();
    }
    void setTile(const screenBar::Tile& t) {
        overlay_->tile = t;
        setToolTip(t.help);
        overlay_->update();
    }

protected:
    // Neither child is in a layout, so both are sized by hand. The overlay exists from the
    // constructor on, while the picture may be absent.
    void resizeEvent(QResizeEvent*) override {
        if (picture_) picture_->setGeometry(rect());
        overlay_->setGeometry(rect());
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) clicked_(e->modifiers().testFlag(Qt::ControlModifier));
    }

private:
    struct Overlay : QWidget {
        explicit Overlay(QWidget* parent) : QWidget(parent) {
            setAttribute(Qt::WA_TransparentForMouseEvents);
            // Leaves the overlay's background unpainted, so the picture shows through wherever
            // nothing is drawn.
            setAttribute(Qt::WA_NoSystemBackground);
        }
        // Paints from the back forwards: veil and word, then dot, then border, so the border stays
        // visible on a screen that is off.
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            const QRectF r = rect();
            if (tile.off) {
                // Alpha 191 of 255 is about 75% black, which leaves the picture faintly visible.
                p.fillRect(r, QColor(0, 0, 0, 191));
                QFont f = font();
                f.setPixelSize(10);
                f.setWeight(QFont::Black);
                p.setFont(f);
                p.setPen(layoutColors::danger);
                p.drawText(r, Qt::AlignCenter, QStringLiteral("SPENTO"));
            }
            if (tile.dot) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(layoutColors::danger);
                // Keeps the 7 px dot 4 px from the top and right edges: in a tile 100 wide it
                // spans 89 to 96.
                p.drawEllipse(QRectF(r.right() - 4 - 7, r.top() + 4, 7, 7));
                p.setRenderHint(QPainter::Antialiasing, false);
            }
            p.setBrush(Qt::NoBrush);
            if (tile.isTarget) {
                p.setPen(QPen(layoutColors::preview, 3));
                // A stroke is centred on its path, so insetting by half the pen width (1.5 for 3
                // px, 0.5 for 1 px below) keeps the whole border inside the widget.
                p.drawRect(r.adjusted(1.5, 1.5, -1.5, -1.5));
            } else {
                QColor c = tile.color;
                c.setAlphaF(0.6f);
                p.setPen(QPen(c, 1));
                p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
        screenBar::Tile tile;
    };

    std::function<void(bool)> clicked_;
    QWidget* picture_ = nullptr;
    Overlay* overlay_ = nullptr;
};

QToolButton* iconButton(const QString& text) {
    auto* b = new QToolButton;
    b->setText(text);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    QFont f = b->font();
    f.setPixelSize(10);
    b->setFont(f);
    return b;
}

// The dashed add button.
class AddButton : public QToolButton {
public:
    AddButton() {
        setFixedSize(70, 74);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(screenBar::addHelp());
        setText(QStringLiteral("Schermo"));
        setAccessibleName(QStringLiteral("Schermo"));
    }

protected:
    // Draws the whole button without calling the base class, so the style adds no frame or pressed
    // look of its own.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(layoutColors::border, 1);
        // Dash lengths count in pen widths; with a 1 px pen this is 4 px drawn and 3 px left open.
        pen.setDashPattern({4, 3});
        p.setPen(pen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(kSecondary);
        QFont f = font();
        f.setPixelSize(18);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.drawText(QRectF(0, 14, width(), 24), Qt::AlignCenter, QStringLiteral("+"));
        f.setPixelSize(10);
        p.setFont(f);
        p.drawText(QRectF(0, 42, width(), 16), Qt::AlignCenter, text());
    }
};

}  // namespace

// The order counts at the end: row_, listener_ and ticker_ are set before the first refresh(),
// which fills row_ and returns at once while listener_ is negative.
ScreenBar::ScreenBar(ShowController& show, Thumbnail thumbnail, QWidget* parent)
    : QWidget(parent), show_(show), thumbnail_(std::move(thumbnail)) {
    setObjectName(QStringLiteral("screenBar"));
    setFixedHeight(98);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, layoutColors::panel);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 0, 8, 0);
    outer->setSpacing(6);

    auto* caption = new QWidget;
    caption->setFixedWidth(92);
    auto* lines = new QVBoxLayout(caption);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto label = [](const QString& text, int px, QFont::Weight w, const QColor& c) {
        auto* l = new QLabel(text);
        QFont f = l->font();
        f.setPixelSize(px);
        f.setWeight(w);
        l->setFont(f);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(c.name()));
        return l;
    };
    lines->addStretch(1);
    lines->addWidget(label(screenBar::captionTitle(), 10, QFont::Black, kSecondary));
    lines->addWidget(label(screenBar::captionClick(), 9, QFont::Normal, kSecondary));
    lines->addWidget(label(screenBar::captionModifier(), 9, QFont::Normal, kTertiary));
    lines->addStretch(1);
    outer->addWidget(caption);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    row_ = new QHBoxLayout(strip);
    row_->setContentsMargins(0, 4, 0, 4);
    row_->setSpacing(6);
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);

    listener_ = show_.engine().addChangeListener([this] { follow_.request(); });
    // A controller going first takes its engine and the listener with it.
    connect(&show_, &QObject::destroyed, this, [this] {
        // A negative listener_ marks the controller as gone: refresh() returns on it and the
        // destructor skips the removal, so neither reaches through show_.
        listener_ = -1;
        ticker_->stop();
    });
    connect(&show_, &ShowController::workModeChanged, this, &ScreenBar::refresh);
    // Fades do not notify: their state is looked at ten times a second.
    ticker_ = new QTimer(this);
    ticker_->setInterval(100);
    connect(ticker_, &QTimer::timeout, this, &ScreenBar::refresh);
    ticker_->start();
    refresh();
}

ScreenBar::~ScreenBar() {
    // The callback captures this, so it is removed before the members it uses are destroyed.
    if (listener_ >= 0) show_.engine().removeChangeListener(listener_);
}

void ScreenBar::refresh() {
    if (listener_ < 0) return;
    ++refreshes_;
    const auto& engine = show_.engine();
    screenBar::Bar next = screenBar::make(engine.layout(), engine.targetScreens(), engine.clipStates(), show_.workMode());
    // "same" means the existing widgets can be kept. tiles_ is empty before the first build, so
    // the first pass rebuilds even if the new model equals the default bar_.
    bool same = next.tiles.size() == bar_.tiles.size() && next.addButton == bar_.addButton && !tiles_.empty();
    for (size_t i = 0; same && i < next.tiles.size(); ++i)
        same = next.tiles[i].screen == bar_.tiles[i].screen && next.tiles[i].tileWidth == bar_.tiles[i].tileWidth &&
               next.tiles[i].thumbnailWidth == bar_.tiles[i].thumbnailWidth;
    const bool changed = !same || next.tiles != bar_.tiles;
    // Must come before the calls below, since rebuild() and the restyling loop read bar_. For
    // example, a renamed screen keeps "same" true and is only restyled, while a thumbnail width
    // going from 100 to 120 leads to a rebuild.
    bar_ = std::move(next);
    if (!same) rebuild();
    else if (changed)
        for (size_t i = 0; i < tiles_.size(); ++i) update(bar_.tiles[i], tiles_[i]);
}

// Empties the row and makes every tile anew, asking thumbnail_ for new pictures as well; that is
// why refresh() avoids it when only names, colours or states differ.
void ScreenBar::rebuild() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Hidden at once so old tiles do not show beside new ones. The deletion is deferred,
            // so a button whose click handler is still running would survive a rebuild.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the item, and deleting it does not delete its widget.
        delete item;
    }
    tiles_.clear();
    add_ = nullptr;
    for (const auto& t : bar_.tiles) {
        TileWidgets w;
        w.tile = new QWidget;
        w.tile->setObjectName(QStringLiteral("screenTile"));
        w.tile->setFixedWidth(int(std::round(t.tileWidth)));
        auto* col = new QVBoxLayout(w.tile);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        const auto screen = t.screen;
        // The id is captured by value because bar_ is replaced on each refresh. Ctrl is dropped on
        // the tile without an id, so a click there is a plain selection.
        auto* thumb = new Thumb([this, screen](bool ctrl) { show_.selectTarget(screen, ctrl && screen.has_value()); });
        thumb->setFixedSize(int(std::round(t.thumbnailWidth)), int(screenBar::kThumbnailHeight));
        if (thumbnail_) thumb->setPicture(thumbnail_(screen));
        w.thumbnail = thumb;
        col->addWidget(thumb, 0, Qt::AlignHCenter);
        auto* nameRow = new QHBoxLayout;
        nameRow->setSpacing(4);
        auto* dot = new QLabel;
        dot->setObjectName(QStringLiteral("dot"));
        dot->setFixedSize(7, 7);
        nameRow->addWidget(dot);
        w.name = new QLabel;
        QFont f = w.name->font();
        f.setPixelSize(10);
        w.name->setFont(f);
        nameRow->addWidget(w.name, 1);
        // The tile for all screens gets no buttons; its eye and fade stay null, which update()
        // tests for.
        if (screen) {
            w.eye = iconButton(QString());
            w.fade = iconButton(QStringLiteral("◐"));
            w.fade->setToolTip(screenBar::fadeHelp());
            const QUuid id = *screen;
            // Flips the value the StageScreen holds at the time of the click, not the one last
            // drawn.
            connect(w.eye, &QToolButton::clicked, this,
                    [this, id] { show_.updateScreen(id, [](StageScreen& s) { s.enabled = !s.enabled; }); });
            connect(w.fade, &QToolButton::clicked, this, [this, id] { show_.fadeOutScreen(id); });
            nameRow->addWidget(w.eye);
            nameRow->addWidget(w.fade);
        }
        col->addLayout(nameRow);
        row_->addWidget(w.tile);
        update(t, w);
        tiles_.push_back(w);
    }
    if (bar_.addButton) {
        add_ = new AddButton;
        add_->setObjectName(QStringLiteral("addScreen"));
        connect(add_, &QToolButton::clicked, this, [this] {
            // Set before the editor is made visible, so the request already stands when the editor
            // appears.
            show_.setAddScreenRequested(true);
            show_.setLayoutEditorVisible(true);
        });
        row_->addWidget(add_);
    }
    // Packs the tiles to the left. The next rebuild removes it as an item without a widget.
    row_->addStretch(1);
}

// Applies one model tile to its widgets, for new and for changed tiles alike. The cast holds
// because rebuild() stores nothing but a Thumb in thumbnail.
void ScreenBar::update(const screenBar::Tile& t, TileWidgets& w) {
    static_cast<Thumb*>(w.thumbnail)->setTile(t);
    w.name->setText(t.name);
    QFont f = w.name->font();
    f.setWeight(t.isTarget ? QFont::Black : QFont::DemiBold);
    w.name->setFont(f);
    w.name->setStyleSheet(t.isTarget ? QStringLiteral("color: %1;").arg(layoutColors::preview.name())
                                     : QStringLiteral("color: white;"));
    // TileWidgets keeps no pointer to the dot, so it is found by the object name rebuild() gave
    // it.
    if (auto* dot = w.tile->findChild<QLabel*>(QStringLiteral("dot")))
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(t.color.name()));
    if (w.eye) {
        const QSize side(14, 14);
        w.eye->setIconSize(side);
        w.eye->setIcon(stageSymbols::tinted(stageSymbols::icon(t.off ? QStringLiteral("eye.slash") : QStringLiteral("eye")),
                                            side, w.eye->palette().color(QPalette::ButtonText)));
        w.eye->setToolTip(t.eyeHelp);
    }
}

}  // namespace zevor
