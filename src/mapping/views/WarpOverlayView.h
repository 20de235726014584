#pragma once
// The warp overlay on the mapping canvas: paints WarpOverlay's lines and
// handles and drags the handles. The warp is read afresh on every paint and
// every pointer step; the selection is the state's selectedCorner.
//
// A drag keeps the output and target it started on: when they vanish in the
// middle (removed elsewhere, a received show) the rest of the drag writes to
// nothing, while the canvas already shows the first output.

#include "mapping/MappingEditorState.h"
#include "mapping/WarpOverlay.h"
#include "mapping/views/PictureLayer.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace zevor {

class WarpOverlayView : public PictureLayer {
    Q_OBJECT
public:
    // `target` is asked on every paint and press (none: nothing is drawn).
    WarpOverlayView(MappingEditorState& state, std::function<std::optional<WarpTarget>()> target, QColor color,
                    QWidget* parent = nullptr);

    // The overlay of now, as painted.
    std::optional<WarpOverlay> overlay() const;
    bool dragging() const { return drag_.has_value(); }

    // The pointer steps of a drag, in the overlay's points (the probe and the
    // mouse events both come here). press returns whether a handle was hit.
    bool press(QPointF q);
    void move(QPointF q);
    void release();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drag {
        WarpEditing editing;
        int index;
    };
    MappingEditorState& state_;
    std::function<std::optional<WarpTarget>()> target_;
    QColor color_;
    std::optional<Drag> drag_;
};

// Draws a Handle centred at `centre`.
void paintHandle(QPainter& painter, QPointF centre, const Handle& handle, const QColor& color,
                 double size = Handle::kSize, double rim = Handle::kRim, bool labelled = true);

}  // namespace zevor
