/*
 * Draws a screen layout on a widget and turns mouse, key and drop events into calls on the shared
 * editor, which holds the layout, selection, tool and unfinished drawings. Two signals bring
 * changes back: the editor's changed signal and a listener on the show's engine, which also
 * recomputes the set of screens on air. Both place the live picture view and repaint a transparent
 * child laid over it. A press first settles what was hit, and later moves and the release are
 * routed by that target until the release clears it. Painting relies on images cached under keys,
 * so a change that is not part of a key does not show.
 */
#include "layout/views/LayoutCanvas.h"

#include "control/ShowController.h"
#include "model/ScreenOutline.h"
#include "layout/views/LayoutColors.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QUrl>

#include <cmath>
#include <set>

namespace zevor {

namespace {

constexpr double kMinDrawn = 6;     // smallest rectangle that makes a screen, in view points
constexpr double kCloseRadius = 10; // a click this near the first point closes the shape
constexpr double kDot = 11;
constexpr double kSquare = 12;
// Floor in view points for a drawn screen box, so that a screen with a tiny or zero frame can
// still be seen and clicked.
constexpr double kMinBox = 4;

// Scales a frame given in fractions of the canvas to view points: x 0.25 and width 0.5 on a canvas
// 720 wide give 180 and 360.
QRectF viewRect(const NormRect& f, QSizeF drawn) {
    return {f.x * drawn.width(), f.y * drawn.height(), f.width * drawn.width(), f.height * drawn.height()};
}

// The box grows to the right and downwards when the minimum applies; its top left stays on the
// frame. Painting and hit testing both use it, so a click lands on what is drawn.
QRectF screenBox(const StageScreen& s, QSizeF drawn) {
    const QRectF r = viewRect(s.frame, drawn);
    return {r.topLeft(), QSizeF(std::max(kMinBox, r.width()), std::max(kMinBox, r.height()))};
}

// Web links among the dropped URLs are passed over. The result is empty when there is no local
// file, which is how the drag handlers tell a drop they can take.
std::optional<QString> firstLocalFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return url.toLocalFile();
    return std::nullopt;
}

}  // namespace

// Paints every layer of the canvas over the live picture; the canvas under
// it takes the pointer and the keys.
class LayoutCanvas::Layers final : public QWidget {
public:
    explicit Layers(LayoutCanvas& canvas) : QWidget(&canvas), canvas_(canvas) {
        // Without this the child, which covers the whole canvas, would receive the presses and
        // moves meant for the canvas below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        canvas_.paintLayers(p);
    }

private:
    LayoutCanvas& canvas_;
};

LayoutCanvas::LayoutCanvas(ScreenLayoutEditor& editor, ProgramPicture program, QWidget* parent)
    : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("layoutCanvas"));
    // Moves must arrive with no button held too, because the hover point and the loose end of an
    // unfinished polygon follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Made with the canvas, before its window shows: a picture view added to
    // a shown window would make the window anew.
    if (program) program_ = program();
    if (program_) {
        // The canvas becomes the Qt parent and so the owner of the view. The view takes neither
        // mouse nor focus, which leaves input to the canvas.
        program_->setParent(this);
        program_->setAttribute(Qt::WA_TransparentForMouseEvents);
        program_->setFocusPolicy(Qt::NoFocus);
        // An explicit hide keeps Qt from showing the view along with its parent; placePicture()
        // shows it once a screen is live.
        program_->hide();
    }
    layers_ = new Layers(*this);
    connect(&editor_, &ScreenLayoutEditor::changed, this, [this] {
        takeFocusIfAsked();
        placePicture();
        layers_->update();
    });
    // The listener captures this, so its number is kept for the destructor to remove it.
    engineListener_ = editor_.show().engine().addChangeListener([this] { engineChanged(); });
    // Run once by hand, since a listener reports later changes only. It needs layers_ to exist, so
    // it comes after the child is made.
    engineChanged();
}

// The engine would otherwise keep calling into a destroyed canvas. The editor and its show are
// used here, so they must outlive this widget.
LayoutCanvas::~LayoutCanvas() { editor_.show().engine().removeChangeListener(engineListener_); }

void LayoutCanvas::engineChanged() {
    const auto& engine = editor_.show().engine();
    // The set is rebuilt from the layout and clip states at each engine change. Painting and
    // placePicture() read the stored copy and do not ask the engine again.
    live_ = ScreenLayoutEditor::screensOnAir(engine.layout(), engine.clipStates());
    // The layout (its aspect too) and the outputs may have changed elsewhere.
    placePicture();
    layers_->update();
}

void LayoutCanvas::placePicture() {
    // The layers span the whole widget, margins included, because paintLayers() works in widget
    // coordinates and moves to the canvas origin itself.
    layers_->setGeometry(rect());
    if (!program_) return;
    const QRect r = drawnRect().toRect();
    // With no screen on air, or no room to draw, the view is hidden and the layers are painted
    // straight onto the widget.
    const bool shown = !live_.empty() && !r.isEmpty();
    if (shown) program_->setGeometry(r);
    // Visibility is touched only when it differs from the wanted state. isHidden() is asked rather
    // than isVisible(), which would be false for as long as the window itself is not shown.
    if (shown == program_->isHidden()) program_->setVisible(shown);
    // Keeps the layers above the picture in the stacking order; below it, outlines and labels
    // would be covered.
    layers_->raise();
}

void LayoutCanvas::resizeEvent(QResizeEvent* e) {
    placePicture();
    QWidget::resizeEvent(e);
}

QRectF LayoutCanvas::drawnRect() const {
    const auto& l = editor_.layout();
    const QSizeF s = ScreenLayoutEditor::fittedCanvas(QSizeF(size()), l.canvasWidth, l.canvasHeight);
    // Splits the spare room evenly: a drawn canvas of 720 by 405 in a widget of 800 by 405 starts
    // at (40, 0).
    return {QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s};
}

// No clamping happens here: a pointer in the margin gives negative values or values beyond the
// drawn size.
QPointF LayoutCanvas::toCanvas(QPointF widgetPoint) const { return widgetPoint - drawnRect().topLeft(); }

// Both painting and mousePressEvent() take the handles from here, so what is seen is what can be
// grabbed. A screen with a shape of more than two points gets a dot per outline point, whose index
// later names the point to move; otherwise one square sits at the bottom right corner of the
// frame. Locked screens and tools other than select give none.
std::vector<LayoutCanvas::Handle> LayoutCanvas::handles() const {
    std::vector<Handle> out;
    if (editor_.tool() != ScreenLayoutEditor::Tool::select) return out;
    const auto s = editor_.selectedScreen();
    if (!s || s->locked) return out;
    const QSizeF drawn = drawnSize();
    if (s->shape && s->shape->size() > 2) {
        const auto pts = s->outline();
        for (size_t i = 0; i < pts.size(); ++i)
            out.push_back({Handle::Kind::dot, QPointF(pts[i].x * drawn.width(), pts[i].y * drawn.height()), int(i)});
    } else {
        out.push_back({Handle::Kind::square, viewRect(s->frame, drawn).bottomRight(), -1});
    }
    return out;
}

// ---- painting -----------------------------------------------------------------------------------

void LayoutCanvas::paintLayers(QPainter& p) {
    const QRectF r = drawnRect();
    if (r.width() <= 0 || r.height() <= 0) return;
    if (program_ && !program_->isHidden()) {
        // Drawn apart first, so that the screens on air let the picture
        // through instead of clearing the window under them.
        const qreal ratio = devicePixelRatioF();
        // At least one pixel each way, because a size rounded down to zero would give a null image
        // that cannot be painted on.
        const QSize pixels = (r.size() * ratio).toSize().expandedTo(QSize(1, 1));
        if (composed_.size() != pixels) composed_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in view points while the image holds device
        // pixels: 720 points at ratio 2 are 1440 pixels.
        composed_.setDevicePixelRatio(ratio);
        // The image is reused between paints, so the previous picture must be wiped first.
        composed_.fill(Qt::transparent);
        QPainter q(&composed_);
        q.setRenderHint(QPainter::Antialiasing);
        paintCanvas(q, r.size());
        q.end();
        p.drawImage(r.topLeft(), composed_);
    } else {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(r.topLeft());
        // Labels and handles can reach past the canvas edge. The composed image cuts them by its
        // own size; here the clip has to do it.
        p.setClipRect(QRectF(QPointF(0, 0), r.size()));
        paintCanvas(p, r.size());
        p.restore();
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(r.topLeft());
    p.setPen(QPen(layoutColors::border, 1));
    p.setBrush(Qt::NoBrush);
    // Half a point outwards puts the one-point pen just outside the canvas, so the border covers
    // none of it.
    p.drawRect(QRectF(QPointF(-0.5, -0.5), r.size() + QSizeF(1, 1)));
}

// Runs only when paintCanvas() finds a changed BackgroundKey. Something new drawn here needs a
// matching field in that key, or the old image stays on screen.
void LayoutCanvas::paintBackground(QPainter& p, QSizeF drawn, const std::optional<QImage>& reference) {
    const auto& l = editor_.layout();
    const QRectF all(QPointF(0, 0), drawn);
    // 1. fill
    p.fillRect(all, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    // 2. reference picture, stretched
    if (reference) {
        p.save();
        p.setOpacity(std::clamp(l.referenceOpacity, 0.0, 1.0));
        p.drawImage(all, *reference);
        p.restore();
    }
    // 3. tenths grid
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.06f), 1));
    // The lines at 0 and 10 would fall on the canvas edges and are left out. On a canvas 720 wide
    // the third vertical line is at 216.
    for (int i = 1; i <= 9; ++i) {
        const double x = drawn.width() * i / 10.0;
        const double y = drawn.height() * i / 10.0;
        p.drawLine(QPointF(x, 0), QPointF(x, drawn.height()));
        p.drawLine(QPointF(0, y), QPointF(drawn.width(), y));
    }
    // 5. output regions (4, the background that takes clicks, is the widget itself)
    QFont small = font();
    small.setPixelSize(10);
    for (const auto& out : editor_.show().engine().outputs()) {
        const QRectF r = viewRect(out.region, drawn);
        QPen dash(QColor::fromRgbF(1, 1, 1, 0.45f), 1);
        dash.setDashPattern({6, 4});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
        p.setFont(small);
        p.setPen(QColor::fromRgbF(1, 1, 1, 0.6f));
        p.drawText(r.adjusted(3, 3, -3, -3), Qt::AlignLeft | Qt::AlignBottom, out.name);
    }
}

void LayoutCanvas::paintCanvas(QPainter& p, QSizeF drawn) {
    const std::optional<QImage> reference = editor_.showReference() ? editor_.referenceImage() : std::nullopt;
    BackgroundKey key;
    key.drawn = drawn;
    // The ratio comes from the device being painted on, so the cached images match its pixels
    // whether that is the widget or the composed image.
    key.ratio = p.device() ? p.device()->devicePixelRatioF() : 1;
    // The cache key changes with the image's contents, which spares a comparison of pixels.
    key.reference = reference ? reference->cacheKey() : 0;
    key.referenceOpacity = editor_.layout().referenceOpacity;
    for (const auto& out : editor_.show().engine().outputs()) key.outputs.emplace_back(out.region, out.name);
    // backgroundKey_ starts empty and so differs from any key, which makes the first paint build
    // the image.
    if (key != backgroundKey_) {
        const QSize pixels = (drawn * key.ratio).toSize().expandedTo(QSize(1, 1));
        background_ = QImage(pixels, QImage::Format_RGB32);  // opaque: copied, not blended
        background_.setDevicePixelRatio(key.ratio);
        QPainter bp(&background_);
        bp.setRenderHint(QPainter::Antialiasing);
        paintBackground(bp, drawn, reference);
        bp.end();
        backgroundKey_ = std::move(key);
    }
    p.drawImage(QPointF(0, 0), background_);

    QFont small = font();
    small.setPixelSize(10);
    // 6. screens, the selected one last
    QFont nameFont = font();
    nameFont.setPixelSize(12);
    nameFont.setBold(true);
    QFont lockFont = font();
    lockFont.setPixelSize(9);
    lockFont.setWeight(QFont::DemiBold);
    QFont offFont = small;
    offFont.setWeight(QFont::Black);
    // Each screen is drawn into an image of its own, kept until the screen,
    // its selection or the drawn size change: a drag redraws one screen.
    const auto drawScreen = [&](QPainter& q, const StageScreen& s, bool selected, QRectF* bounds) {
        // Serves two passes that must agree on geometry: given bounds it only measures the area
        // the screen and its label need, and without bounds it paints.
        const QRectF box = screenBox(s, drawn);
        const QPainterPath path = outlinePath(box, outlineShapePoints(s));
        const QColor c = s.color();
        QColor fill = c;
        fill.setAlphaF(0.22f);
        if (!bounds) {
            q.fillPath(path, fill);
            q.setPen(QPen(c, selected ? 3 : 1.5));
            q.setBrush(Qt::NoBrush);
            q.drawPath(path);
        }
        // Label: name, size, off, locked; never cut.
        struct Line {
            QString text;
            QFont font;
            QColor color;
        };
        std::vector<Line> lines = {{s.name, nameFont, Qt::white}, {editor_.sizeLabel(s), small, Qt::white}};
        if (!s.enabled) lines.push_back({QStringLiteral("SPENTO"), offFont, layoutColors::danger});
        if (s.locked) lines.push_back({QStringLiteral("Bloccato"), lockFont, Qt::white});
        constexpr double kLock = 11;  // padlock drawn before "Bloccato"
        double w = 0, h = 0;
        for (const auto& line : lines) {
            const QFontMetricsF fm(line.font);
            // "Bloccato" is pushed last, so for a locked screen the last line is the one that
            // needs room for the padlock. Comparing addresses works because lines no longer
            // changes.
            const double extra = s.locked && &line == &lines.back() ? kLock : 0;
            w = std::max(w, fm.horizontalAdvance(line.text) + extra);
            h += fm.height();
        }
        // One point between neighbouring lines: three lines add two. The drawing loop below steps
        // by the same amount.
        h += double(lines.size() - 1);
        const QRectF label(box.topLeft(), QSizeF(w + 8, h + 8));
        // The label may be larger than the box, so both are joined. The margin of 2 holds the
        // outer half of the selected outline's 3-point pen, which is 1.5.
        if (bounds) {
            *bounds = box.united(label).adjusted(-2, -2, 2, 2);
            return;
        }
        q.fillRect(label, QColor::fromRgbF(0, 0, 0, 0.55f));
        double y = label.top() + 4;
        for (const auto& line : lines) {
            const QFontMetricsF fm(line.font);
            q.setFont(line.font);
            q.setPen(line.color);
            double x = label.left() + 4;
            if (s.locked && &line == &lines.back()) {
                const double top = y + fm.ascent() - 7;
                q.setBrush(Qt::NoBrush);
                q.setPen(QPen(Qt::white, 1.2));
                // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
                // ellipse: the shackle over the filled body.
                q.drawArc(QRectF(x + 1.5, top - 3.5, 5, 6), 0, 180 * 16);
                q.fillRect(QRectF(x, top, 8, 6.5), Qt::white);
                q.setPen(line.color);
                x += kLock;
            }
            q.drawText(QPointF(x, y + fm.ascent()), line.text);
            y += fm.height() + 1;
        }
        };
    const bool through = program_ && !program_->isHidden();
    std::set<QUuid> present;
    for (const auto& s : editor_.editorOrder()) {
        present.insert(s.id);
        const bool selected = s.id == editor_.selectedID();
        // The key holds a copy of the whole screen, so a change to any field that its comparison
        // covers causes a redraw.
        ScreenKey screenKey{s, selected, drawn, key.ratio, editor_.sizeLabel(s)};
        // A screen seen for the first time gets an entry with a default key. Its size is invalid,
        // so it cannot equal the key of a canvas with a positive size.
        auto& cached = screenImages_[s.id];
        if (!(cached.key == screenKey)) {
            QRectF bounds;
            drawScreen(p, s, selected, &bounds);
            // Rounded outwards to whole points, so that nothing is cut off and the image is later
            // placed on whole coordinates.
            const QRect area = bounds.toAlignedRect();
            QImage img((QSizeF(area.size()) * key.ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(key.ratio);
            img.fill(Qt::transparent);
            // The offset travels with the image and tells the later drawImage() where it belongs
            // on the canvas.
            img.setOffset(area.topLeft());
            QPainter q(&img);
            q.setRenderHint(QPainter::Antialiasing);
            // Lets drawScreen() keep using canvas coordinates inside an image that starts at the
            // area's corner.
            q.translate(-area.topLeft());
            drawScreen(q, s, selected, nullptr);
            q.end();
            // The mask is dropped together with the old image, since the outline or its opacity
            // may have changed; it is made again when next needed.
            cached = {std::move(screenKey), std::move(img), QImage()};
        }
        if (through && live_.count(s.id)) {
            // What lies under the screen keeps only what the picture leaves
            // of it. The outline is filled once into a mask of its own: cut
            // straight out of the layers it costs far more on every paint.
            if (cached.hole.isNull()) {
                const QRectF box = screenBox(s, drawn);
                const QRect area = box.toAlignedRect();
                QImage hole((QSizeF(area.size()) * key.ratio).toSize().expandedTo(QSize(1, 1)),
                            QImage::Format_ARGB32_Premultiplied);
                hole.setDevicePixelRatio(key.ratio);
                hole.fill(Qt::transparent);
                hole.setOffset(area.topLeft());
                QPainter q(&hole);
                q.setRenderHint(QPainter::Antialiasing);
                q.translate(-area.topLeft());
                q.fillPath(outlinePath(box, outlineShapePoints(s)),
                           QColor::fromRgbF(0, 0, 0, float(ScreenLayoutEditor::livePictureOpacity(s))));
                q.end();
                cached.hole = std::move(hole);
            }
            p.save();
            // This mode scales what is already painted by one minus the mask's alpha: at 0.75 a
            // quarter of it remains. Screens drawn earlier are thinned too, while this screen's
            // own image comes after the cut and keeps its outline and label whole. The save and
            // restore keep the mode from reaching later layers.
            p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            p.drawImage(QPointF(cached.hole.offset()), cached.hole);
            p.restore();
        }
        p.drawImage(QPointF(cached.image.offset()), cached.image);
    }
    // Images of screens that left the layout are released; otherwise the map would grow with each
    // deleted screen.
    for (auto it = screenImages_.begin(); it != screenImages_.end();)
        it = present.count(it->first) ? std::next(it) : screenImages_.erase(it);
    // 7. handles
    if (const auto sel = editor_.selectedScreen())
        for (const auto& h : handles()) {
            if (h.kind == Handle::Kind::dot) {
                p.setPen(QPen(sel->color(), 2));
                p.setBrush(Qt::white);
                p.drawEllipse(h.center, kDot / 2, kDot / 2);
            } else {
                p.setPen(QPen(Qt::white, 1));
                p.setBrush(sel->color());
                p.drawRect(QRectF(h.center - QPointF(kSquare / 2, kSquare / 2), QSizeF(kSquare, kSquare)));
            }
        }
    // 8. drawing overlay
    QPen dashed(layoutColors::preview, 2);
    dashed.setDashPattern({5.0 / 2, 3.0 / 2});  // Qt counts dashes in pen widths
    if (const auto d = editor_.drawing()) {
        QColor fill = layoutColors::preview;
        fill.setAlphaF(0.12f);
        const QRectF r = viewRect(*d, drawn);
        p.fillRect(r, fill);
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }
    const auto& poly = editor_.polygon();
    if (!poly.empty()) {
        QPainterPath path;
        path.moveTo(poly[0].x * drawn.width(), poly[0].y * drawn.height());
        for (size_t i = 1; i < poly.size(); ++i) path.lineTo(poly[i].x * drawn.width(), poly[i].y * drawn.height());
        // While the pointer is over the canvas, the path runs on to it and previews the next edge.
        if (const auto h = editor_.hover()) path.lineTo(h->x * drawn.width(), h->y * drawn.height());
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        for (size_t i = 0; i < poly.size(); ++i) {
            // The first point is larger and coloured because a click near it closes the shape.
            const double d = i == 0 ? 13 : 9;
            p.setBrush(i == 0 ? layoutColors::preview : QColor(Qt::white));
            p.drawEllipse(QPointF(poly[i].x * drawn.width(), poly[i].y * drawn.height()), d / 2, d / 2);
        }
    }
}

// ---- pointer ------------------------------------------------------------------------------------

std::optional<QUuid> LayoutCanvas::screenAt(QPointF at) const {
    const QSizeF drawn = drawnSize();
    // Walked backwards from the painting order, so where screens overlap the one drawn on top is
    // found first.
    const auto order = editor_.editorOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (outlinePath(screenBox(*it, drawn), outlineShapePoints(*it)).contains(at)) return it->id;
    return std::nullopt;
}

void LayoutCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QSizeF drawn = drawnSize();
    if (drawn.width() <= 0 || drawn.height() <= 0) return;
    const QPointF at = toCanvas(e->position());
    // Starts from a clean state, so no drag flag or screen of an earlier press carries over. With
    // a drawing tool the target stays background, which lets a new shape begin over an existing
    // screen.
    press_ = Press{};
    press_.start = at;
    press_.target = Target::background;
    if (editor_.tool() == ScreenLayoutEditor::Tool::select) {
        // Handles are tried before screens, so one that lies over another screen can still be
        // grabbed.
        for (const auto& h : handles()) {
            const QPointF d = at - h.center;
            // One point of tolerance around the drawn handle: 6.5 from the centre for a dot, 7
            // along each axis for a square.
            const double reach = h.kind == Handle::Kind::dot ? kDot / 2 + 1 : kSquare / 2 + 1;
            const bool hit = h.kind == Handle::Kind::dot ? std::hypot(d.x(), d.y()) <= reach
                                                         : std::abs(d.x()) <= reach && std::abs(d.y()) <= reach;
            if (hit) {
                press_.target = h.kind == Handle::Kind::dot ? Target::dot : Target::square;
                press_.screen = editor_.selectedID();
                press_.dot = h.index;
                break;
            }
        }
        if (press_.target == Target::background)
            if (const auto id = screenAt(at)) {
                press_.target = Target::screen;
                press_.screen = id;
            }
    }
    // A dot has no drag threshold: its outline point goes to the pointer, snapped, on the press
    // itself.
    if (press_.target == Target::dot) dotChanged(at);
    e->accept();
}

void LayoutCanvas::mouseMoveEvent(QMouseEvent* e) {
    const QPointF at = toCanvas(e->position());
    const QSizeF drawn = drawnSize();
    if (drawn.width() > 0 && drawn.height() > 0 && QRectF(QPointF(0, 0), drawn).contains(at))
        editor_.setHover(ScreenLayoutEditor::canvasPoint(at, drawn));
    else
        editor_.setHover(std::nullopt);
    // Only a press that began here with the left button sets a target, so plain hovering and drags
    // from elsewhere change no screen.
    if (press_.target != Target::none && (e->buttons() & Qt::LeftButton)) pointerChanged(at, false);
}

void LayoutCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || press_.target == Target::none) return;
    // The release position is handled as a last move before the press is cleared, so the final
    // frame matches where the button came up.
    pointerChanged(toCanvas(e->position()), true);
    press_ = Press{};
}

void LayoutCanvas::leaveEvent(QEvent*) { editor_.setHover(std::nullopt); }

void LayoutCanvas::pointerChanged(QPointF at, bool ended) {
    const QPointF d = at - press_.start;
    const bool farEnough = std::hypot(d.x(), d.y()) >= 1;
    switch (press_.target) {
    case Target::none: break;
    case Target::background: backgroundChanged(at, ended); break;
    case Target::screen: {
        // Looked up again at each event, because the screen may have been removed since the press.
        const auto s = editor_.layout().screen(press_.screen);
        if (!s) break;
        // Once set, the flag stays for the rest of the press, so coming back to the starting point
        // still counts as a drag and not as a click. A locked screen never starts one.
        if (!press_.dragging && farEnough && !s->locked) press_.dragging = true;
        if (press_.dragging) {
            screenDragChanged(at);
            // Clearing the start frame makes the next drag begin from the screen's frame at that
            // time.
            if (ended) editor_.setDragStart(std::nullopt);
        } else if (ended && !farEnough) {
            editor_.selectAt(ScreenLayoutEditor::canvasPoint(at, drawnSize()), s->id);
        }
        break;
    }
    case Target::dot: dotChanged(at); break;
    case Target::square:
        if (!press_.dragging && farEnough) press_.dragging = true;
        if (press_.dragging) squareChanged(at);
        if (ended) editor_.setDragStart(std::nullopt);
        break;
    }
}

void LayoutCanvas::backgroundChanged(QPointF at, bool ended) {
    const QSizeF drawn = drawnSize();
    using Tool = ScreenLayoutEditor::Tool;
    switch (editor_.tool()) {
    case Tool::select:
        // The selection is cleared on release, not on press.
        if (ended) {
            editor_.setSelectedID(std::nullopt);
            editor_.setCanvasFocused(true);
        }
        break;
    case Tool::rectangle: {
        const NormPoint p0 = editor_.snappedPoint(ScreenLayoutEditor::canvasPoint(press_.start, drawn), drawn, std::nullopt);
        const NormPoint p1 = editor_.snappedPoint(ScreenLayoutEditor::canvasPoint(at, drawn), drawn, std::nullopt);
        // Ordering the corners allows a drag in any direction: from x 0.6 back to 0.2 gives x 0.2
        // and width 0.4.
        const NormRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::abs(p1.x - p0.x), std::abs(p1.y - p0.y)};
        editor_.setDrawing(r);
        if (ended) {
            // The rectangle is read back before the preview is cleared, and it becomes a screen
            // only if both sides exceed the minimum.
            const auto d = editor_.drawing();
            editor_.setDrawing(std::nullopt);
            // The tolerance keeps a 6-point rectangle from counting as 6.000001.
            if (d && d->width * drawn.width() > kMinDrawn + 1e-9 && d->height * drawn.height() > kMinDrawn + 1e-9)
                editor_.addScreen(editor_.newRectangularScreen(*d));
        }
        break;
    }
    case Tool::shape: {
        // Polygon points are placed on release, at the pointer's last position.
        if (!ended) break;
        const NormPoint p = editor_.snappedPoint(ScreenLayoutEditor::canvasPoint(at, drawn), drawn, std::nullopt);
        const auto& poly = editor_.polygon();
        // Closing needs three points already placed. The distance is measured in view points so
        // that it feels the same on either axis: 0.01 across a canvas 720 wide is 7.2, inside the
        // radius of 10.
        if (poly.size() > 2 &&
            std::hypot((p.x - poly[0].x) * drawn.width(), (p.y - poly[0].y) * drawn.height()) < kCloseRadius)
            editor_.finishPolygon();
        else
            editor_.appendPolygonPoint(p);
        break;
    }
    }
}

void LayoutCanvas::screenDragChanged(QPointF at) {
    const QSizeF drawn = drawnSize();
    const auto s = editor_.layout().screen(press_.screen);
    if (!s) return;
    editor_.setSelectedID(s->id);
    editor_.setCanvasFocused(true);
    // The first step stores the frame as it was, and later steps add the whole movement since the
    // press to it. Working from the current frame instead would count the movement again and build
    // up the snapping.
    const NormRect start = editor_.dragStart().value_or(s->frame);
    editor_.setDragStart(start);
    const QPointF t = at - press_.start;
    NormRect proposed = start;
    // Points become canvas fractions: 72 points on a canvas 720 wide move the frame by 0.1.
    proposed.x += t.x() / drawn.width();
    proposed.y += t.y() / drawn.height();
    // Clamping comes after snapping, so the frame that is stored has been through the clamp
    // whatever the snap proposed.
    const NormRect snapped = ScreenLayoutEditor::clampFrame(editor_.snappedMove(proposed, drawn, s->id));
    editor_.show().updateScreen(s->id, [&](StageScreen& screen) { screen.frame = snapped; });
    layers_->update();
}

void LayoutCanvas::dotChanged(QPointF at) {
    const QSizeF drawn = drawnSize();
    if (!press_.screen) return;
    const NormPoint p = editor_.snappedPoint(ScreenLayoutEditor::canvasPoint(at, drawn), drawn, press_.screen);
    const int index = press_.dot;
    editor_.show().updateScreen(*press_.screen, [&](StageScreen& s) { s.setOutlinePoint(index, p); });
    layers_->update();
}

void LayoutCanvas::squareChanged(QPointF at) {
    const QSizeF drawn = drawnSize();
    const auto s = editor_.layout().screen(press_.screen);
    if (!s) return;
    const NormRect start = editor_.dragStart().value_or(s->frame);
    editor_.setDragStart(start);
    const NormPoint p = editor_.snappedPoint(ScreenLayoutEditor::canvasPoint(at, drawn), drawn, s->id);
    // The top left stays where the drag began and the corner follows the pointer: from x 0.2 to
    // 0.7 the width is 0.5. Past the top left the differences turn negative, and clampFrame()
    // receives them before anything is stored.
    const NormRect f = ScreenLayoutEditor::clampFrame({start.x, start.y, p.x - start.x, p.y - start.y});
    editor_.show().updateScreen(s->id, [&](StageScreen& screen) { screen.frame = f; });
    layers_->update();
}

// ---- keys and focus -----------------------------------------------------------------------------

void LayoutCanvas::keyPressEvent(QKeyEvent* e) {
    using Dir = ScreenLayoutEditor::Direction;
    const bool shift = e->modifiers().testFlag(Qt::ShiftModifier);
    switch (e->key()) {
    case Qt::Key_Escape: editor_.cancelDrawing(); break;
    case Qt::Key_Left: editor_.nudge(Dir::left, shift); break;
    case Qt::Key_Right: editor_.nudge(Dir::right, shift); break;
    case Qt::Key_Up: editor_.nudge(Dir::up, shift); break;
    case Qt::Key_Down: editor_.nudge(Dir::down, shift); break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: editor_.deleteSelected(); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editor_.tool() == ScreenLayoutEditor::Tool::shape) editor_.finishPolygon();
        break;
    // Other keys go to the base class, and returning here skips the accept below, so they can
    // still reach the parent widget.
    default: QWidget::keyPressEvent(e); return;
    }
    e->accept();
}

void LayoutCanvas::focusInEvent(QFocusEvent* e) {
    editor_.setCanvasFocused(true);
    QWidget::focusInEvent(e);
}

void LayoutCanvas::focusOutEvent(QFocusEvent* e) {
    editor_.setCanvasFocused(false);
    QWidget::focusOutEvent(e);
}

void LayoutCanvas::takeFocusIfAsked() {
    // The editor can ask for the canvas to have the keys by setting its flag. The hasFocus() test
    // ends the round trip, since taking focus sets that same flag again through focusInEvent().
    if (editor_.canvasFocused() && !hasFocus()) setFocus(Qt::MouseFocusReason);
}

void LayoutCanvas::dragEnterEvent(QDragEnterEvent* e) {
    // Qt delivers a drop only to a widget that accepted the drag, so the same file test is made
    // here and again on the drop.
    if (firstLocalFile(e->mimeData())) e->acceptProposedAction();
    else e->ignore();
}

void LayoutCanvas::dropEvent(QDropEvent* e) {
    const auto file = firstLocalFile(e->mimeData());
    if (!file) {
        e->ignore();
        return;
    }
    // Of several dropped files only the first local one is imported.
    editor_.importURL(*file);
    e->acceptProposedAction();
}

}  // namespace zevor
