#pragma once
// The lines and handles laid over the mapping canvas while a warp is edited,
// as pure geometry in the overlay's own points (origin top left, y down), and
// one step of dragging a handle. Views paint what this returns and hand it
// their pointer positions; nothing is kept between calls.

#include "mapping/WarpEditing.h"
#include "model/NormGeometry.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace zevor {

// A round marker of a draggable point: 22-point disc, 2-point rim, a label.
struct Handle {
    static constexpr double kSize = 22;
    static constexpr double kRim = 2;
    static constexpr double kMeshSize = 12;
    static constexpr double kMeshRim = 1.5;
    // The pointer is answered this much beyond the drawn radius.
    static constexpr double kHitMargin = 6;
    static constexpr double kLabelPoints = 10;

    bool selected = false;
    QString label;
};

class WarpOverlay {
public:
    static constexpr double kLineWidth = 1.2;
    static constexpr double kDashOn = 6;
    static constexpr double kDashOff = 4;
    // Mesh segments per cell for a smooth mesh; a linear one uses 1.
    static constexpr int kSmoothSegments = 12;

    struct Line {
        std::vector<QPointF> points;
        bool closed = false;
        bool dashed = false;
    };
    struct HandlePlace {
        int index = 0;
        QPointF centre;
        double size = Handle::kSize;  // across
        double rim = Handle::kRim;
        std::optional<QString> label;  // none for mesh points
        bool selected = false;
        double hitRadius() const { return size / 2 + Handle::kHitMargin; }
    };

    // Reads the warp once; build a new overlay after each change.
    WarpOverlay(const WarpEditing& editing, QSizeF size, bool editSource, const NormRect& region);

    const WarpEditing& editing() const { return editing_; }
    const Warp& warp() const { return warp_; }
    QSizeF size() const { return size_; }
    // editSource on a polygon: the points' sources are shown and moved.
    bool sourceMode() const;

    QPointF screen(NormPoint p) const;
    // The inverse of screen(), not clamped; sides under 1 point count as 1,
    // a region under 0.01 as 0.01.
    NormPoint normalized(QPointF q) const;

    std::vector<Line> lines() const;
    std::vector<HandlePlace> handles(int selected) const;
    // The topmost handle whose hit circle holds q.
    std::optional<int> hit(QPointF q) const;

    // One change of a drag of handle `index` with the pointer at q: the point
    // under the pointer, clamped, through one setPoint. Returns the new selection.
    static int dragStep(WarpEditing editing, QSizeF size, bool editSource, const NormRect& region, int index,
                        QPointF q);

private:
    WarpEditing editing_;
    Warp warp_;
    std::vector<NormPoint> corners_;
    QSizeF size_;
    bool editSource_;
    NormRect region_;
};

// Fitting the output's picture into the space the canvas area offers: the
// output's aspect kept, as large as fits; nothing for an empty space.
QSizeF fitPicture(QSizeF offered, QSize outputSize);
// "Questa uscita mostra W% × H% della tela", none for the whole canvas.
std::optional<QString> regionText(const NormRect& region);

}  // namespace zevor
