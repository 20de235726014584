#pragma once
// The stage canvas and its screens (zones of the canvas in canvas fractions).

#include "model/Json.h"
#include "model/NormGeometry.h"

#include <QColor>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace zevor {

struct StageScreen {
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Schermo");
    NormRect frame = NormRect::full();
    bool enabled = true;
    int colorIndex = 0;  // any integer, taken modulo the palette
    // Outline relative to the frame (0,0 its top left, 1,1 its bottom right);
    // none, or fewer than three points, is the plain rectangle.
    std::optional<std::vector<NormPoint>> shape;
    double opacity = 1;
    double feather = 0;
    bool locked = false;

    StageScreen() = default;
    // A screen shaped like `outline` (canvas fractions); the frame is its
    // bounding box.
    StageScreen(QString name, const std::vector<NormPoint>& outline, int colorIndex);

    bool operator==(const StageScreen&) const = default;
    static StageScreen fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // The outline in canvas fractions.
    std::vector<NormPoint> outline() const;
    // Moves one outline point (clamped to the canvas); the frame follows.
    void setOutlinePoint(int index, NormPoint to);
    QColor color() const;
    static const std::array<QColor, 8>& palette();
};

struct LayoutPreset {
    struct Screen {
        QString name;
        NormRect frame;
    };
    QString name;
    double canvasWidth = 1920;
    double canvasHeight = 1080;
    std::vector<Screen> screens;
};

struct ScreenLayout {
    // Canvas sides are kept within these bounds on reading: the renderer
    // allocates the canvas, so a hand-edited size must not be absurd.
    static constexpr double kMinCanvas = 16;
    static constexpr double kMaxCanvas = 32768;

    double canvasWidth = 1920;
    double canvasHeight = 1080;
    std::vector<StageScreen> screens;
    std::optional<QString> referencePath;
    double referenceOpacity = 0.6;
    bool blackOutsideScreens = true;

    bool operator==(const ScreenLayout&) const = default;
    static ScreenLayout fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    std::optional<StageScreen> screen(const std::optional<QUuid>& id) const;
    // Width-to-height ratio of a screen, or of the canvas for no / unknown id.
    double aspect(const std::optional<QUuid>& id = std::nullopt) const;
    // Canvas size and new screens from a preset; reference and black-outside stay.
    void applyPreset(const LayoutPreset& preset);

    static const std::vector<LayoutPreset>& presets();
};

}  // namespace zevor

// Field-by-field hashes, consistent with ==.
template <> struct std::hash<zevor::StageScreen> {
    size_t operator()(const zevor::StageScreen& v) const noexcept;
};
template <> struct std::hash<zevor::ScreenLayout> {
    size_t operator()(const zevor::ScreenLayout& v) const noexcept;
};
