/*
 * Reads and writes points and rectangles as JSON objects and hashes them field by field. Reading
 * demands every key, and the writers emit those same keys. Each hash starts from zero and folds
 * the fields one after another into a running seed, so both types share one mixing step.
 */
#include "model/NormGeometry.h"

#include <functional>

namespace zevor {

NormPoint NormPoint::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    return {r.required<double>("x"), r.required<double>("y")};
}

Json NormPoint::toJson() const { return json::ObjectWriter().put("x", x).put("y", y).take(); }

NormRect NormRect::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    return {r.required<double>("x"), r.required<double>("y"), r.required<double>("width"),
            r.required<double>("height")};
}

Json NormRect::toJson() const {
    return json::ObjectWriter().put("x", x).put("y", y).put("width", width).put("height", height).take();
}

std::vector<NormPoint> unitSquare() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }

}  // namespace zevor

namespace {
// The shifted copies of the seed make the result depend on order, so (1, 2) and (2, 1) normally
// hash differently. The added constant moves a zero seed even when v itself hashes to 0.
inline void mix(size_t& seed, double v) {
    seed ^= std::hash<double>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace

size_t std::hash<zevor::NormPoint>::operator()(const zevor::NormPoint& p) const noexcept {
    size_t s = 0;
    mix(s, p.x);
    mix(s, p.y);
    return s;
}

size_t std::hash<zevor::NormRect>::operator()(const zevor::NormRect& r) const noexcept {
    size_t s = 0;
    mix(s, r.x);
    mix(s, r.y);
    mix(s, r.width);
    mix(s, r.height);
    return s;
}
