// libFuzzer target: the SVG reader, its number syntax and its path data from
// arbitrary bytes. Whatever is read stays finite, within the limits, and maps
// onto the unit square.
#include "layout/readers/SVGShapes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Prints which rule broke before aborting: libFuzzer takes the abort as the finding, and the
// message tells one failed rule from another.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    // The number and path readers get the input outside the try block, so bad text may only give
    // them fewer results: even an SVGReadError thrown here would end the run.
    for (double v : zevor::SVGShapes::numbers(text)) check(std::isfinite(v), "number not finite");
    bool overflow = false;
    size_t points = 0;
    for (const auto& sub : zevor::PathReader::subpaths(text, 100000, &overflow)) {
        check(sub.size() >= 3, "subpath of fewer than 3 points");
        points += sub.size();
    }
    // The budget covers the sum over all subpaths: two of 60,000 points each would break it
    // although neither does alone.
    check(points <= 100000, "path over its budget");
    try {
        const zevor::SVGShapes s = zevor::SVGShapes::fromBytes(bytes);
        check(s.width > 0 && s.height > 0 && std::isfinite(s.width) && std::isfinite(s.height), "bad size");
        check(s.shapes.size() <= zevor::SVGShapes::kMaxShapes, "too many shapes");
        for (const auto& shape : s.shapes)
            for (const QPointF& p : shape.points) check(std::isfinite(p.x()) && std::isfinite(p.y()), "point not finite");
        // NaN fails every one of these comparisons, so this also rejects outlines that are not
        // finite.
        for (const auto& screen : s.screens())
            for (const auto& p : screen.outline())
                check(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1, "screen point off the canvas");
    } catch (const zevor::SVGReadError&) {
    }
    return 0;
}
