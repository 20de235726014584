/*
 * Shows a cue's picture inside a fitted rectangle and lets the mouse move or resize one rectangle
 * over it. The picture comes from sketch_ through gl_ when OpenGL widgets work, otherwise from the
 * cached image painted_; outlines and handles are painted by a child overlay above either one.
 * Rectangles are kept in fractions of the canvas and turned into pixels only for painting and hit
 * tests. A press records a Drag, each move computes a new rectangle from its start and reports it
 * through onRect, and the left release ends it.
 */
#include "programming/RectCanvas.h"

#include "shell/Theme.h"
#include "outputs/sketch/CueSketch.h"
#include "outputs/StageSurface.h"
#include "programming/TileSketch.h"
#include "render/LayerWidget.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zevor {

using LayerEdit::Corner;

// Draws the outlines and handles over the picture; the canvas takes the mouse.
class RectCanvas::Overlay final : public QWidget {
public:
    explicit Overlay(RectCanvas* canvas) : QWidget(canvas), canvas_(canvas) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without a background fill of its own, the overlay leaves the picture visible wherever it
        // paints nothing.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        canvas_->paintOverlay(p);
    }

private:
    RectCanvas* canvas_;
};

namespace {

constexpr double kSquare = 12;

// The square is centred on the corner, so half of its width lies outside the rectangle: a corner
// at (100, 50) gives x 94 to 106 and y 44 to 56.
QRectF cornerSquare(const QRectF& r, Corner c) {
    QPointF pt;
    switch (c) {
    case Corner::topLeft: pt = r.topLeft(); break;
    case Corner::topRight: pt = r.topRight(); break;
    case Corner::bottomLeft: pt = r.bottomLeft(); break;
    case Corner::bottomRight: pt = r.bottomRight(); break;
    }
    return {pt.x() - kSquare / 2, pt.y() - kSquare / 2, kSquare, kSquare};
}

constexpr Corner kCorners[] = {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight};

// An OpenGL widget needs contexts and a platform that composes it into the
// window; Qt's offscreen, minimal and framebuffer platforms make contexts
// but cannot show one.
bool layerWidgetsWork() {
    const QString p = QGuiApplication::platformName();
    const bool composes = p == QLatin1String("xcb") || p.startsWith(QLatin1String("wayland")) ||
                          p.startsWith(QLatin1String("eglfs"));
    // The platform test comes first, so OpenGL is not probed on a platform that could not show the
    // widget.
    return composes && StageSurface::openGLAvailable();
}

}  // namespace

RectCanvas::RectCanvas(ThumbnailProvider* thumbnails, LiveLayerHub* live, QWidget* parent)
    : QWidget(parent), thumbnails_(thumbnails) {
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    if (layerWidgetsWork()) {
        sketch_ = std::make_unique<CueSketchView>(nullptr, live);
        gl_ = new render::LayerWidget([] { return 0.0; }, this);
        gl_->setAttribute(Qt::WA_TransparentForMouseEvents);
        gl_->setRoot(sketch_->rootLayer());
        // The view size is passed on in either state, but the scale only while the sketch is in a
        // window, so a geometry change on a hidden canvas does not attach it again.
        gl_->onGeometry = [this](QSizeF size, double scale) {
            sketch_->setViewSize(size);
            if (sketch_->inWindow()) sketch_->windowChanged(scale);
        };
    }
    // Created after gl_, so it starts above it in the stacking order of the children.
    overlay_ = new Overlay(this);
    if (thumbnails_) connect(thumbnails_, &ThumbnailProvider::thumbnailsChanged, this, [this] {
            paintedStale_ = true;
            refreshPicture();
            update();
        });
}

RectCanvas::~RectCanvas() {
    // The nodes go before the widget that shows their layers.
    if (sketch_) sketch_->windowChanged(std::nullopt);
}

void RectCanvas::setAspect(double aspect) {
    // The negated comparison also catches NaN, which compares false with everything; isfinite then
    // catches infinity.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = LayerEdit::k169;
    if (aspect == aspect_) return;
    aspect_ = aspect;
    layoutPicture();
    update();
}

void RectCanvas::setPicture(const Cue& cue) {
    picture_ = cue;
    paintedStale_ = true;
    refreshPicture();
    if (!gl_) update();
}

// Does nothing while the sketch is out of a window. setPicture has already stored the cue by then,
// and showEvent calls this again to bring the sketch up to date.
void RectCanvas::refreshPicture() {
    if (sketch_ && picture_ && sketch_->inWindow()) updateSketch(*sketch_, *picture_, thumbnails_);
}

void RectCanvas::setOutlines(std::vector<Outline> outlines) {
    outlines_ = std::move(outlines);
    overlay_->update();
}

void RectCanvas::setHandles(std::optional<Handles> handles) {
    handles_ = std::move(handles);
    overlay_->update();
}

void RectCanvas::setShade(bool on) {
    shade_ = on;
    overlay_->update();
}

QRectF RectCanvas::canvasRect() const { return LayerEdit::fitted(QSizeF(size()), aspect_); }

// With a canvas at x 10 and 320 wide, nx 0.5 gives 170. Values outside 0 to 1 are not clamped and
// land beside the canvas.
QPointF RectCanvas::pointAt(double nx, double ny) const {
    const QRectF c = canvasRect();
    return {c.x() + nx * c.width(), c.y() + ny * c.height()};
}

// Widget geometry needs whole pixels, so the fitted rectangle is rounded outwards for gl_. The
// overlay covers the whole widget instead, because corner squares at the edge of the canvas reach
// beyond it.
void RectCanvas::layoutPicture() {
    const QRect c = canvasRect().toAlignedRect();
    if (gl_) gl_->setGeometry(c);
    overlay_->setGeometry(rect());
    overlay_->raise();
}

void RectCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    paintedStale_ = true;
    layoutPicture();
}

void RectCanvas::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    layoutPicture();
    if (sketch_) {
        sketch_->setViewSize(canvasRect().size());
        // This has to come before refreshPicture, which skips a sketch that is not in a window.
        sketch_->windowChanged(devicePixelRatioF());
        refreshPicture();
    }
}

void RectCanvas::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (sketch_) sketch_->windowChanged(std::nullopt);
}

void RectCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::background);
    const QRectF c = canvasRect();
    if (c.isEmpty()) return;
    if (!gl_) {
        // The image is kept between paints because repainting the see-through overlay also
        // repaints the canvas below it. It is made again only when marked stale or when the
        // rounded size differs.
        if (picture_ && (paintedStale_ || painted_.size() != c.size().toSize())) {
            // A thumbnail read while painting marks the picture stale again.
            paintedStale_ = false;
            painted_ = paintCueSketch(*picture_, c.size().toSize(), thumbnails_);
        }
        if (picture_) p.drawImage(c.topLeft(), painted_);
        else p.fillRect(c, Qt::black);
    }
}

void RectCanvas::paintOverlay(QPainter& p) {
    const QRectF c = canvasRect();
    if (c.isEmpty()) return;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Theme::border, 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel outwards puts the border just around the picture instead of over its edge.
    p.drawRect(c.adjusted(-0.5, -0.5, 0.5, 0.5));
    // From here on coordinates are relative to the canvas, as toPoints is given only its size.
    p.translate(c.topLeft());
    const QSizeF size = c.size();
    if (shade_ && handles_) {
        QPainterPath path;
        // With the odd-even rule, the area inside both rectangles is counted twice and stays
        // clear, while the rest of the canvas is darkened.
        path.setFillRule(Qt::OddEvenFill);
        path.addRect(QRectF(QPointF(0, 0), size));
        path.addRect(LayerEdit::toPoints(handles_->rect, size));
        p.fillPath(path, QColor(0, 0, 0, 140));
    }
    QPen dashed(QColor(255, 255, 255, 128), 1);
    dashed.setDashPattern({4, 3});
    for (const auto& o : outlines_) {
        p.setPen(dashed);
        p.drawRect(LayerEdit::toPoints(o.rect, size).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (!handles_) return;
    const QRectF r = LayerEdit::toPoints(handles_->rect, size);
    QColor fill = handles_->color;
    fill.setAlphaF(0.08);
    p.fillRect(r, fill);
    p.setPen(QPen(handles_->color, 2));
    // The pen is 2 wide, so an inset of 1 keeps the whole stroke inside the rectangle: a left edge
    // at 0 is drawn from 0 to 2.
    p.drawRect(r.adjusted(1, 1, -1, -1));
    QFont f = font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF tag(r.topLeft(), QSizeF(fm.horizontalAdvance(handles_->label) + 8, fm.height()));
    p.fillRect(tag, handles_->color);
    p.setPen(Qt::black);
    p.drawText(tag, Qt::AlignCenter, handles_->label);
    for (Corner k : kCorners) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(handles_->color);
        p.drawRect(cornerSquare(r, k));
    }
}

// Tests the corner squares, then the inside of the handles' rectangle, then the outlines. An
// outline below the handles' rectangle therefore cannot be picked where the two overlap.
void RectCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    const QRectF c = canvasRect();
    if (c.isEmpty()) return;
    const QPointF at = e->position() - c.topLeft();
    if (handles_) {
        const QRectF r = LayerEdit::toPoints(handles_->rect, c.size());
        // The squares lie over the rectangle; the last drawn on top.
        for (auto it = std::rbegin(kCorners); it != std::rend(kCorners); ++it) {
            if (cornerSquare(r, *it).contains(at)) {
                // The starting rectangle is copied, so later changes to handles_ do not shift the
                // base of the drag.
                drag_ = Drag{*it, handles_->rect, e->position()};
                if (onRect) onRect(LayerEdit::resized(*it, drag_->start, 0, 0, handles_->aspect));
                return;
            }
        }
        if (r.contains(at)) {
            drag_ = Drag{std::nullopt, handles_->rect, e->position()};
            // A press starts the drag at once: the rule runs with no movement.
            if (onRect) onRect(LayerEdit::moved(drag_->start, 0, 0));
            return;
        }
    }
    // Walked backwards, because later outlines are drawn over earlier ones and the topmost should
    // win.
    for (auto it = outlines_.rbegin(); it != outlines_.rend(); ++it) {
        if (LayerEdit::toPoints(it->rect, c.size()).contains(at)) {
            if (onPick) onPick(it->id);
            return;
        }
    }
}

void RectCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (!drag_) return QWidget::mouseMoveEvent(e);
    const QRectF c = canvasRect();
    const QPointF d = e->position() - drag_->from;
    // Pixels become fractions of the canvas: 64 pixels on a width of 320 give 0.2. The lower bound
    // of 1 avoids dividing by zero on an empty canvas.
    const double dx = d.x() / std::max(1.0, c.width()), dy = d.y() / std::max(1.0, c.height());
    // Computed from the start of the drag and the total movement, not from the previous event, so
    // rounding or limits applied on one move do not build up. Handles cleared during the drag
    // leave the resize without a fixed aspect.
    const NormRect r = drag_->corner
                           ? LayerEdit::resized(*drag_->corner, drag_->start, dx, dy, handles_ ? handles_->aspect : std::nullopt)
                           : LayerEdit::moved(drag_->start, dx, dy);
    if (handles_) {
        // Updated before onRect runs, so a callback that calls setHandles has the last word.
        handles_->rect = r;
        overlay_->update();
    }
    if (onRect) onRect(r);
}

void RectCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (drag_ && e->button() == Qt::LeftButton) {
        // Nothing is reported here, since the press and each move have already sent their
        // rectangle.
        drag_.reset();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

}  // namespace zevor
