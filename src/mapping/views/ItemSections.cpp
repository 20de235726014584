/*
 * Builds the side lists for surfaces and masks and draws both over the picture, where they can be
 * picked and dragged. Sections and overlays share one MappingEditorState: a click or a typed name
 * goes to MappingEdits, and the state's changed signal brings the result back through refresh() or
 * update(). Widgets therefore hold copies for display, and the stored mapping stays the source.
 * Hidden sections skip the signal and catch up when shown. Points are stored as fractions of the
 * picture and scaled by its size when painted, so the overlays need the current picture size
 * before they draw or hit-test.
 */
#include "mapping/views/ItemSections.h"

#include "shell/Theme.h"
#include "control/ShowController.h"
#include "mapping/MappingEditorState.h"
#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingEditorWindow.h"
#include "mapping/views/SectionBox.h"
#include "mapping/views/WarpOverlayView.h"
#include "mapping/views/WarpSections.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zevor {

namespace {

// The marker at the start of a surface row: full colour while the surface is selected, 30% opacity
// otherwise.
class Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }
    void setStrong(bool on) {
        // Each refresh calls this for every row, so an unchanged value must not cost a repaint.
        if (on == strong_) return;
        strong_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = Theme::learnAssigned;
        c.setAlphaF(strong_ ? 1.0f : 0.3f);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(0, 0, 8, 8));
    }

private:
    bool strong_ = false;
};

QLineEdit* nameEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setFrame(false);
    e->setPlaceholderText(QStringLiteral("Nome"));
    return e;
}

QToolButton* trashButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setText(QStringLiteral("✕"));
    b->setToolTip(QStringLiteral("Elimina"));
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, Theme::danger);
    b->setPalette(pal);
    return b;
}

// Setting a line edit's text moves its cursor to the end, even when the text is the same. A rename
// can come back here through refresh() while the user is still typing, so an equal text is left
// alone.
void setNameIfChanged(QLineEdit* e, const QString& name) {
    if (e->text() != name) e->setText(name);
}

// Scales fractions of the picture to points: (0.5, 0.25) in an 800 by 600 picture becomes (400,
// 150). The early return for an empty list also guards the access to pts[0].
QPainterPath closedPath(const std::vector<NormPoint>& pts, QSizeF size) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (pts.empty()) return path;
    path.moveTo(pts[0].x * size.width(), pts[0].y * size.height());
    for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i].x * size.width(), pts[i].y * size.height());
    path.closeSubpath();
    return path;
}

// Takes dash lengths in points, while Qt counts a dash pattern in pen widths, hence the division:
// 4 on and 3 off at width 2 become 2 and 1.5. The width must not be zero when dashed. Flat caps
// keep the dashes at their length, since other caps would extend into the gaps.
QPen outlinePen(const QColor& color, double width, bool dashed, double on, double off) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (dashed) pen.setDashPattern({on / width, off / width});
    return pen;
}

// Whether the shown rows are those of the stored list, in its order.
template <class Stored, class Shown>
bool sameIds(const Stored& stored, const Shown& shown) {
    // Given both ends of both ranges, std::equal also compares their lengths, so an added, removed
    // or moved item gives false. A changed name does not, and leaves the row widgets in place.
    return std::equal(stored.begin(), stored.end(), shown.begin(), shown.end(),
                      [](const auto& a, const auto& b) { return a.id == b.id; });
}

// A row's own delete button may be what changed the list: its row goes once
// the click is over.
template <class Rows>
void dropRows(QBoxLayout& list, Rows& rows) {
    for (auto& w : rows) {
        // Deletion waits for the event loop, so the row leaves the layout and is hidden now;
        // otherwise it would still show beside its replacements.
        list.removeWidget(w.row);
        w.row->hide();
        w.row->deleteLater();
    }
    // The fields and buttons are children of the row and are deleted with it. Dropping their
    // pointers here keeps later updates from reaching them.
    rows.clear();
}

}  // namespace

// ---- surfaces section --------------------------------------------------------------------

SurfaceSection::SurfaceSection(MappingEditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), edits_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    box_ = new SectionBox(MappingEdits::surfaceHeader(), this);
    box_->setFooter(MappingEdits::surfaceFooter());
    column->addWidget(box_);
    list_ = new QVBoxLayout;
    list_->setSpacing(2);
    box_->body()->addLayout(list_);
    add_ = new QToolButton(box_);
    add_->setText(QStringLiteral("+ Aggiungi superficie"));
    add_->setPopupMode(QToolButton::InstantPopup);
    addMenu_ = new QMenu(add_);
    for (const auto& preset : MappingItems::kSurfacePresets) {
        // The action runs long after this loop, so it keeps the address of the table's own entry,
        // not of a local copy.
        const MappingItems::SurfacePreset* p = &preset;
        addMenu_->addAction(QString::fromUtf8(preset.item), this, [this, p] { edits_.addSurface(*p); });
    }
    add_->setMenu(addMenu_);
    box_->body()->addWidget(add_);
    reset_ = new QPushButton(QStringLiteral("Riporta a rettangolo"), box_);
    box_->body()->addWidget(reset_);
    connect(reset_, &QPushButton::clicked, this, [this] { edits_.resetToRectangle(); });

    shape_ = new SectionBox(QString(), this);
    // The controls get a function instead of a fixed WarpEditing, because the selected surface
    // changes during the section's life. Each call looks it up again and gives nothing when no
    // surface is selected.
    controls_ = new WarpControls(
        state_,
        [this]() -> std::optional<WarpEditing> {
            const auto s = edits_.selectedSurface();
            if (!s) return std::nullopt;
            return WarpEditing(state_.show(), state_.currentID(), WarpTarget::surface(s->id));
        },
        [] { return true; }, shape_);
    shape_->body()->addWidget(controls_);
    column->addWidget(shape_);

    connect(&state_, &MappingEditorState::changed, this, [this] {
        if (isVisible()) refresh();
    });
    // Rows also show cue text, so a change to the cues has to refresh them as well.
    connect(&state_.show(), &ShowController::cuesChanged, this, [this] {
        if (isVisible()) refresh();
    });
    // The handlers above do nothing while the section is not visible, so the first rows are filled
    // in directly.
    refresh();
}

// Catches up with whatever changed while the section was hidden.
void SurfaceSection::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

// Works in two steps: rows are rebuilt when the ids or their order differ from what is shown, then
// every row is updated in place. Rebuilding on each change would destroy the name field being
// typed in, with its focus and cursor.
void SurfaceSection::refresh() {
    const auto rows = edits_.surfaceRows();
    if (!sameIds(rows, rows_)) {
        dropRows(*list_, rows_);
        for (const auto& r : rows) {
            // The initialiser follows the field order of RowWidgets; the four null pointers are
            // filled in just below.
            RowWidgets w{r.id, new SelectableRow(Theme::learnAssigned, 0.2, box_), nullptr, nullptr, nullptr, nullptr};
            auto* dot = new Dot(w.row);
            w.dot = dot;
            w.name = nameEdit(w.row);
            w.cues = captionLabel(QString(), w.row);
            w.remove = trashButton(w.row);
            w.row->content()->addWidget(w.dot);
            w.row->content()->addWidget(w.name, 1);
            w.row->content()->addWidget(w.cues);
            w.row->content()->addWidget(w.remove);
            // The handlers outlive both the loop and the rows list, so they capture a copy of the
            // id and not a reference to r.
            const QUuid id = r.id;
            w.row->clicked = [this, id] { edits_.selectSurface(id); };
            // textEdited fires for the user's typing but not for setText(), so the names written
            // by refresh() do not come back as renames.
            connect(w.name, &QLineEdit::textEdited, this, [this, id](const QString& t) { edits_.renameSurface(id, t); });
            connect(w.remove, &QToolButton::clicked, this, [this, id] { edits_.deleteSurface(id); });
            list_->addWidget(w.row);
            rows_.push_back(w);
        }
    }
    // By now rows_ has the same length and order as rows, either because the ids matched or
    // because it was just rebuilt, so one index serves both.
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& w = rows_[i];
        setNameIfChanged(w.name, rows[i].name);
        if (w.cues->text() != rows[i].cues) w.cues->setText(rows[i].cues);
        w.row->setSelected(rows[i].selected);
        // The header knows the dot as a plain QWidget because Dot is local to this code. The cast
        // holds since the loop above stores nothing else there.
        static_cast<Dot*>(w.dot)->setStrong(rows[i].selected);
    }
    reset_->setVisible(edits_.resetToRectangleShown());
    const auto selected = edits_.selectedSurface();
    shape_->setVisible(selected.has_value());
    // Without a selection the shape box is hidden, and its header and controls keep their last
    // values until a surface is selected again.
    if (selected) {
        shape_->setHeader(MappingEdits::shapeHeader(selected->name));
        controls_->refresh();
    }
}

// Refreshes first, so the answer is current even when the section is hidden and has skipped
// signals.
SurfaceSection::View SurfaceSection::view() {
    refresh();
    View v;
    for (const auto& w : rows_) v.rows.push_back({w.name->text(), w.cues->text(), w.row->selected()});
    // isHidden() reports the widget's own flag. isVisible() would also be false whenever the
    // window around it is not shown.
    v.resetShown = !reset_->isHidden();
    v.shapeShown = !shape_->isHidden();
    v.shapeHeader = shape_->header();
    return v;
}

// This and the two accessors below give null for an index out of range. A refresh that rebuilds
// the list deletes these widgets, so callers should not keep the pointers.
SelectableRow* SurfaceSection::row(int i) const { return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].row : nullptr; }
QLineEdit* SurfaceSection::nameField(int i) const {
    return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].name : nullptr;
}
QToolButton* SurfaceSection::deleteButton(int i) const {
    return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].remove : nullptr;
}

// ---- masks section -----------------------------------------------------------------------

MaskSection::MaskSection(MappingEditorState& state, QWidget* parent)
    : QWidget(parent), state_(state), edits_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    box_ = new SectionBox(MappingEdits::maskHeader(), this);
    box_->setFooter(MappingEdits::maskFooter());
    column->addWidget(box_);
    list_ = new QVBoxLayout;
    list_->setSpacing(2);
    box_->body()->addLayout(list_);
    add_ = new QToolButton(box_);
    add_->setText(QStringLiteral("+ Aggiungi maschera"));
    add_->setPopupMode(QToolButton::InstantPopup);
    addMenu_ = new QMenu(add_);
    for (const auto& preset : MappingItems::kMaskPresets) {
        const MappingItems::MaskPreset* p = &preset;
        addMenu_->addAction(QString::fromUtf8(preset.item), this, [this, p] { edits_.addMask(*p); });
    }
    add_->setMenu(addMenu_);
    box_->body()->addWidget(add_);
    buttons_ = new QWidget(box_);
    auto* line = new QHBoxLayout(buttons_);
    line->setContentsMargins(0, 0, 0, 0);
    addPoint_ = new QPushButton(QStringLiteral("Aggiungi punto"), buttons_);
    // Has no text yet: refresh() sets the label whenever the point buttons are shown.
    removePoint_ = new QPushButton(buttons_);
    line->addWidget(addPoint_);
    line->addWidget(removePoint_);
    box_->body()->addWidget(buttons_);
    connect(addPoint_, &QPushButton::clicked, this, [this] { edits_.insertPoint(); });
    connect(removePoint_, &QPushButton::clicked, this, [this] { edits_.removePoint(); });

    connect(&state_, &MappingEditorState::changed, this, [this] {
        if (isVisible()) refresh();
    });
    refresh();
}

void MaskSection::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

// Follows the same two steps as the surface list: rebuild when the ids differ, then update in
// place.
void MaskSection::refresh() {
    const auto rows = edits_.maskRows();
    if (!sameIds(rows, rows_)) {
        dropRows(*list_, rows_);
        for (const auto& r : rows) {
            RowWidgets w{r.id, new SelectableRow(Theme::program, 0.25, box_), nullptr, nullptr, nullptr, nullptr};
            auto* toggle = new QCheckBox(w.row);
            toggle->setPalette(Theme::checkBoxPalette(toggle->palette()));
            w.toggle = toggle;
            w.name = nameEdit(w.row);
            w.count = captionLabel(QString(), w.row);
            w.remove = trashButton(w.row);
            w.row->content()->addWidget(w.toggle);
            w.row->content()->addWidget(w.name, 1);
            w.row->content()->addWidget(w.count);
            w.row->content()->addWidget(w.remove);
            const QUuid id = r.id;
            w.row->clicked = [this, id] { edits_.selectMask(id); };
            // clicked is sent for the user's action, whereas toggled would also fire on the
            // setChecked() in refresh() and store the value again.
            connect(toggle, &QCheckBox::clicked, this, [this, id](bool on) { edits_.setMaskEnabled(id, on); });
            connect(w.name, &QLineEdit::textEdited, this, [this, id](const QString& t) { edits_.renameMask(id, t); });
            connect(w.remove, &QToolButton::clicked, this, [this, id] { edits_.deleteMask(id); });
            list_->addWidget(w.row);
            rows_.push_back(w);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        auto& w = rows_[i];
        w.toggle->setChecked(rows[i].enabled);
        setNameIfChanged(w.name, rows[i].name);
        if (w.count->text() != rows[i].countText) w.count->setText(rows[i].countText);
        w.row->setSelected(rows[i].selected);
    }
    const bool buttons = edits_.pointButtonsShown();
    buttons_->setVisible(buttons);
    // Label and enabled state are brought up to date just while the buttons show, which is why
    // view() reports them under the same condition.
    if (buttons) {
        if (removePoint_->text() != edits_.removePointLabel()) removePoint_->setText(edits_.removePointLabel());
        removePoint_->setEnabled(edits_.removePointEnabled());
    }
}

MaskSection::View MaskSection::view() {
    refresh();
    View v;
    // The point count is read back from the shown text, as the number before its first space: a
    // text starting with "4 " gives 4, and one that starts with no number gives 0.
    for (const auto& w : rows_)
        v.rows.push_back({w.name->text(), w.toggle->isChecked(), w.count->text(),
                          int(w.count->text().section(QLatin1Char(' '), 0, 0).toInt()), w.row->selected()});
    v.buttons = !buttons_->isHidden();
    if (v.buttons) {
        v.removeLabel = removePoint_->text();
        v.removeEnabled = removePoint_->isEnabled();
    }
    return v;
}

SelectableRow* MaskSection::row(int i) const { return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].row : nullptr; }
QAbstractButton* MaskSection::toggle(int i) const {
    return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].toggle : nullptr;
}
QLineEdit* MaskSection::nameField(int i) const {
    return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].name : nullptr;
}
QToolButton* MaskSection::deleteButton(int i) const {
    return i >= 0 && size_t(i) < rows_.size() ? rows_[size_t(i)].remove : nullptr;
}

// ---- surface overlay ---------------------------------------------------------------------

SurfaceOverlayView::SurfaceOverlayView(MappingEditorState& state, QWidget* parent)
    : PictureLayer(parent), state_(state), edits_(state) {
    // With no background of its own, the layer lets the picture beneath show through between the
    // lines.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    warp_ = new WarpOverlayView(
        state_,
        [this]() -> std::optional<WarpTarget> {
            const auto s = edits_.selectedSurface();
            if (!s) return std::nullopt;
            return WarpTarget::surface(s->id);
        },
        Theme::learnAssigned, this);
    connect(&state_, &MappingEditorState::changed, this, [this] {
        if (isVisible()) update();
    });
}

// The child starts at this layer's origin and has its size, so press() and move() can pass their
// points on without converting them.
void SurfaceOverlayView::resizeEvent(QResizeEvent*) { warp_->setGeometry(rect()); }

// The selected surface's warp overlay measures the same picture.
void SurfaceOverlayView::pictureSizeChanged() { warp_->setPictureSize(pictureSize()); }

void SurfaceOverlayView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = pictureSize();
    QFont f = font();
    f.setPointSizeF(11);
    f.setBold(true);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // Stored order is paint order: where surfaces overlap, a later one's outline and label cover
    // an earlier one's, even if the earlier is selected.
    for (const auto& s : state_.current().mapping.surfaces) {
        const bool selected = state_.selectedSurfaceID() == s.id;
        const auto outline = s.warp.outline(s.corners);
        // Besides having nothing to draw, an empty outline would make the mean below divide by
        // zero.
        if (outline.empty()) continue;
        QColor dim(255, 255, 255);
        dim.setAlphaF(0.6f);
        p.setPen(selected ? outlinePen(Theme::learnAssigned, 2, false, 0, 0) : outlinePen(dim, 1, true, 5, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(closedPath(outline, size));
        // The label sits at the mean of the outline's points, not at the centre of its area. A
        // full rectangle in an 800 by 600 picture gives (400, 300), but a side with more points
        // pulls the label towards itself.
        double mx = 0, my = 0;
        for (const auto& q : outline) {
            mx += q.x * size.width();
            my += q.y * size.height();
        }
        mx /= double(outline.size());
        my /= double(outline.size());
        const QSizeF text(fm.horizontalAdvance(s.name), fm.height());
        // Adds 5 points at each side and 1 above and below: a 40 by 14 text centred on (400, 300)
        // gets a 50 by 16 box starting at (375, 292).
        const QRectF label(mx - text.width() / 2 - 5, my - text.height() / 2 - 1, text.width() + 10, text.height() + 2);
        p.fillRect(label, selected ? Theme::learnAssigned : QColor(0, 0, 0, 178));
        p.setPen(selected ? Qt::black : Qt::white);
        p.drawText(label, Qt::AlignCenter, s.name);
    }
}

void SurfaceOverlayView::press(QPointF q) {
    // Handles are tried first, since one may lie over another surface; a click taken there would
    // change the selection instead of starting the drag.
    if (warp_->press(q)) return;
    edits_.clickSurfaces(q, pictureSize());
}

void SurfaceOverlayView::move(QPointF q) { warp_->move(q); }
void SurfaceOverlayView::release() { warp_->release(); }

// Presses on the selected surface's handles reach the warp overlay above
// first; one sent to this layer itself still starts the handle's drag.
void SurfaceOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(event->position());
}

void SurfaceOverlayView::mouseMoveEvent(QMouseEvent* event) { move(event->position()); }
void SurfaceOverlayView::mouseReleaseEvent(QMouseEvent*) { release(); }

// ---- mask overlay ------------------------------------------------------------------------

MaskOverlayView::MaskOverlayView(MappingEditorState& state, QWidget* parent)
    : PictureLayer(parent), state_(state), edits_(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&state_, &MappingEditorState::changed, this, [this] {
        // During a drag step stepArea_ holds what the point covered before the change, and
        // selectedArea() measures it after. Both are needed: the first wipes the old handle and
        // edges, the second paints the new ones. Any change outside a step repaints the whole
        // layer.
        if (!isVisible()) return;
        if (stepArea_) update(*stepArea_ | selectedArea(drag_));
        else update();
    });
}

QRect MaskOverlayView::selectedArea(std::optional<int> point) const {
    const auto mask = edits_.selectedMask();
    // A null rectangle adds nothing when joined with another, so the caller needs no special case.
    if (!mask || mask->points.empty()) return {};
    std::vector<NormPoint> pts = mask->points;
    const int n = int(pts.size());
    // Moving a point also moves the two edges that meet there, so its neighbours count too,
    // wrapping round the ends: with 4 points, point 0 takes 3, 0 and 1. The modulo adds n first
    // because (0 - 1) % 4 would be negative. An index out of range leaves the whole mask measured.
    if (point && *point >= 0 && *point < n)
        pts = {pts[size_t((*point + n - 1) % n)], pts[size_t(*point)], pts[size_t((*point + 1) % n)]};
    double minX = pts[0].x, maxX = minX, minY = pts[0].y, maxY = minY;
    for (const auto& p : pts) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The handles reach 11 points beyond a point, the line 1 more.
    const double margin = Handle::kSize / 2 + 2;
    const QSizeF size = pictureSize();
    // toAlignedRect() rounds outwards, so a left edge at 386.6 becomes 386 and no partly covered
    // pixel is left out of the repaint.
    return QRectF(QPointF(minX * size.width() - margin, minY * size.height() - margin),
                  QPointF(maxX * size.width() + margin, maxY * size.height() + margin))
        .toAlignedRect();
}

void MaskOverlayView::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = pictureSize();
    const QRectF dirty(event->rect());
    QColor dim(255, 255, 255);
    dim.setAlphaF(0.5f);
    // Must match the margin in selectedArea(): 22 / 2 + 2 = 13 points. A smaller value here could
    // skip a handle whose rim reaches into the area being repainted.
    const double handle = Handle::kSize / 2 + 2;
    for (const auto& m : state_.current().mapping.masks) {
        const bool selected = state_.selectedMaskID() == m.id;
        const QPainterPath path = closedPath(m.points, size);
        // A drag step repaints a small area: masks and handles outside it are skipped.
        if (!path.controlPointRect().adjusted(-handle, -handle, handle, handle).intersects(dirty)) continue;
        p.setPen(selected ? outlinePen(Theme::program, 2, !m.enabled, 4, 3) : outlinePen(dim, 1, !m.enabled, 4, 3));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        if (!selected) continue;
        // Handles come after their mask's outline so that they lie on top of it.
        for (size_t i = 0; i < m.points.size(); ++i) {
            const QPointF c(m.points[i].x * size.width(), m.points[i].y * size.height());
            if (!dirty.intersects(QRectF(c.x() - handle, c.y() - handle, 2 * handle, 2 * handle))) continue;
            // Selection compares the zero-based index, while the label counts from 1, so point 0
            // is drawn as "1".
            paintHandle(p, c, Handle{int(i) == state_.selectedPoint(), QString::number(i + 1)}, Theme::program);
        }
    }
}

void MaskOverlayView::press(QPointF q) {
    const auto handle = edits_.pressMasks(q, pictureSize());
    // A press that hits no handle also clears an earlier drag, so the moves that follow are
    // ignored.
    drag_ = handle ? *handle : -1;
}

// A drag step changes the selected mask only: what it covered before and
// after is all that needs painting (masks above it are clipped to that too).
void MaskOverlayView::move(QPointF q) {
    if (drag_ < 0) return;
    // The order matters: the old area is measured before the edit, stays set while the edit is
    // stored so the changed handler can read it, and is cleared afterwards so that unrelated
    // changes repaint everything.
    stepArea_ = selectedArea(drag_);
    edits_.dragMaskPoint(drag_, q, pictureSize());
    stepArea_.reset();
}

void MaskOverlayView::release() { drag_ = -1; }

void MaskOverlayView::mousePressEvent(QMouseEvent* event) {
    // Other buttons go to the base class, which ignores the press and so lets the parent widget
    // have it.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(event->position());
}

void MaskOverlayView::mouseMoveEvent(QMouseEvent* event) { move(event->position()); }
void MaskOverlayView::mouseReleaseEvent(QMouseEvent*) { release(); }

// ---- installation ------------------------------------------------------------------------

void installWarpSections(MappingEditorWindow& window) {
    // Everything below works on this one state, which is how a selection made in an overlay
    // reaches the side section. They keep references to it, so it must outlive them. The corners
    // mode gets a section here but no overlay.
    MappingEditorState& state = window.state();
    window.setModeSection(MappingMode::corners, new CornerSection(state));
    window.setModeSection(MappingMode::surfaces, new SurfaceSection(state));
    window.setModeSection(MappingMode::masks, new MaskSection(state));
    window.setNudgeSection(new NudgeSection(state));
    window.canvas().setModeOverlay(MappingMode::surfaces, new SurfaceOverlayView(state));
    window.canvas().setModeOverlay(MappingMode::masks, new MaskOverlayView(state));
}

}  // namespace zevor
