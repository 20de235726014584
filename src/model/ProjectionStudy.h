#pragma once
// Planning projectors in front of a modelled wall. Metres, seen from the
// audience: x along the wall (0 on its centre line), y height above the
// floor, z distance in front of the wall.

#include "model/Json.h"
#include "model/NormGeometry.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

// A rectangle on the wall: lower-left corner, y above the floor.
struct WallRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WallRect&) const = default;
    // Strict: rectangles that only touch do not intersect.
    std::optional<WallRect> intersection(const WallRect& other) const;
    double right() const { return x + width; }
    double top() const { return y + height; }
};

struct ProjectorSpec {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Proiettore");
    std::optional<QUuid> outputID;
    double x = 0;
    double y = 3.0;
    double z = 10.0;
    double throwRatio = 1.5;
    double lumens = 10000;
    double pixelWidth = 1920;
    double pixelHeight = 1080;
    double shiftH = 0;  // fraction of the image width
    double shiftV = 0;  // fraction of the image height
    int colorIndex = 0;

    bool operator==(const ProjectorSpec&) const = default;
    static ProjectorSpec fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    double imageWidth() const;
    double imageHeight() const;
    WallRect image() const;
};

struct ProjectionStudy {
    double wallWidth = 10;
    double wallBottom = 0.5;
    double screenGain = 1.0;
    double performerDistance = 2.0;
    double performerHeight = 1.8;
    double audienceDistance = 8;
    std::vector<ProjectorSpec> projectors;

    struct Overlap {
        QString name;
        double width = 0;
        bool operator==(const Overlap&) const = default;
    };

    struct Report {
        WallRect image;
        double lux = 0;
        double nits = 0;
        QString brightness;
        bool brightnessOK = false;
        double pixelsPerMeter = 0;
        std::optional<WallRect> target;
        double missingLeft = 0;
        double missingRight = 0;
        double missingBottom = 0;
        double missingTop = 0;
        bool covers = true;
        std::optional<double> usedPixels;
        std::optional<double> shadowTop;
        bool shadowAll = false;
        std::vector<Overlap> overlaps;
    };

    bool operator==(const ProjectionStudy&) const = default;
    static ProjectionStudy fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // `target` in canvas fractions (origin top left), `aspect` the canvas
    // width-to-height ratio.
    Report report(const ProjectorSpec& projector, const std::optional<NormRect>& target, double aspect) const;
};

}  // namespace zevor

// Field-by-field hashes, consistent with ==.
template <> struct std::hash<zevor::WallRect> {
    size_t operator()(const zevor::WallRect& v) const noexcept;
};
template <> struct std::hash<zevor::ProjectorSpec> {
    size_t operator()(const zevor::ProjectorSpec& v) const noexcept;
};
template <> struct std::hash<zevor::ProjectionStudy> {
    size_t operator()(const zevor::ProjectionStudy& v) const noexcept;
};
