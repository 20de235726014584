/*
 * Puts each identification card in a window of its own and takes the windows down after kSeconds.
 * show() first clears the previous set, then places the new windows and schedules one close task;
 * hide() undoes all of it and can be called at any time. While cards are up, an application event
 * filter notices other windows being shown and queues a raise of the cards. The windows delete
 * themselves on closing, so they are held as QPointers that may turn null.
 */
#include "layout/views/ScreenIdentifier.h"

#include "control/Diagnostics.h"
#include "platform/Time.h"
#include "platform/qt/QtDisplays.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace zevor {

// Every measure follows the smaller side, so a card keeps its look on wide and tall screens. At
// 1920 x 1080, s is 1080 and the outline 12.96; at 300 x 200 the outline would be 2.4 and is
// lifted to 4.
CardMetrics CardMetrics::of(QSizeF size) {
    CardMetrics m;
    m.s = std::min(size.width(), size.height());
    m.outline = std::max(4.0, 0.012 * m.s);
    m.margin = 0.02 * m.s;
    m.radius = 0.03 * m.s;
    m.numberFont = 0.42 * m.s;
    m.titleFont = 0.075 * m.s;
    m.subtitleFont = 0.045 * m.s;
    m.detailFont = 0.032 * m.s;
    return m;
}

IdentifyCardView::IdentifyCardView(IdentificationCard card, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint),
      card_(std::move(card)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    // The windows are made without a parent, so the close() in hide() is what frees them.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(ScreenIdentifier::windowTitle());
}

QColor IdentifyCardView::accent(bool highlighted) {
    return highlighted ? QColor::fromRgbF(0.13f, 0.77f, 0.37f) : QColor(142, 142, 147);
}

namespace {

// The default font, or one the set-up installs where the default lacks a
// character of `text` (the dash of a display without outputs).
QFont covering(const QString& text) {
    QFont f;
    const QFontMetricsF fm(f);
    // Goes by whole code points, so a character stored as a surrogate pair is looked up as one.
    for (const char32_t c : text.toUcs4())
        if (!QChar::isSpace(c) && !fm.inFontUcs4(c)) {
            f.setFamilies({QStringLiteral("DejaVu Sans")});
            break;
        }
    return f;
}

// A font of `size` pixels shrunk (down to `least` of it) until `text` fits `width` on `lines` lines.
QFont fitted(const QString& text, double size, double least, double width, QFont::Weight weight, int lines = 1) {
    QFont f = covering(text);
    f.setWeight(weight);
    const double floor = size * least;
    // Shrinks by 5% a step: from 100 px it tries 100, 95, 90 and so on. For several lines the
    // unwrapped length is compared with their widths added up, which only estimates where the
    // wrapping will fall.
    for (double px = size; px >= floor; px *= 0.95) {
        f.setPixelSize(std::max(1, int(std::lround(px))));
        if (QFontMetricsF(f).horizontalAdvance(text) <= width * lines) return f;
    }
    // Nothing fitted, so the least size is used even though the text may be too wide. A pixel size
    // must be above zero, hence the 1.
    f.setPixelSize(std::max(1, int(std::lround(floor))));
    return f;
}

}  // namespace

void IdentifyCardView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const CardMetrics m = CardMetrics::of(r.size());
    const QColor accentColor = accent(card_.highlighted);
    p.fillRect(r, QColor(0, 0, 0, int(std::lround(0.72 * 255))));
    // Half the outline is added because the stroke is centred on its path. With s = 1000 the
    // margin is 20 and the outline 12, so the path lies at 26 and the stroke covers 20 to 32.
    const double inset = m.margin + m.outline / 2;
    p.setPen(QPen(accentColor, m.outline));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), m.radius, m.radius);

    // Leaves 0.06 s between border and text: for s = 1000, 92 px go on each side.
    const double width = r.width() - 2 * (m.margin + m.outline + 0.06 * m.s);
    struct Line {
        QString text;
        QFont font;
        QColor color;
        int lines;
    };
    std::vector<Line> column{
        {card_.number, fitted(card_.number, m.numberFont, 0.3, width, QFont::Black), accentColor, 1},
        {card_.title, fitted(card_.title, m.titleFont, 0.4, width, QFont::Bold), Qt::white, 1},
        {card_.subtitle, fitted(card_.subtitle, m.subtitleFont, 0.4, width, QFont::Medium), QColor(255, 255, 255, 217), 1},
    };
    if (!card_.detail.isEmpty())
        column.push_back({card_.detail, fitted(card_.detail, m.detailFont, 0.4, width, QFont::Normal, 2),
                          QColor(255, 255, 255, 153), 2});
    const double spacing = 0.02 * m.s;
    // Starts one gap below zero because the loop adds a gap for each line. Heights of 100, 50 and
    // 30 with a spacing of 10 give 200: 180 of text and two gaps.
    double total = -spacing;
    std::vector<double> heights;
    for (const auto& l : column) {
        const double h = QFontMetricsF(l.font).height() * l.lines;
        heights.push_back(h);
        total += h + spacing;
    }
    double y = r.center().y() - total / 2;
    for (size_t i = 0; i < column.size(); ++i) {
        p.setFont(column[i].font);
        p.setPen(column[i].color);
        const QRectF box(r.center().x() - width / 2, y, width, heights[i]);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | (column[i].lines > 1 ? Qt::TextWordWrap : 0),
                   column[i].text);
        y += heights[i] + spacing;
    }
}

ScreenIdentifier::ScreenIdentifier(Scheduler& scheduler, Diagnostics* log, QObject* parent)
    : QObject(parent), scheduler_(scheduler), log_(log) {
    screenFor = [](uint32_t id) { return screenForDisplay(id); };
}

// Cancels the close task and closes the windows, which no parent would clean up.
ScreenIdentifier::~ScreenIdentifier() { hide(); }

// Turns the card's offset inside its display into logical units and adds it to the screen's
// origin. With a ratio of 2, an offset of (100, 100) and a size of 800 x 600 become (50, 50) and
// 400 x 300.
QRect ScreenIdentifier::placed(const IdentificationCard& card, const std::function<QScreen*(uint32_t)>& screenFor) {
    if (!card.displayID || !screenFor) return card.frame;
    QScreen* screen = screenFor(*card.displayID);
    if (!screen) return card.frame;
    const double dpr = std::max(0.01, screen->devicePixelRatio());
    const QPoint offset = card.frame.topLeft() - card.displayFrame.topLeft();
    const QPoint origin = screen->geometry().topLeft();
    return QRect(origin + QPoint(int(std::lround(offset.x() / dpr)), int(std::lround(offset.y() / dpr))),
                 QSize(int(std::lround(card.frame.width() / dpr)), int(std::lround(card.frame.height() / dpr))));
}

void ScreenIdentifier::show(const std::vector<IdentificationCard>& cards) {
    // Also cancels the earlier close task, so a second call 4 seconds after the first keeps its
    // cards until second 10, not 6.
    hide();
    if (!cards.empty() && QGuiApplication::platformName() == u"wayland" && !waylandNoted_ && log_) {
        waylandNoted_ = true;
        log_->log(QStringLiteral("Uscite"),
                  QStringLiteral("Su Wayland le schede di identificazione possono non comparire sul loro schermo"));
    }
    for (const auto& card : cards) {
        auto* view = new IdentifyCardView(card);
        const QRect frame = placed(card, screenFor);
        if (card.displayID && screenFor)
            if (QScreen* screen = screenFor(*card.displayID)) view->setScreen(screen);
        view->setGeometry(frame);
        view->show();
        view->raise();
        windows_.emplace_back(view);
    }
    if (!windows_.empty()) qApp->installEventFilter(this);
    closeTask_ = scheduler_.after(kSeconds, [self = QPointer<ScreenIdentifier>(this)] {
        if (!self) return;
        // The task is already running, so its id is dropped before hide() could try to cancel it.
        self->closeTask_.reset();
        self->hide();
    });
}

void ScreenIdentifier::hide() {
    if (closeTask_) scheduler_.cancel(*closeTask_);
    closeTask_.reset();
    for (auto& w : windows_)
        if (w) w->close();
    windows_.clear();
    // The application object may already be gone when this runs from the destructor.
    if (qApp) qApp->removeEventFilter(this);
}

bool ScreenIdentifier::isCard(const QObject* window) const {
    // A show event can arrive for the widget or for its native window, so both are compared.
    for (const auto& w : windows_)
        if (w && (w.data() == window || w->windowHandle() == window)) return true;
    return false;
}

bool ScreenIdentifier::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWindowType() && !windows_.empty() && !isCard(watched) &&
        !raisePending_) {
        // Several windows shown in one turn lead to a single raise. It is queued so that it runs
        // after the new window's show event has been handled; the event itself is passed on.
        raisePending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                raisePending_ = false;
                raiseAll();
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

std::vector<IdentificationCard> ScreenIdentifier::shown() const {
    std::vector<IdentificationCard> out;
    for (const auto& w : windows_) {
        if (!w) continue;
        IdentificationCard c = w->card();
        // Replaces the requested frame with the one the window really has.
        c.frame = w->geometry();
        out.push_back(c);
    }
    return out;
}

void ScreenIdentifier::raiseAll() {
    for (auto& w : windows_)
        if (w) w->raise();
}

}  // namespace zevor
