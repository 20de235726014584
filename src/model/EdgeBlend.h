#pragma once
// Soft edges of an output where two projectors overlap.

#include "model/Json.h"

#include <QImage>

#include <optional>

namespace zevor {

struct EdgeBlend {
    bool enabled = false;
    double left = 0;    // fractions of the output width / height; 0 = no zone
    double right = 0;
    double top = 0;
    double bottom = 0;
    double gamma = 2.2;  // the ramp is raised to 1 / gamma
    double curve = 2.0;  // S-curve exponent, larger is steeper in the middle

    // Overlays larger than this on either side are refused rather than allocated.
    static constexpr int kMaxOverlaySide = 16384;

    bool operator==(const EdgeBlend&) const = default;
    static EdgeBlend fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // Black picture (Format_RGBA8888_Premultiplied, colour bytes 0) whose alpha
    // darkens the blend zones; none when there is nothing to draw or the size
    // is not usable.
    std::optional<QImage> overlayImage(int width, int height) const;

    // The S-curve of the ramp: 0 at the edge, 1 at the inner end of the zone.
    static double sCurve(double t, double exponent);
};

}  // namespace zevor

// Field-by-field hashes, consistent with ==.
template <> struct std::hash<zevor::EdgeBlend> {
    size_t operator()(const zevor::EdgeBlend& v) const noexcept;
};
