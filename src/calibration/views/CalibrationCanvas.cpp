/*
 * Shows the camera's picture and, once the controller has a map, the lit zone, the projected grid
 * and four corner handles that can be dragged. The controller owns all of that data: its signals
 * lead to refresh, which lays out the labels and asks for a repaint, and paintEvent reads the
 * current state. Drags go the other way, from widget pixels to fractions of the photo handed to
 * setCorner. Drawing, hit testing and dragging all rest on photoRect, so they agree on where the
 * photo lies.
 */
#include "calibration/views/CalibrationCanvas.h"

#include "calibration/CalibrationController.h"
#include "model/Output.h"
#include "platform/Settings.h"
#include "shell/Theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace zevor {

namespace {
const QString kShowLitKey = QStringLiteral("calibrationShowLit");
const QColor kOrange = QColor::fromRgbF(1.0f, 0.58f, 0.0f);

// The switch's black, rounded backdrop.
class Backdrop final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Alpha 153 of 255 is 60 % opaque, so the picture shows through.
        p.setBrush(QColor(0, 0, 0, 153));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};
}  // namespace

CalibrationCanvas::CalibrationCanvas(CalibrationController& calib, SettingsStore* settings, QWidget* parent)
    : QWidget(parent), calib_(calib), settings_(settings) {
    setMinimumWidth(560);
    setMouseTracking(false);
    // Without settings the switch keeps its default and its state is not saved.
    if (settings_) showLit_ = settings_->boolean(kShowLitKey, true);

    switchBox_ = new Backdrop(this);
    auto* row = new QHBoxLayout(switchBox_);
    row->setContentsMargins(8, 8, 8, 8);
    switch_ = new QCheckBox(QStringLiteral("Mostra zona illuminata"), switchBox_);
    switch_->setChecked(showLit_);
    row->addWidget(switch_);
    // Connected after setChecked, so restoring the saved state does not write it back.
    connect(switch_, &QCheckBox::toggled, this, &CalibrationCanvas::setShowLit);

    caption_ = new QLabel(this);
    QFont small = caption_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    caption_->setFont(small);
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, QColor(170, 170, 170));
    caption_->setPalette(pal);
    caption_->setWordWrap(true);

    // The overlay is converted once per change rather than at each paint. A null image stands for
    // no overlay.
    const auto takeTint = [this] {
        tint_ = calib_.overlay() ? calib_.overlay()->convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    };
    // Connected before refresh is. Qt calls slots in the order of connection, so tint_ is already
    // new when refresh runs for the same signal.
    connect(&calib_, &CalibrationController::overlayChanged, this, takeTint);
    takeTint();
    for (auto signal : {&CalibrationController::mapChanged, &CalibrationController::previewChanged,
                        &CalibrationController::whiteImageChanged, &CalibrationController::overlayChanged,
                        &CalibrationController::quadChanged, &CalibrationController::gridSizeChanged})
        connect(&calib_, signal, this, &CalibrationCanvas::refresh);
    refresh();
}

// The presence of a map is the only thing that sets the mode; caption, switch, picture, grid and
// handles all follow it.
bool CalibrationCanvas::resultMode() const { return calib_.map().has_value(); }

void CalibrationCanvas::setShowLit(bool on) {
    if (settings_) settings_->setValue(kShowLitKey, on);
    // setChecked emits toggled, which enters this method again with the same value. That inner
    // call finds the switch already right, sets showLit_ and repaints; the outer one then returns
    // at the next line.
    if (switch_->isChecked() != on) switch_->setChecked(on);
    if (on == showLit_) return;
    showLit_ = on;
    update();
}

QString CalibrationCanvas::caption() const {
    return resultMode() ? QStringLiteral("Verde: dove la camera vede il proiettore. Trascina gli angoli arancioni sui "
                                         "bordi della superficie.")
                        : QStringLiteral("Anteprima della camera: inquadra tutta la superficie.");
}

void CalibrationCanvas::refresh() {
    caption_->setText(caption());
    switchBox_->setVisible(resultMode());
    // The new caption may wrap to another height, so the children are placed again. resizeEvent
    // must go on ignoring its argument, since it gets null here.
    resizeEvent(nullptr);
    update();
}

const QImage* CalibrationCanvas::picture() const {
    const auto& p = resultMode() ? calib_.whiteImage() : calib_.preview();
    return p && !p->isNull() ? &*p : nullptr;
}

// The largest rectangle of the given aspect, centred in size. For 800 x 450 and 4:3 the width is
// min(800, 600) = 600, the height 450 and the left edge 100.
QRectF CalibrationCanvas::fit(QSizeF size, double aspect) {
    const double w = std::min(size.width(), aspect * size.height());
    const double h = w / aspect;
    return {(size.width() - w) / 2, (size.height() - h) / 2, w, h};
}

QRectF CalibrationCanvas::photoRect() const {
    // Used while there is no picture, so the grid and the handles still have a place.
    double aspect = 4.0 / 3.0;
    if (const QImage* p = picture()) aspect = double(p->width()) / std::max(1, p->height());
    return fit(QSizeF(size()), aspect);
}

QPointF CalibrationCanvas::handleCentre(int corner) const {
    const QRectF r = photoRect();
    const QPointF q = calib_.quad()[size_t(corner)];
    // The quad is held in fractions of the photo: 0.25 in a photo that starts at 100 and is 600
    // wide lands at 250.
    return {r.x() + q.x() * r.width(), r.y() + q.y() * r.height()};
}

std::vector<std::vector<QPointF>> CalibrationCanvas::gridLines() const {
    const int n = calib_.gridSize();
    const auto points = calib_.cameraGrid(n);
    // The indexing below needs exactly n * n points, row after row; with n = 3, row 1 and column 2
    // is point 5. The result is n rows followed by n columns, here six lines of three points.
    if (!points || n < 2 || points->size() != size_t(n) * size_t(n)) return {};
    const QRectF r = photoRect();
    const auto at = [&](int row, int col) {
        const QPointF p = (*points)[size_t(row * n + col)];
        return QPointF(r.x() + p.x() * r.width(), r.y() + p.y() * r.height());
    };
    std::vector<std::vector<QPointF>> lines;
    for (int row = 0; row < n; ++row) {
        lines.emplace_back();
        for (int col = 0; col < n; ++col) lines.back().push_back(at(row, col));
    }
    for (int col = 0; col < n; ++col) {
        lines.emplace_back();
        for (int row = 0; row < n; ++row) lines.back().push_back(at(row, col));
    }
    return lines;
}

const QImage& CalibrationCanvas::cachedPhoto(const QImage& picture, QSize size) {
    const bool lit = resultMode() && showLit_ && !tint_.isNull();
    // 0 stands for no tint, so turning the switch changes the key and the image is built anew.
    const qint64 tintKey = lit ? tint_.cacheKey() : 0;
    PhotoCache& b = photoCache_;
    const qreal dpr = std::max<qreal>(1, devicePixelRatioF());
    // The scaled photo is reused while picture, tint, size and pixel ratio stay the same, so
    // dragging a handle does not scale it again.
    if (b.picture == picture.cacheKey() && b.tint == tintKey && b.size == size && b.image.devicePixelRatio() == dpr &&
        !b.image.isNull())
        return b.image;
    // A cell of 600 x 450 at ratio 2 gets 1200 x 900 pixels. With the ratio set on the image, the
    // painter below still works in widget units.
    b.image = QImage((QSizeF(size) * dpr).toSize(), QImage::Format_RGB32);
    b.image.setDevicePixelRatio(dpr);
    b.image.fill(Qt::black);
    QPainter p(&b.image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), picture);
    if (lit) {
        // Each camera pixel a sharp block.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), tint_);
    }
    b.picture = picture.cacheKey();
    b.tint = tintKey;
    b.size = size;
    return b.image;
}

void CalibrationCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const QRectF r = photoRect();
    const QRect cell = r.toAlignedRect();
    const QImage* picture = this->picture();
    if (picture && r.width() >= 1 && r.height() >= 1) {
        const QImage& b = cachedPhoto(*picture, cell.size());
        // Drawn at its own size (a copy), into the aligned cell of the photo rectangle.
        p.drawImage(cell.topLeft(), b);
    } else {
        p.setPen(QColor(170, 170, 170));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Nessuna immagine dalla camera"));
        // The zone stays visible without a photo, drawn straight to the widget and not through the
        // cache.
        if (resultMode() && showLit_ && !tint_.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.drawImage(r, tint_);
        }
    }
    if (!resultMode()) return;
    p.setRenderHint(QPainter::Antialiasing);
    QColor stroke = kOrange;
    stroke.setAlphaF(0.9f);
    QPen pen(stroke, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Segment by segment (the rows and columns of a projective grid are straight): one path of
    // every crossing row and column costs the stroker several times as much.
    std::vector<QLineF> segments;
    for (const auto& line : gridLines())
        for (size_t i = 1; i < line.size(); ++i) segments.emplace_back(line[i - 1], line[i]);
    p.drawLines(segments.data(), int(segments.size()));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(kOrange);
    for (int i = 0; i < 4; ++i)
        p.drawEllipse(handleCentre(i), handleDiameter / 2, handleDiameter / 2);
}

void CalibrationCanvas::resizeEvent(QResizeEvent*) {
    switchBox_->adjustSize();
    switchBox_->move(width() - switchBox_->width() - 8, 8);
    const int w = std::max(0, width() - 16);
    // The width comes first because the wrapped text's height depends on it, and the caption's
    // place depends on that height: in a canvas 600 high, a caption of 30 sits at 562.
    caption_->setFixedWidth(w);
    caption_->adjustSize();
    caption_->move(8, height() - caption_->height() - 8);
}

int CalibrationCanvas::handleAt(QPointF p) const {
    if (!resultMode()) return -1;
    // The last drawn is on top.
    for (int i = 3; i >= 0; --i) {
        // Compares squared distances, so no root is needed; the rim counts as a hit.
        const QPointF d = p - handleCentre(i);
        if (d.x() * d.x() + d.y() * d.y() <= (handleDiameter / 2) * (handleDiameter / 2)) return i;
    }
    return -1;
}

void CalibrationCanvas::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? handleAt(event->position()) : -1;
    pressPoint_ = event->position();
    dragging_ = false;
    // Kept for the whole drag, so a photo that changes shape meanwhile does not shift the corner
    // under the pointer.
    dragRect_ = photoRect();
}

void CalibrationCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ < 0) return;
    const QPointF l = event->position();
    if (!dragging_) {
        const QPointF d = l - pressPoint_;
        // A press that hardly moves leaves the corner alone. Past the threshold dragging_ stays
        // set, and small moves count too.
        if (std::hypot(d.x(), d.y()) < dragThreshold) return;
        dragging_ = true;
    }
    if (dragRect_.width() <= 0 || dragRect_.height() <= 0) return;
    const double u = (l.x() - dragRect_.x()) / dragRect_.width();
    const double v = (l.y() - dragRect_.y()) / dragRect_.height();
    // Outside the photo the corner sticks to its edge: with the photo from 100 to 700, a pointer
    // at 750 gives 1.083, held at 1.
    calib_.setCorner(pressed_, QPointF(std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0)));
}

void CalibrationCanvas::mouseReleaseEvent(QMouseEvent*) {
    pressed_ = -1;
    dragging_ = false;
}

bool CalibrationCanvas::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = handleAt(help->pos());
        if (i >= 0) QToolTip::showText(help->globalPos(), QString::fromUtf8(OutputMapping::cornerNames[i]), this);
        else QToolTip::hideText();
        // Tooltip events end here, so the base class does not handle them as well.
        return true;
    }
    return QWidget::event(event);
}

}  // namespace zevor
