#pragma once
// Where every camera pixel lands in the projector picture, and the queries the
// calibration makes of it.

#include "model/NormGeometry.h"

#include <QImage>
#include <QPointF>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace zevor {

struct CalibrationMap {
    struct Point {
        float x = std::numeric_limits<float>::quiet_NaN();
        float y = std::numeric_limits<float>::quiet_NaN();
        bool decoded() const { return x == x; }
    };

    int width = 0;   // of the camera photos
    int height = 0;
    // One per camera pixel, row by row: fractions of the projector picture, NaN when undecoded.
    std::vector<Point> points;

    static CalibrationMap undecoded(int width, int height);

    // Camera-sized Format_RGBA8888_Premultiplied picture: every decoded pixel the
    // colour at alpha 64, the rest transparent.
    QImage overlay(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
    // Top-left, top-right, bottom-right, bottom-left extremes of the decoded zone in
    // fractions of the camera picture, from a sample of about 320 pixels per row.
    std::optional<std::array<QPointF, 4>> litCorners() const;
    // The per-axis medians of the decoded points in the smallest of the squares of
    // radius, 2, 3 and 4 × radius around the camera point (fractions) holding more than 4.
    std::optional<NormPoint> projector(QPointF atCamera, int radius) const;
    int validCount() const;
};

}  // namespace zevor
