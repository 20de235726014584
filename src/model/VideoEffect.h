#pragma once
// Real-time video effects of a cue. The parameter table below is the effect
// vocabulary: the inspector builds its sliders from it and reading repairs
// stored values against it, so a hand-edited or older file never feeds a
// filter a value it was not made for.

#include "model/Json.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

enum class VideoEffectKind {
    color, hue, exposure, monochrome, sepia, invert, posterize,
    blur, zoomBlur, motionBlur,
    pixelate, crystallize, dots, lines, edges, bloom, vignette,
    kaleidoscope, twirl,
};

// Menu groups; the raw value is the heading shown.
enum class VideoEffectCategory { color, blur, stylize, distort };

inline constexpr json::EnumEntry<VideoEffectKind> kVideoEffectKindTexts[] = {
    {VideoEffectKind::color, "color"},           {VideoEffectKind::hue, "hue"},
    {VideoEffectKind::exposure, "exposure"},     {VideoEffectKind::monochrome, "monochrome"},
    {VideoEffectKind::sepia, "sepia"},           {VideoEffectKind::invert, "invert"},
    {VideoEffectKind::posterize, "posterize"},   {VideoEffectKind::blur, "blur"},
    {VideoEffectKind::zoomBlur, "zoomBlur"},     {VideoEffectKind::motionBlur, "motionBlur"},
    {VideoEffectKind::pixelate, "pixelate"},     {VideoEffectKind::crystallize, "crystallize"},
    {VideoEffectKind::dots, "dots"},             {VideoEffectKind::lines, "lines"},
    {VideoEffectKind::edges, "edges"},           {VideoEffectKind::bloom, "bloom"},
    {VideoEffectKind::vignette, "vignette"},     {VideoEffectKind::kaleidoscope, "kaleidoscope"},
    {VideoEffectKind::twirl, "twirl"},
};

inline constexpr VideoEffectKind kAllVideoEffectKinds[] = {
    VideoEffectKind::color,       VideoEffectKind::hue,        VideoEffectKind::exposure,
    VideoEffectKind::monochrome,  VideoEffectKind::sepia,      VideoEffectKind::invert,
    VideoEffectKind::posterize,   VideoEffectKind::blur,       VideoEffectKind::zoomBlur,
    VideoEffectKind::motionBlur,  VideoEffectKind::pixelate,   VideoEffectKind::crystallize,
    VideoEffectKind::dots,        VideoEffectKind::lines,      VideoEffectKind::edges,
    VideoEffectKind::bloom,       VideoEffectKind::vignette,   VideoEffectKind::kaleidoscope,
    VideoEffectKind::twirl,
};
inline constexpr VideoEffectCategory kAllVideoEffectCategories[] = {
    VideoEffectCategory::color, VideoEffectCategory::blur, VideoEffectCategory::stylize,
    VideoEffectCategory::distort};

// Fixed description of one parameter of a kind; never stored.
struct EffectParam {
    enum class Format { number, percent, angle };

    QString label;             // Italian slider label
    QString key;               // filter input key that receives the value
    double minimum = 0;        // range, ends included
    double maximum = 1;
    double defaultValue = 0;
    std::optional<double> neutral;  // the value that leaves the picture unchanged
    bool sized = false;        // given for a 1920-pixel-wide picture
    Format format = Format::number;

    double clamp(double v) const { return v < minimum ? minimum : (v > maximum ? maximum : v); }
    // The value handed to the filter: pulled towards the neutral value at an
    // intensity below 1 (taken in 0…1), and scaled to the picture's width
    // when sized.
    double applied(double value, double intensity, double pictureWidth) const;
};

QString rawValue(VideoEffectKind k);
QString label(VideoEffectKind k);
const std::vector<EffectParam>& params(VideoEffectKind k);
bool needsCenter(VideoEffectKind k);  // zoomBlur, kaleidoscope, twirl
VideoEffectCategory category(VideoEffectKind k);
QString rawValue(VideoEffectCategory c);  // "Colore", "Sfocature", "Stile", "Distorsioni"
std::optional<VideoEffectCategory> videoEffectCategoryFromRaw(const QString& text);

struct VideoEffect {
    QUuid id = QUuid::createUuid();
    VideoEffectKind kind = VideoEffectKind::color;
    bool enabled = true;
    std::vector<double> params;  // one per parameter of the kind, in order
    QString color = QStringLiteral("#FFFFFF");  // tint, monochrome only

    // A new effect of `kind`: fresh id, enabled, the kind's defaults.
    VideoEffect() : VideoEffect(VideoEffectKind::color) {}
    explicit VideoEffect(VideoEffectKind k);

    bool operator==(const VideoEffect&) const = default;
    // Lenient about the kind (unknown becomes color) and repairs params.
    static VideoEffect fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

// Exactly one value per parameter of `kind`: a finite stored value clamped
// into range, else the default; extra values dropped.
std::vector<double> repairedParams(VideoEffectKind kind, const std::vector<double>& stored);

}  // namespace zevor

template <> struct std::hash<zevor::VideoEffect> {
    size_t operator()(const zevor::VideoEffect& e) const noexcept;
};
