/*
 * Computes all rectangles of the board in one pass from the description and the size. Plate
 * measures come first, then the slots column by column, then the centre that the columns leave
 * free; title width and offer depend on that centre, so this order matters.
 */
#include "stage/elements/BoardLayout.h"

#include <algorithm>
#include <cmath>

namespace zevor {

BoardLayout::BoardLayout(const BoardSpec& spec, QSizeF size) {
    const double W = size.width();
    const double H = size.height();
    const int n = int(spec.prizes.size());
    const bool edges = spec.layoutStyle == BoardLayoutStyle::edges;

    // At least one column, but no more than there are prizes, and rows rounded up: 22 prizes in 4
    // columns need 6 rows and fill them 6, 6, 6, 4.
    const int c = std::max(1, std::min(spec.columns, std::max(n, 1)));
    const int r = std::max(1, (n + c - 1) / c);
    columns = c;
    rows = r;
    const double g = std::max((edges ? 0.016 : 0.012) * H, 2.0);
    gap = g;

    // The width is a share of the board, kept between 0.05 and 0.5.
    const double q = spec.plateWidth > 0.05 ? std::min(spec.plateWidth, 0.5) : 0.05;
    const double pw = std::min((0.9 * W - (c - 1) * g) / c, q * W);

    const double th = spec.title.isEmpty() ? 0 : 0.08 * H;
    const double tg = th > 0 ? g : 0;
    const double A = H - th - tg;
    const double ph = std::max(std::min((A - (r - 1) * g) / r, 0.1 * H), 4.0);
    plateHeight = ph;
    const double block = r * ph + (r - 1) * g;
    const double top = tg + th + (A - block) / 2;

    // An odd column goes to the left: 5 columns split into 3 and 2.
    const int L = (c + 1) / 2;
    const int R = c - L;
    const bool compacting = spec.compact && (spec.eliminatedStyle == BoardEliminatedStyle::slide ||
                                             spec.eliminatedStyle == BoardEliminatedStyle::hide);
    const std::set<QUuid> out = compacting ? spec.eliminated() : std::set<QUuid>{};

    for (int k = 0; k < c; ++k) {
        const int first = k * r;
        // Rounding up the rows can leave columns empty: 5 prizes in 4 columns give 2 rows, and the
        // fourth column would start at prize 6.
        if (first >= n)
            break;
        const int last = std::min((k + 1) * r, n);  // one past
        double x;
        int side;
        int flat = 0;
        if (k < L) {
            x = k * (pw + g);
            side = -1;
            if (edges && k == 0)
                flat = -1;
        } else {
            // Counts from the right edge, so the last column has j = 1 and ends exactly at W.
            const int j = R - (k - L);
            x = W - j * pw - (j - 1) * g;
            side = 1;
            if (edges && k == c - 1)
                flat = 1;
        }
        // With compacting the prizes still on the board pack at the bottom of
        // their column, in order; eliminated ones keep their own row.
        int remaining = 0;
        if (compacting)
            for (int i = first; i < last; ++i)
                remaining += out.count(spec.prizes[size_t(i)].id) ? 0 : 1;
        int p = 0;
        for (int i = first; i < last; ++i) {
            const BoardPrize& prize = spec.prizes[size_t(i)];
            int row = i - first;
            // With 6 rows and 4 prizes remaining, these take rows 2 to 5.
            if (compacting && remaining > 0 && !out.count(prize.id))
                row = r - remaining + p++;
            slotList.push_back({prize, QRectF(x, top + row * (ph + g), pw, ph), side, flat});
        }
    }

    const double x0 = g + L * (pw + g);
    const double cw = std::max(W - (L + R) * (pw + g) - 2 * g, 0.0);
    // A centre narrower than a fifth of the board is too small to use, so title and offer span the
    // whole picture, over the plates.
    centerRect = cw < 0.2 * W ? QRectF(0, 0, W, H) : QRectF(x0, 0, cw, H);
    titleRect = QRectF(centerRect.x(), 0, centerRect.width(), th);

    if (spec.offerAtBottom) {
        const double ow = 0.92 * centerRect.width();
        const double oh = std::min(1.35 * ph, 0.14 * H);
        offerRect = QRectF(centerRect.x() + (centerRect.width() - ow) / 2, top + block - oh, ow, oh);
    } else {
        const double ow = 0.86 * centerRect.width();
        const double oh = std::min(0.32 * ow, 0.24 * centerRect.height());
        offerRect = QRectF(centerRect.x() + (centerRect.width() - ow) / 2,
                           centerRect.y() + (centerRect.height() - oh) / 2, ow, oh);
    }
}

}  // namespace zevor
