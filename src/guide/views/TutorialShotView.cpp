/*
 * Fits a picture into the widget and paints it with one lit, framed area. pictureRect() places the
 * picture for the widget's current size, frameRect() maps the highlight's fractions onto that
 * rectangle, and paintEvent() draws from both. The large_ flag chooses between a card capped in
 * height and a big view that centres its picture. A left release inside the widget emits
 * clicked(), and what happens next is left to whoever is connected.
 */
#include "guide/views/TutorialShotView.h"

#include "shell/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace zevor {

TutorialShotView::TutorialShotView(const TutorialShot& shot, QImage picture, bool large, QWidget* parent)
    : QWidget(parent), shot_(shot), picture_(std::move(picture)), large_(large) {
    setObjectName(large ? QStringLiteral("tutorialShotLarge") : QStringLiteral("tutorialShot"));
    // Kept beside the widget's own maximum so that heightForWidth() never asks the layout for more
    // height than a card may have.
    maxHeight_ = large ? QWIDGETSIZE_MAX : 340;
    if (!large) setMaximumHeight(340);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (picture_.isNull()) setFixedHeight(0);
    setCursor(large ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

QSize TutorialShotView::sizeHint() const {
    if (picture_.isNull()) return {0, 0};
    const int w = large_ ? 1264 : 600;
    return {w, heightForWidth(w)};
}

int TutorialShotView::heightForWidth(int w) const {
    if (picture_.isNull() || picture_.width() == 0) return 0;
    // A 1200 × 800 picture in a card 600 wide wants 400, is cut to 340, and pictureRect() then
    // shrinks it to 510 × 340.
    return std::min(maxHeight_, int(std::ceil(double(w) * picture_.height() / picture_.width())));
}

QRectF TutorialShotView::pictureRect() const {
    if (picture_.isNull()) return {};
    QSizeF s = QSizeF(picture_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    // Placed at the left in a card, centred in the enlarged sheet.
    const double x = large_ ? (width() - s.width()) / 2.0 : 0.0;
    const double y = large_ ? (height() - s.height()) / 2.0 : 0.0;
    return {QPointF(x, y), s};
}

QRectF TutorialShotView::frameRect() const {
    if (!shot_.highlight || picture_.isNull()) return {};
    const QRectF p = pictureRect();
    const QRectF& h = *shot_.highlight;
    return QRectF(p.x() + h.x() * p.width(), p.y() + h.y() * p.height(), h.width() * p.width(), h.height() * p.height())
        .adjusted(-4, -4, 4, 4);
}

void TutorialShotView::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF r = pictureRect();
    QPainterPath clip;
    clip.addRoundedRect(r, 8, 8);
    p.save();
    p.setClipPath(clip);
    p.drawImage(r, picture_);
    if (shot_.highlight) {
        const QRectF f = frameRect();
        QPainterPath dim;
        dim.setFillRule(Qt::OddEvenFill);
        dim.addRect(r);
        // With odd-even filling the area inside both shapes stays unpainted, which leaves the
        // highlight undimmed.
        dim.addRoundedRect(f, 6, 6);
        p.fillPath(dim, QColor(0, 0, 0, int(0.38 * 255)));
    }
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, int(0.12 * 255)), 1));
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (shot_.highlight) {
        const QRectF f = frameRect();
        // The glow: wider, fainter strokes of the orange under the frame.
        QColor glow = Theme::preview;
        // The widest stroke goes first: i = 3 adds 9 to the width at alpha 0.144, i = 1 adds 3 at
        // alpha 0.432.
        for (int i = 3; i >= 1; --i) {
            glow.setAlphaF(0.8 * 0.18 * (4 - i));
            p.setPen(QPen(glow, frameWidth() + i * 3.0));
            p.drawRoundedRect(f, 6, 6);
        }
        p.setPen(QPen(Theme::preview, frameWidth()));
        p.drawRoundedRect(f, 6, 6);
    }
}

void TutorialShotView::mouseReleaseEvent(QMouseEvent* e) {
    // A press that is dragged out of the view before the release is no click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QWidget::mouseReleaseEvent(e);
}

}  // namespace zevor
