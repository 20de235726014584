/*
 * Blurs each row and then each column of a 32-bit image in place, three times over, keeping a
 * running sum so that the cost per pixel does not grow with the radius.
 */
#include "playback/elements/Blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zevor {

namespace {

// One box pass of radius r over n values of stride `step`, all four channels.
void boxPass(uchar* base, int n, int step, int r, std::vector<int>& tmp) {
    tmp.assign(size_t(n) * 4, 0);
    const int win = 2 * r + 1;
    for (int ch = 0; ch < 4; ++ch) {
        long sum = 0;
        // Indexes past either end reuse the edge value: 10, 20, 60 with r = 1 start from 10 + 10 +
        // 20 = 40 and become 13, 30, 46.
        for (int i = -r; i <= r; ++i)
            sum += base[size_t(std::clamp(i, 0, n - 1)) * step + ch];
        for (int i = 0; i < n; ++i) {
            // Results wait in tmp because later sums still subtract the unblurred values.
            tmp[size_t(i) * 4 + ch] = int(sum / win);
            const int add = std::min(i + r + 1, n - 1);
            const int sub = std::max(i - r, 0);
            sum += base[size_t(add) * step + ch] - base[size_t(sub) * step + ch];
        }
    }
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 4; ++ch)
            base[size_t(i) * step + ch] = uchar(tmp[size_t(i) * 4 + ch]);
}

}  // namespace

void blurAlpha(QImage& image, double sigma) {
    // Written so that a NaN sigma returns too; the four-byte pixel steps need a depth of 32.
    if (!(sigma > 0.3) || image.isNull() || image.depth() != 32)
        return;
    // Three boxes of width w have variance 3 (w² − 1) / 12 = sigma².
    const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
    const int W = image.width();
    const int H = image.height();
    std::vector<int> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < H; ++y)
            boxPass(image.scanLine(y), W, 4, r, tmp);
        const int stride = int(image.bytesPerLine());
        for (int x = 0; x < W; ++x)
            boxPass(image.bits() + size_t(x) * 4, H, stride, r, tmp);
    }
}

}  // namespace zevor
