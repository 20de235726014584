#pragma once
// Where everything of a prize board stands in its picture: plates in columns
// along the edges (or as a block), the title, the free centre and the offer.
// Rectangles in points, origin top left.

#include "model/Board.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

namespace zevor {

struct BoardLayout {
    struct Slot {
        BoardPrize prize;
        QRectF rect;
        int side = -1;  // −1 left half, +1 right half
        int flat = 0;   // −1 left end against the left edge, +1 right end against the right edge
        bool operator==(const Slot&) const = default;
    };

    // One per prize, column by column ("slots" is a Qt keyword macro).
    std::vector<Slot> slotList;
    QRectF titleRect;
    QRectF centerRect;
    QRectF offerRect;
    // Derived measures the pictures reuse.
    int columns = 1;
    int rows = 1;
    double gap = 0;
    double plateHeight = 0;

    BoardLayout() = default;
    BoardLayout(const BoardSpec& spec, QSizeF size);
};

}  // namespace zevor
