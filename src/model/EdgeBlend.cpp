/*
 * Builds the black overlay that fades an output towards its edges, and converts its settings from
 * and to JSON. overlayImage() first turns away settings and sizes it can't draw, then has
 * factors() compute one brightness factor per column and per row. A pixel's brightness is the
 * product of its two factors, so corners where zones cross get darker, and its alpha is 1 minus
 * that product.
 */
#include "model/EdgeBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zevor {

EdgeBlend EdgeBlend::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    EdgeBlend b;
    // Passing the field's current value keeps the defaults in one place, the struct's
    // initialisers. The keys must match those in toJson().
    b.enabled = r.optional("enabled", b.enabled);
    b.left = r.optional("left", b.left);
    b.right = r.optional("right", b.right);
    b.top = r.optional("top", b.top);
    b.bottom = r.optional("bottom", b.bottom);
    b.gamma = r.optional("gamma", b.gamma);
    b.curve = r.optional("curve", b.curve);
    return b;
}

Json EdgeBlend::toJson() const {
    return json::ObjectWriter()
        .put("enabled", enabled)
        .put("left", left)
        .put("right", right)
        .put("top", top)
        .put("bottom", bottom)
        .put("gamma", gamma)
        .put("curve", curve)
        .take();
}

double EdgeBlend::sCurve(double t, double c) {
    if (t <= 0) return 0;
    if (t > 1) return 1;
    // Two mirrored halves meet at 0.5. With c = 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    if (t < 0.5) return 0.5 * std::pow(2 * t, c);
    return 1 - 0.5 * std::pow(2 * (1 - t), c);
}

namespace {

// One factor per pixel along an axis; `lo` is the zone at index 0.
std::vector<double> factors(int count, double lo, double hi, double c, double g) {
    std::vector<double> f(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Sampling at pixel centres treats both ends alike: with 10 pixels and lo = 0.2, the first
        // has u = 0.05 and enters the curve at 0.25.
        const double u = (i + 0.5) / count;
        double v = 1;
        if (lo > 0 && u < lo) v = EdgeBlend::sCurve(u / lo, c);
        // Multiplying instead of assigning lets zones that overlap darken each other.
        if (hi > 0 && u > 1 - hi) v *= EdgeBlend::sCurve((1 - u) / hi, c);
        f[size_t(i)] = std::pow(v, 1 / g);
    }
    return f;
}

}  // namespace

std::optional<QImage> EdgeBlend::overlayImage(int width, int height) const {
    if (!enabled) return std::nullopt;
    // Written as negations so that a NaN width counts as no zone.
    if (!(left > 0) && !(right > 0) && !(top > 0) && !(bottom > 0)) return std::nullopt;
    if (width <= 0 || height <= 0 || width > kMaxOverlaySide || height > kMaxOverlaySide) return std::nullopt;
    // The floor keeps 1 / g finite and the exponents positive.
    const double c = std::max(0.1, curve);
    const double g = std::max(0.1, gamma);
    const auto cols = factors(width, left, right, c, g);
    const auto rows = factors(height, top, bottom, c, g);

    QImage img(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (img.isNull()) return std::nullopt;
    // Factors lie in 0…1, so a = 1 − cf·rf does too and rounding half away
    // from zero is a plain +0.5 and truncation.
    auto alphaByte = [](double a) { return uchar(std::min(255.0, 255.0 * a + 0.5)); };
    auto fillRow = [&](uchar* line, double rf) {
        for (int i = 0; i < width; ++i) {
            uchar* px = line + 4 * i;
            px[0] = px[1] = px[2] = 0;
            px[3] = alphaByte(1 - cols[size_t(i)] * rf);
        }
    };
    // Rows outside the top and bottom zones are all alike: draw one, copy it.
    std::vector<uchar> plain(size_t(width) * 4);
    fillRow(plain.data(), 1.0);
    for (int j = 0; j < height; ++j) {
        uchar* line = img.scanLine(j);
        const double rf = rows[size_t(j)];
        // The exact comparison works because a row outside both zones keeps v = 1, and 1 to any
        // power is exactly 1.
        if (rf == 1.0) std::memcpy(line, plain.data(), plain.size());
        else fillRow(line, rf);
    }
    return img;
}

}  // namespace zevor
