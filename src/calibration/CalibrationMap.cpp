/*
 * Creates a grid of undecoded camera pixels and, once its points are filled in, reads it back as a
 * tinted picture, four corner points, a projector position or a count. The queries that go by
 * pixel index points as y * width + x, so the vector must hold width * height entries. The decoded
 * test looks at a point's x alone, so whoever fills a point must set both coordinates.
 */
#include "calibration/CalibrationMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zevor {

CalibrationMap CalibrationMap::undecoded(int width, int height) {
    CalibrationMap m;
    m.width = std::max(width, 0);
    m.height = std::max(height, 0);
    m.points.assign(std::size_t(m.width) * m.height, Point{});
    return m;
}

QImage CalibrationMap::overlay(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
    if (width <= 0 || height <= 0) return {};
    QImage img(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return {};
    img.fill(Qt::transparent);
    // Premultiplied pixels store colour already scaled by alpha, and 64 of 255 is about a quarter.
    // A full 255 becomes 63, so no channel exceeds the alpha.
    const std::uint8_t tint[4] = {std::uint8_t(red >> 2), std::uint8_t(green >> 2), std::uint8_t(blue >> 2), 64};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* line = img.scanLine(y);
        const Point* row = points.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            if (row[x].decoded()) std::memcpy(line + 4 * x, tint, 4);
    }
    return img;
}

std::optional<std::array<QPointF, 4>> CalibrationMap::litCorners() const {
    if (width <= 0 || height <= 0) return std::nullopt;
    // A width of 1920 gives a step of 6, used for rows as well as columns.
    const int step = width < 320 ? 1 : width / 320;
    constexpr double lowest = -std::numeric_limits<double>::infinity();
    double score[4] = {lowest, lowest, lowest, lowest};
    QPointF best[4];
    for (int row = 0; row < height; row += step) {
        const double u = double(row) / height;
        const Point* line = points.data() + std::size_t(row) * width;
        for (int col = 0; col < width; col += step) {
            if (!line[col].decoded()) continue;
            const double v = double(col) / width;
            // Here v runs right and u runs down, so v - u peaks at the top right. Ties keep the
            // pixel met first.
            const double s[4] = {-(u + v), v - u, u + v, u - v};
            for (int i = 0; i < 4; ++i)
                if (s[i] > score[i]) {
                    score[i] = s[i];
                    best[i] = QPointF(v, u);
                }
        }
    }
    if (!std::isfinite(score[0])) return std::nullopt;
    return std::array<QPointF, 4>{best[0], best[1], best[2], best[3]};
}

std::optional<NormPoint> CalibrationMap::projector(QPointF atCamera, int radius) const {
    if (!std::isfinite(atCamera.x()) || !std::isfinite(atCamera.y()) || width <= 0 || height <= 0)
        return std::nullopt;
    // Far outside the picture every square misses it; the clamp keeps the integers in range.
    const auto centre = [](double v) {
        // Leaves ample room in a long long for adding the largest R.
        constexpr double limit = 1e15;
        return static_cast<long long>(std::clamp(std::round(v), -limit, limit));
    };
    const long long cx = centre(atCamera.x() * width), cy = centre(atCamera.y() * height);
    const long long r = std::max(radius, 1);

    std::vector<float> xs, ys;
    xs.reserve(128);
    ys.reserve(128);
    // Each larger square is collected afresh, so no point counts twice.
    for (long long k = 1; k <= 4; ++k) {
        const long long R = r * k;
        xs.clear();
        ys.clear();
        const long long x0 = std::max(cx - R, 0LL), x1 = std::min(cx + R, (long long)width - 1);
        const long long y0 = std::max(cy - R, 0LL), y1 = std::min(cy + R, (long long)height - 1);
        for (long long y = y0; y <= y1; ++y) {
            const Point* line = points.data() + std::size_t(y) * width;
            for (long long x = x0; x <= x1; ++x)
                if (line[x].decoded()) {
                    xs.push_back(line[x].x);
                    ys.push_back(line[x].y);
                }
        }
        if (xs.size() > 4) break;
    }
    if (xs.size() <= 4) return std::nullopt;
    // An even count takes the upper middle: index 3 of 6. The axes are sorted apart, so the result
    // may match no single point.
    const std::size_t mid = xs.size() / 2;
    std::nth_element(xs.begin(), xs.begin() + mid, xs.end());
    std::nth_element(ys.begin(), ys.begin() + mid, ys.end());
    return NormPoint{double(xs[mid]), double(ys[mid])};
}

int CalibrationMap::validCount() const {
    return static_cast<int>(std::count_if(points.begin(), points.end(), [](const Point& p) { return p.decoded(); }));
}

}  // namespace zevor
