/*
 * Softens a 32-bit image in place with a sliding average run three times, rows before columns in
 * each round. One route works on four channels over the full image; the other copies the alpha
 * bytes around the painted area into a compact plane, blurs that and writes it back. Both take
 * their radius from the same sigma and use the same window, edge handling and truncating division,
 * which keeps their alpha results equal. A change to one route's arithmetic or pass order
 * therefore has to be made in the other too.
 */
#include "stage/elements/Blur.h"

#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zevor {

namespace {

// Three boxes of width w have variance 3 (w² − 1) / 12 = sigma².
int boxRadius(double sigma) {
    // Solving for w gives sqrt(4 sigma² + 1), and the radius is (w − 1) / 2. Sigma 2 gives w ≈
    // 4.12 and 1.56, rounded to radius 2, a window of 5. The floor of 1 keeps small sigmas from
    // becoming a window of one pixel, which would change nothing.
    return std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
}

// One box pass of radius r over n values of stride `step`, all four channels.
void boxPass(uchar* base, int n, int step, int r, std::vector<int>& tmp) {
    // Results wait in tmp because the running sum still has to subtract original values up to r
    // places behind the current one.
    tmp.assign(size_t(n) * 4, 0);
    const int win = 2 * r + 1;
    for (int ch = 0; ch < 4; ++ch) {
        long sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += base[size_t(std::clamp(i, 0, n - 1)) * step + ch];
        for (int i = 0; i < n; ++i) {
            tmp[size_t(i) * 4 + ch] = int(sum / win);
            const int add = std::min(i + r + 1, n - 1);
            const int sub = std::max(i - r, 0);
            // Slides the window from i to i + 1 at a cost independent of r. With r = 1, the values
            // 0, 0, 90, 0, 0 become 0, 30, 30, 30, 0.
            sum += base[size_t(add) * step + ch] - base[size_t(sub) * step + ch];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 4; ++ch)
            base[size_t(i) * step + ch] = uchar(tmp[size_t(i) * 4 + ch]);
}

// The box pass above on one channel of w × h bytes: along each row, the
// edges repeating their value.
void rowsPass(std::vector<uint8_t>& a, int w, int h, int r, std::vector<uint8_t>& line) {
    const int win = 2 * r + 1;
    line.resize(size_t(w));
    for (int y = 0; y < h; ++y) {
        uint8_t* row = a.data() + size_t(y) * w;
        int sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += row[std::clamp(i, 0, w - 1)];
        for (int i = 0; i < w; ++i) {
            line[size_t(i)] = uint8_t(sum / win);
            sum += row[std::min(i + r + 1, w - 1)] - row[std::max(i - r, 0)];
        }
        std::copy(line.begin(), line.end(), row);
    }
}

// Down the columns, all columns at once so that memory is read row by row.
void columnsPass(std::vector<uint8_t>& a, int w, int h, int r, std::vector<uint8_t>& out, std::vector<int>& sums) {
    const int win = 2 * r + 1;
    out.resize(a.size());
    sums.assign(size_t(w), 0);
    for (int i = -r; i <= r; ++i) {
        const uint8_t* row = a.data() + size_t(std::clamp(i, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x) sums[size_t(x)] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* dst = out.data() + size_t(y) * w;
        const uint8_t* add = a.data() + size_t(std::min(y + r + 1, h - 1)) * w;
        const uint8_t* sub = a.data() + size_t(std::max(y - r, 0)) * w;
        for (int x = 0; x < w; ++x) {
            dst[x] = uint8_t(sums[size_t(x)] / win);
            sums[size_t(x)] += add[x] - sub[x];
        }
    }
    // The old plane becomes the next pass's output buffer, so nothing is copied.
    a.swap(out);
}

int alphaByte(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888: return 3;
    // The ARGB32 formats are native 32-bit words with alpha in the top byte, so its position in
    // memory depends on byte order.
    default: return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 3 : 0;
    }
}

}  // namespace

int blurReach(double sigma) { return sigma > 0.3 ? 3 * boxRadius(sigma) : 0; }

void blurAlpha(QImage& image, double sigma) {
    // Written as a negated comparison so that a NaN sigma also returns here.
    if (!(sigma > 0.3) || image.isNull() || image.depth() != 32)
        return;
    const int r = boxRadius(sigma);
    const int W = image.width();
    const int H = image.height();
    std::vector<int> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < H; ++y)
            boxPass(image.scanLine(y), W, 4, r, tmp);
        // Columns step by the real row length in bytes, which may exceed 4 × W.
        const int stride = int(image.bytesPerLine());
        for (int x = 0; x < W; ++x)
            boxPass(image.bits() + size_t(x) * 4, H, stride, r, tmp);
    }
}

void blurShadowMask(QImage& mask, double sigma) {
    if (!(sigma > 0.3) || mask.isNull() || mask.depth() != 32)
        return;
    const int r = boxRadius(sigma);
    const int A = alphaByte(mask);
    const int W = mask.width();
    const int H = mask.height();
    // The painted pixels' bounds.
    int left = W, right = -1, top = H, bottom = -1;
    for (int y = 0; y < H; ++y) {
        const uchar* row = mask.constScanLine(y);
        int first = -1, last = -1;
        for (int x = 0; x < W; ++x)
            if (row[size_t(x) * 4 + A]) {
                if (first < 0) first = x;
                last = x;
            }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    // A mask without paint has no bounds to work in and stays as it is.
    if (right < 0) return;
    // Beyond three radii of the paint every pass reads and writes zeros, as
    // the whole picture's blur would: the work stays inside.
    const int reach = 3 * r + 1;
    // The extra pixel beyond 3r leaves a clear border, so repeating the edge inside the cut-out
    // repeats zeros. Where the mask's own edge cuts the area short, the repeated values are those
    // the full blur would use. With r = 2, paint in columns 10 to 20 gives columns 3 to 27.
    const QRect area = QRect(QPoint(left - reach, top - reach), QPoint(right + reach, bottom + reach)) & mask.rect();
    const int w = area.width();
    const int h = area.height();
    std::vector<uint8_t> a(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = mask.constScanLine(area.top() + y) + size_t(area.left()) * 4 + A;
        for (int x = 0; x < w; ++x) a[size_t(y) * w + x] = row[size_t(x) * 4];
    }
    std::vector<uint8_t> line, out;
    std::vector<int> sums;
    for (int pass = 0; pass < 3; ++pass) {
        rowsPass(a, w, h, r, line);
        columnsPass(a, w, h, r, out, sums);
    }
    for (int y = 0; y < h; ++y) {
        uchar* row = mask.scanLine(area.top() + y) + size_t(area.left()) * 4 + A;
        for (int x = 0; x < w; ++x) row[size_t(x) * 4] = a[size_t(y) * w + x];
    }
}

}  // namespace zevor
