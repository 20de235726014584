#pragma once
// Where the show's picture goes: video outputs with their projection mapping,
// edge blend, alignment photo and LED pixel map, and the control-room monitors.

#include "model/EdgeBlend.h"
#include "model/Json.h"
#include "model/NormGeometry.h"
#include "model/PixelMap.h"
#include "model/Warp.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace zevor {

// A polygon of the output covered in black (drawn when enabled and with at
// least three points).
struct MappingMask {
    QUuid id = QUuid::createUuid();
    QString name;
    bool enabled = true;
    std::vector<NormPoint> points;

    bool operator==(const MappingMask&) const = default;
    static MappingMask fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

// A further surface of the same output that cues can target by id.
struct MappingSurface {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Superficie");
    std::vector<NormPoint> corners = unitSquare();  // always four
    Warp warp;

    bool operator==(const MappingSurface&) const = default;
    static MappingSurface fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct OutputMapping {
    // The corners' names, in corner order.
    static constexpr const char* cornerNames[4] = {"Alto sinistra", "Alto destra", "Basso destra", "Basso sinistra"};

    bool enabled = true;
    std::vector<NormPoint> corners = unitSquare();  // always four, unit-square order
    std::vector<MappingMask> masks;
    std::vector<MappingSurface> surfaces;
    Warp warp;

    bool operator==(const OutputMapping&) const = default;
    static OutputMapping fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // The first surface with that id; none for no id or no match.
    std::optional<MappingSurface> surface(const std::optional<QUuid>& id) const;
};

// A photo of the stage laid over an output to align the mapping by eye.
struct ReferencePhoto {
    QString path;
    double opacity = 0.6;
    double scale = 1;    // 1 = fitted inside the output, aspect kept
    double offsetX = 0;  // fraction of the output width, positive to the right
    double offsetY = 0;  // fraction of the output height, positive downwards

    bool operator==(const ReferencePhoto&) const = default;
    static ReferencePhoto fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct OutputConfig {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Uscita");
    std::optional<uint32_t> displayID;
    std::optional<QString> displayName;
    bool windowed = false;
    NormRect region = NormRect::full();  // part of the stage canvas shown
    OutputMapping mapping;
    EdgeBlend blend;
    bool flipH = false;
    bool flipV = false;
    std::optional<ReferencePhoto> reference;
    PixelMap pixelMap;  // while in force it takes the place of the mapping

    OutputConfig() = default;
    explicit OutputConfig(QString name) : name(std::move(name)) {}

    bool operator==(const OutputConfig&) const = default;
    static OutputConfig fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct ControlMonitor {
    enum class Content { preview, program, multiview };
    static constexpr Content allContents[] = {Content::preview, Content::program, Content::multiview};

    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Monitor di zided");
    Content content = Content::multiview;
    std::optional<uint32_t> displayID;
    std::optional<QString> displayName;
    bool windowed = true;
    bool enabled = true;

    bool operator==(const ControlMonitor&) const = default;
    static ControlMonitor fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

inline constexpr json::EnumEntry<ControlMonitor::Content> kMonitorContentTexts[] = {
    {ControlMonitor::Content::preview, "preview"},
    {ControlMonitor::Content::program, "program"},
    {ControlMonitor::Content::multiview, "multiview"},
};

}  // namespace zevor

// Field-by-field hashes, consistent with ==.
template <> struct std::hash<zevor::MappingMask> {
    size_t operator()(const zevor::MappingMask& v) const noexcept;
};
template <> struct std::hash<zevor::MappingSurface> {
    size_t operator()(const zevor::MappingSurface& v) const noexcept;
};
template <> struct std::hash<zevor::OutputMapping> {
    size_t operator()(const zevor::OutputMapping& v) const noexcept;
};
template <> struct std::hash<zevor::ReferencePhoto> {
    size_t operator()(const zevor::ReferencePhoto& v) const noexcept;
};
template <> struct std::hash<zevor::OutputConfig> {
    size_t operator()(const zevor::OutputConfig& v) const noexcept;
};
template <> struct std::hash<zevor::ControlMonitor> {
    size_t operator()(const zevor::ControlMonitor& v) const noexcept;
};
