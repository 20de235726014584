/*
 * Holds the editing state of the stage layout (tool, selection, unfinished drawing, pointer,
 * snapping) and turns gestures into layout changes. The layout itself stays in the controller's
 * engine: layout() reads it there, and edits go through updateLayout or updateScreen, while the
 * selection is kept as an id. Positions are fractions of the canvas; canvasPoint makes them from
 * pointer pixels, and snappedMove or snappedPoint pull them to nearby lines. The reference picture
 * is decoded on another thread, and changed() announces new state.
 */
#include "layout/editor/ScreenLayoutEditor.h"

#include "control/ShowController.h"
#include "model/ReferenceImageCache.h"
#include "model/ScreenOutline.h"
#include "platform/Settings.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace zevor {

namespace {

// Measured on the drawn canvas, not in layout pixels, so the pull feels the same whatever size the
// canvas is drawn at.
constexpr double kSnapPoints = 8;
// The same smallest side that screenInspector::normalised uses; if the two differed, a frame set
// in the form could change size at the next nudge.
constexpr double kMinSide = 0.005;

// Only a regular file is decoded: a FIFO or a device named in a received
// show would block whoever opens it.
std::optional<QImage> decodeRegularFile(const QString& path) {
    std::error_code ec;
    // The overload with an error code reports a missing or unreadable path as not regular instead
    // of throwing.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), ec)) return std::nullopt;
    return ReferenceImageCache::decode(path);
}

}  // namespace

const std::array<ScreenLayoutEditor::Tool, 3>& ScreenLayoutEditor::tools() {
    static const std::array<Tool, 3> all = {Tool::select, Tool::rectangle, Tool::shape};
    return all;
}

QString ScreenLayoutEditor::rawValue(Tool tool) {
    switch (tool) {
    case Tool::select: return QStringLiteral("select");
    case Tool::rectangle: return QStringLiteral("rectangle");
    case Tool::shape: return QStringLiteral("shape");
    }
    return {};
}

std::optional<ScreenLayoutEditor::Tool> ScreenLayoutEditor::toolFromRaw(const QString& raw) {
    // Searching through rawValue keeps both directions in step, but a tool left out of tools()
    // could not be read back.
    for (Tool t : tools())
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

ScreenLayoutEditor::ScreenLayoutEditor(ShowController& show, SettingsStore* settings, std::function<void()> onBack,
                                       QObject* parent)
    : QObject(parent), show_(show), settings_(settings), onBack_(std::move(onBack)) {
    // The store may be null; snapping and the reference then keep the members' initial values and
    // later changes are not stored.
    if (settings_) {
        snap_ = settings_->boolean(QString::fromLatin1(layoutSettingKeys::snap), true);
        showReference_ = settings_->boolean(QString::fromLatin1(layoutSettingKeys::showReference), true);
    }
    connect(&show_, &ShowController::pendingLayoutImportChanged, this, &ScreenLayoutEditor::takePendingImport);
}

ScreenLayoutEditor::~ScreenLayoutEditor() {
    // The decoding thread finishes on its own; its result is dropped.
    if (loader_) loader_->disconnect(this);
}

const ScreenLayout& ScreenLayoutEditor::layout() const { return show_.engine().layout(); }

// ---- state --------------------------------------------------------------------------------------

void ScreenLayoutEditor::setTool(Tool tool) {
    const bool same = tool == tool_;
    tool_ = tool;
    // Choosing the tool already in use still drops a half-drawn shape. The new tool is stored
    // first because cancelDrawing may emit changed itself, and listeners must then find it in
    // place.
    cancelDrawing();
    if (!same) emit changed();
}

void ScreenLayoutEditor::setSelectedID(std::optional<QUuid> id) {
    if (id == selectedID_) return;
    selectedID_ = id;
    emit changed();
}

std::optional<StageScreen> ScreenLayoutEditor::selectedScreen() const {
    if (!selectedID_) return std::nullopt;
    return layout().screen(selectedID_);
}

void ScreenLayoutEditor::setDrawing(std::optional<NormRect> rect) {
    if (rect == drawing_) return;
    drawing_ = rect;
    emit changed();
}

void ScreenLayoutEditor::appendPolygonPoint(NormPoint p) {
    polygon_.push_back(p);
    emit changed();
}

void ScreenLayoutEditor::setHover(std::optional<NormPoint> p) {
    if (p == hover_) return;
    hover_ = p;
    emit changed();
}

void ScreenLayoutEditor::setCanvasFocused(bool on) {
    if (on == canvasFocused_) return;
    canvasFocused_ = on;
    emit changed();
}

void ScreenLayoutEditor::setSnap(bool on) {
    // Written before the comparison, so choosing the value already in force still records it in
    // the settings.
    if (settings_) settings_->setValue(QString::fromLatin1(layoutSettingKeys::snap), on);
    if (on == snap_) return;
    snap_ = on;
    emit changed();
}

void ScreenLayoutEditor::setShowReference(bool on) {
    if (settings_) settings_->setValue(QString::fromLatin1(layoutSettingKeys::showReference), on);
    if (on == showReference_) return;
    showReference_ = on;
    emit changed();
}

void ScreenLayoutEditor::cancelDrawing() {
    // Stays silent when nothing is being drawn, so callers can use it freely without causing a
    // needless redraw.
    if (polygon_.empty() && !drawing_) return;
    polygon_.clear();
    drawing_.reset();
    emit changed();
}

// ---- conversions --------------------------------------------------------------------------------

NormPoint ScreenLayoutEditor::canvasPoint(QPointF location, QSizeF drawn) {
    double x = location.x();
    double y = location.y();
    // A pointer at 480 on a canvas drawn 960 wide gives 0.5. A side of 1 or less is not divided
    // by, and the clamp below then bounds the raw value.
    if (drawn.width() > 1) x /= drawn.width();
    if (drawn.height() > 1) y /= drawn.height();
    // NaN from a broken event must not reach the layout.
    if (!std::isfinite(x)) x = 0;
    if (!std::isfinite(y)) y = 0;
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

QPointF ScreenLayoutEditor::snapTolerance(QSizeF drawn) {
    // Worked out per axis, because the same 8 points are a different fraction of each side: 0.01
    // on a width of 800, 0.02 on a height of 400.
    return {drawn.width() > 1 ? kSnapPoints / drawn.width() : kSnapPoints,
            drawn.height() > 1 ? kSnapPoints / drawn.height() : kSnapPoints};
}

NormRect ScreenLayoutEditor::clampFrame(NormRect f) {
    NormRect r;
    // Sides come before the origin, whose upper limit depends on them. With the constant as first
    // argument, std::max returns it when the other is NaN, so a broken frame ends up at the
    // smallest side and origin 0.
    r.width = std::min(1.0, std::max(kMinSide, f.width));
    r.height = std::min(1.0, std::max(kMinSide, f.height));
    r.x = std::min(1 - r.width, std::max(0.0, f.x));
    r.y = std::min(1 - r.height, std::max(0.0, f.y));
    return r;
}

bool ScreenLayoutEditor::contains(const StageScreen& screen, NormPoint p) { return screenContains(screen, p); }

QSizeF ScreenLayoutEditor::fittedCanvas(QSizeF available, double canvasWidth, double canvasHeight) {
    const double W = available.width();
    const double H = available.height();
    // Written as a negated test so that NaN is refused along with zero and negative sizes.
    if (!(W > 0 && H > 0)) return {0, 0};
    const double a = canvasWidth / std::max(1.0, canvasHeight);
    if (!(a > 0) || !std::isfinite(a)) return {0, 0};
    // A canvas narrower in shape than the space is limited by height, otherwise by width: 16:9 in
    // 1000 × 1000 gives 1000 × 562.5, in 2000 × 500 about 889 × 500.
    if (a < W / H) return {a * H, H};
    return {W, W / a};
}

// ---- operations ---------------------------------------------------------------------------------

QString ScreenLayoutEditor::nextName() const {
    // A plain count, so a name can come back after a deletion; screens are told apart by id, not
    // by name.
    return QStringLiteral("Schermo ") + QString::number(layout().screens.size() + 1);
}

void ScreenLayoutEditor::addScreen(const StageScreen& screen) {
    // The screen enters the layout before it is selected, so the selection never names a screen
    // that is not there yet.
    show_.updateLayout([&](ScreenLayout& l) { l.screens.push_back(screen); });
    selectedID_ = screen.id;
    tool_ = Tool::select;
    cancelDrawing();
    emit changed();
}

StageScreen ScreenLayoutEditor::newRectangularScreen(NormRect frame) const {
    StageScreen s;
    s.name = nextName();
    s.frame = frame;
    // The count before adding, which is also the index the new screen will take at the end of the
    // list.
    s.colorIndex = int(layout().screens.size());
    return s;
}

void ScreenLayoutEditor::finishPolygon() {
    // Too few points to close: they are kept, so drawing can go on.
    if (polygon_.size() < 3) return;
    // Taken out before addScreen, so a redraw during the layout change does not show the finished
    // shape as still being drawn; the clear is needed because a moved-from vector has no promised
    // contents.
    const std::vector<NormPoint> points = std::move(polygon_);
    polygon_.clear();
    addScreen(StageScreen(nextName(), points, int(layout().screens.size())));
}

void ScreenLayoutEditor::deleteSelected() {
    if (!selectedID_) return;
    const QUuid id = *selectedID_;
    show_.updateLayout([&](ScreenLayout& l) {
        // If the screen is already gone nothing is erased, and the selection is still cleared
        // below.
        l.screens.erase(std::remove_if(l.screens.begin(), l.screens.end(), [&](const StageScreen& s) { return s.id == id; }),
                        l.screens.end());
    });
    selectedID_.reset();
    emit changed();
}

void ScreenLayoutEditor::move(const QUuid& id, int position) {
    show_.updateLayout([&](ScreenLayout& l) {
        auto it = std::find_if(l.screens.begin(), l.screens.end(), [&](const StageScreen& s) { return s.id == id; });
        if (it == l.screens.end()) return;
        StageScreen taken = std::move(*it);
        l.screens.erase(it);
        // The position is an index in the list after removal, so the end is a valid place: moving
        // A of A, B, C to 2 leaves B, C and gives B, C, A. Values out of range go to the nearest
        // end.
        const int at = std::clamp(position, 0, int(l.screens.size()));
        l.screens.insert(l.screens.begin() + at, std::move(taken));
    });
    emit changed();
}

void ScreenLayoutEditor::apply(const LayoutPreset& preset) {
    show_.updateLayout([&](ScreenLayout& l) { l.applyPreset(preset); });
    emit changed();
}

void ScreenLayoutEditor::nudge(Direction direction, bool shift) {
    const auto screen = selectedScreen();
    if (!screen || screen->locked) return;
    const double step = shift ? 10 : 1;
    // One layout pixel as a fraction, about 0.00052 on a width of 1920; the floor of 1 avoids
    // dividing by zero.
    const double dx = step / std::max(1.0, layout().canvasWidth);
    const double dy = step / std::max(1.0, layout().canvasHeight);
    show_.updateScreen(screen->id, [&](StageScreen& s) {
        NormRect f = s.frame;
        switch (direction) {
        case Direction::up: f.y -= dy; break;
        case Direction::down: f.y += dy; break;
        case Direction::left: f.x -= dx; break;
        case Direction::right: f.x += dx; break;
        }
        // At the canvas edge the frame stops with its size kept, rather than sliding out or
        // shrinking.
        s.frame = clampFrame(f);
    });
    emit changed();
}

void ScreenLayoutEditor::selectAt(NormPoint p, const QUuid& tapped) {
    canvasFocused_ = true;
    const auto& screens = layout().screens;
    std::vector<QUuid> hits;
    // Walked from the back because later screens lie on top, so the hits run from top to bottom.
    for (auto it = screens.rbegin(); it != screens.rend(); ++it)
        if (contains(*it, p)) hits.push_back(it->id);
    std::optional<QUuid> next = tapped;
    if (hits.size() >= 2 && selectedID_) {
        const auto k = std::find(hits.begin(), hits.end(), *selectedID_);
        // A repeated click steps one screen down and wraps: with hits C, B, A and B selected it
        // picks A, then C. With fewer than two hits, or a selection that is not under the pointer,
        // the tapped screen is taken.
        if (k != hits.end()) next = hits[size_t((k - hits.begin() + 1) % std::ptrdiff_t(hits.size()))];
    }
    selectedID_ = next;
    emit changed();
}

ScreenLayoutEditor::SnapLines ScreenLayoutEditor::snapLines(const std::optional<QUuid>& excluding) const {
    // The canvas edges and centre are there even in an empty layout, so snapValue has candidates
    // on both axes.
    SnapLines lines{{0, 0.5, 1}, {0, 0.5, 1}};
    for (const auto& s : layout().screens) {
        // A dragged screen must be left out, or its own edges would hold it where it started.
        if (excluding && s.id == *excluding) continue;
        lines.xs.push_back(s.frame.x);
        lines.xs.push_back(s.frame.x + s.frame.width);
        lines.ys.push_back(s.frame.y);
        lines.ys.push_back(s.frame.y + s.frame.height);
        for (const auto& p : s.outline()) {
            lines.xs.push_back(p.x);
            lines.ys.push_back(p.y);
        }
    }
    return lines;
}

double ScreenLayoutEditor::snapValue(double value, const std::vector<double>& lines, double tolerance) {
    if (lines.empty()) return value;
    double best = lines.front();
    double bestDistance = std::abs(best - value);
    for (double line : lines) {
        const double d = std::abs(line - value);
        // The strict comparison lets the first of two equally near lines win, so the canvas lines,
        // listed first, beat screen edges.
        if (d < bestDistance) {
            best = line;
            bestDistance = d;
        }
    }
    // A line exactly at the tolerance does not pull: with 0.01, a value of 0.493 goes to 0.5 but
    // 0.48 stays.
    return bestDistance < tolerance ? best : value;
}

NormRect ScreenLayoutEditor::snappedMove(NormRect proposed, QSizeF drawn, const std::optional<QUuid>& excluding) const {
    if (!snap_) return proposed;
    const SnapLines lines = snapLines(excluding);
    const QPointF tol = snapTolerance(drawn);
    NormRect r = proposed;
    const double left = snapValue(r.x, lines.xs, tol.x());
    if (left != r.x) {
        r.x = left;
    } else {
        // The right edge is tried when the left one did not move, and the width is kept: x 0.695
        // with width 0.3 ends at 0.995, snaps to 1 and gives x 0.7. The vertical axis below works
        // the same way on its own.
        const double right = snapValue(r.x + r.width, lines.xs, tol.x());
        if (right != r.x + r.width) r.x = right - r.width;
    }
    const double top = snapValue(r.y, lines.ys, tol.y());
    if (top != r.y) {
        r.y = top;
    } else {
        const double bottom = snapValue(r.y + r.height, lines.ys, tol.y());
        if (bottom != r.y + r.height) r.y = bottom - r.height;
    }
    return r;
}

NormPoint ScreenLayoutEditor::snappedPoint(NormPoint p, QSizeF drawn, const std::optional<QUuid>& excluding) const {
    if (!snap_) return p;
    const SnapLines lines = snapLines(excluding);
    const QPointF tol = snapTolerance(drawn);
    return {snapValue(p.x, lines.xs, tol.x()), snapValue(p.y, lines.ys, tol.y())};
}

std::vector<StageScreen> ScreenLayoutEditor::editorOrder() const {
    // Works on a copy: the selected screen goes last, the top place, while the stacking order in
    // the layout stays as it is.
    std::vector<StageScreen> order = layout().screens;
    if (!selectedID_) return order;
    const auto it = std::find_if(order.begin(), order.end(), [&](const StageScreen& s) { return s.id == *selectedID_; });
    if (it == order.end()) return order;
    StageScreen top = std::move(*it);
    order.erase(it);
    order.push_back(std::move(top));
    return order;
}

std::set<QUuid> ScreenLayoutEditor::screensOnAir(const ScreenLayout& layout, const std::vector<ClipState>& clips) {
    std::set<QUuid> out;
    // An empty list on a clip means all screens. Unlike the bar's tiles, clips that are fading out
    // count here too.
    for (const auto& clip : clips)
        for (const auto& s : layout.screens)
            if (clip.screens.empty() || std::find(clip.screens.begin(), clip.screens.end(), s.id) != clip.screens.end())
                out.insert(s.id);
    return out;
}

std::optional<QImage> ScreenLayoutEditor::referenceImage() {
    const auto& path = layout().referencePath;
    if (!path) return std::nullopt;
    // A failed decoding is kept as an empty result under its path, so the same file is not tried
    // again on every call.
    if (reference_ && reference_->first == *path) return reference_->second;
    startReferenceLoad(*path);
    return std::nullopt;
}

void ScreenLayoutEditor::startReferenceLoad(const QString& path) {
    // referenceImage may be asked repeatedly while the decoding runs; this keeps it to one load
    // per path.
    if (loadingPath_ == path) return;
    if (loader_) {
        // A newer path wins; the older decoding finishes unseen.
        loader_->disconnect(this);
        // The dropped watcher deletes itself once its own decoding ends, instead of being
        // destroyed here with the work still running.
        connect(loader_, &QFutureWatcherBase::finished, loader_, &QObject::deleteLater);
        loader_ = nullptr;
    }
    loadingPath_ = path;
    loader_ = new QFutureWatcher<std::optional<QImage>>(this);
    connect(loader_, &QFutureWatcherBase::finished, this, [this, path] {
        auto* done = loader_;
        // The loading state is cleared and the result stored before the signals, because a
        // listener may call referenceImage at once and start a load for another path.
        loader_ = nullptr;
        loadingPath_.reset();
        reference_ = std::make_pair(path, done->result());
        // Deleted later, not at once, since this code runs inside the watcher's own signal.
        done->deleteLater();
        emit referenceChanged();
        emit changed();
    });
    // Set after the connection, so even a very quick decoding is noticed. The task captures just a
    // copy of the path and touches nothing of the editor, which may be gone before it ends.
    loader_->setFuture(QtConcurrent::run([path] { return decodeRegularFile(path); }));
}

// ---- texts --------------------------------------------------------------------------------------

QString ScreenLayoutEditor::hint() const {
    switch (tool_) {
    case Tool::select:
        return QStringLiteral(
            "Trascina per spostare (frecce: 1 px, ⇧ 10 px), il quadratino per ridimensionare, i punti per la forma. "
            "Clic di nuovo su uno schermo sovrapposto: passa a quello sotto. ⌫ elimina.");
    case Tool::rectangle: return QStringLiteral("Trascina sulla tela per disegnare un nuovo schermo rettangolare.");
    case Tool::shape:
        if (polygon_.empty())
            return QStringLiteral(
                "Clicca sulla tela per mettere i punti della forma (almeno 3). Clic sul primo punto o Invio per "
                "chiudere, Esc per annullare.");
        return QString::number(polygon_.size()) +
               QStringLiteral(" punti — clic sul primo punto o Invio per chiudere la forma, Esc per annullare.");
    }
    return {};
}

std::optional<QString> ScreenLayoutEditor::pointerText() const {
    if (!hover_) return std::nullopt;
    const auto& l = layout();
    // Truncated to name the pixel under the pointer: 1919.8 is still pixel 1919.
    const auto x = static_cast<long long>(std::trunc(hover_->x * l.canvasWidth));
    const auto y = static_cast<long long>(std::trunc(hover_->y * l.canvasHeight));
    return QString::number(x) + QStringLiteral(", ") + QString::number(y) + QStringLiteral(" px");
}

QString ScreenLayoutEditor::sizeLabel(const StageScreen& s) const {
    const auto& l = layout();
    // Rounded, unlike the pointer position, because a stored fraction may fall just short of the
    // whole pixel: 0.3333 of 1920 is 639.9 and reads 640.
    const auto w = static_cast<long long>(std::round(s.frame.width * l.canvasWidth));
    const auto h = static_cast<long long>(std::round(s.frame.height * l.canvasHeight));
    return QString::number(w) + QStringLiteral(" × ") + QString::number(h) + QStringLiteral(" px");
}

}  // namespace zevor
