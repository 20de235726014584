/*
 * Draws a dot beside a text label and keeps both in step with the remote control's state.
 * refresh() reads that state against the media clock and settles the dot's colour; painting uses
 * only the stored colour. The owner has to keep calling refresh() after construction, or a yellow
 * dot never fades.
 */
#include "app/RemoteStatusBadge.h"

#include "shell/Texts.h"
#include "shell/RemoteControlApi.h"
#include "shell/Theme.h"
#include "platform/Time.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace zevor {

RemoteStatusBadge::RemoteStatusBadge(RemoteControlApi& remote, const MediaClock& clock,
                                     std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), remote_(remote), clock_(clock), onClick_(std::move(onClick)) {
    auto* l = new QHBoxLayout(this);
    // The dot is painted from x 2 to 9, so a left margin of 13 keeps the label clear of it.
    l->setContentsMargins(13, 0, 4, 0);
    label_ = new QLabel(this);
    l->addWidget(label_);
    setToolTip(texts::remoteBadgeTip);
    setCursor(Qt::PointingHandCursor);
    refresh();
}

QColor RemoteStatusBadge::colorFor(bool active, std::optional<double> lastActivity, double now) {
    if (lastActivity && now - *lastActivity >= 0 && now - *lastActivity < 0.4) return QColor::fromRgbF(1, 0.85f, 0.1f);
    if (active) return Theme::program;
    return QColor(128, 128, 128);
}

void RemoteStatusBadge::refresh() {
    const QColor dot = colorFor(remote_.isActive(), remote_.lastActivity(), clock_.now());
    // Set before the early return, so the text follows a change that leaves the colour alone.
    label_->setText(remote_.statusLabel());
    // Idle, nothing is drawn: a repaint recomposes the whole main window.
    if (dot == dot_) return;
    dot_ = dot;
    update();
}

QString RemoteStatusBadge::label() const { return label_->text(); }

void RemoteStatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dot_);
    p.drawEllipse(QRectF(2, height() / 2.0 - 3.5, 7, 7));
}

void RemoteStatusBadge::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onClick_) onClick_();
}

}  // namespace zevor
