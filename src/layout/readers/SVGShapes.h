#pragma once
// Closed figures of an SVG drawing as named polygons, for stage plans drawn in
// a vector editor: rect, circle, ellipse, polygon, polyline and path (curves
// flattened in 8 steps); no styles, no transforms, nothing inside definitions.

#include "model/ScreenLayout.h"

#include <QByteArrayView>
#include <QPointF>
#include <QString>
#include <QStringView>

#include <vector>

namespace zevor {

struct SVGReadError {
    QString description;
};

struct SVGShape {
    QString name;
    std::vector<QPointF> points;  // user units, relative to the drawing's origin

    bool operator==(const SVGShape&) const = default;
};

struct SVGShapes {
    // A stage plan has a few dozen screens; beyond these the file is refused
    // rather than freezing the editor.
    static constexpr size_t kMaxShapes = 4096;
    static constexpr size_t kMaxPoints = 1'000'000;
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;
    // Longer attributes are refused before their numbers are read, except a
    // path's "d" and a polygon's "points", bounded by kMaxPoints instead.
    static constexpr qsizetype kMaxAttributeChars = 64 * 1024;

    double width = 0;
    double height = 0;
    std::vector<SVGShape> shapes;

    // Both throw SVGReadError with an Italian text.
    static SVGShapes read(const QString& path);
    static SVGShapes fromBytes(QByteArrayView bytes);

    // One screen per shape, its points mapped onto the unit square of the drawing.
    std::vector<StageScreen> screens() const;

    // The numbers in a text, in order ("10-5" is 10 and -5, "1e+3" is 1000).
    static std::vector<double> numbers(QStringView text);

    static QString tooManyShapesText();
};

namespace PathReader {

// The closed polygons of a path's "d" text. Stops adding points once
// `maxPoints` were made and sets `overflow`.
std::vector<std::vector<QPointF>> subpaths(QStringView d, size_t maxPoints = SVGShapes::kMaxPoints,
                                           bool* overflow = nullptr);

}  // namespace PathReader

}  // namespace zevor
