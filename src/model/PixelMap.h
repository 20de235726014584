#pragma once
// LED-wall pixel map of an output: rectangles of the stage canvas copied
// pixel for pixel into the LED processor's signal.

#include "model/Json.h"
#include "model/Warp.h"

#include <QSizeF>
#include <QUuid>

#include <vector>

namespace zevor {

struct PixelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const PixelRect&) const = default;
    static PixelRect fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct PixelSlice {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Parte 1");
    PixelRect source;  // canvas pixels
    double x = 0;      // top-left in the signal
    double y = 0;

    bool operator==(const PixelSlice&) const = default;
    static PixelSlice fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct PixelMap {
    bool enabled = false;
    double outputWidth = 1920;
    double outputHeight = 1080;
    double cabinetWidth = 0;  // 0 = not given
    double cabinetHeight = 0;
    PixelRect wall;
    std::vector<PixelSlice> slices;

    struct Fold {
        std::vector<PixelSlice> slices;
        bool warning = false;
        QString note;
    };

    // A fold never proposes more slices than this; a wall that would need
    // more is refused with a note.
    static constexpr int kMaxFoldSlices = 256;

    bool operator==(const PixelMap&) const = default;
    static PixelMap fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // Proposes slices that carry `wall` in a signal of `output`, cabinet by
    // cabinet, with an explanation for the operator.
    static Fold fold(const PixelRect& wall, QSizeF output, QSizeF cabinet);
    // The slices as drawing pieces for a canvas of this size; none while the
    // signal is smaller than one pixel.
    std::vector<WarpPiece> pieces(double canvasWidth, double canvasHeight) const;
    // Slices whose footprint leaves the signal.
    std::vector<PixelSlice> overflowing() const;
    // In force: enabled, with slices and a signal of at least 1 × 1.
    bool inForce() const;
};

}  // namespace zevor

// Field-by-field hashes, consistent with ==.
template <> struct std::hash<zevor::PixelRect> {
    size_t operator()(const zevor::PixelRect& v) const noexcept;
};
template <> struct std::hash<zevor::PixelSlice> {
    size_t operator()(const zevor::PixelSlice& v) const noexcept;
};
template <> struct std::hash<zevor::PixelMap> {
    size_t operator()(const zevor::PixelMap& v) const noexcept;
};
