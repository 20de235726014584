#pragma once
// The payloads of text and generator cues. Read strictly: every key is
// required, so a damaged payload makes its cue unreadable instead of silently
// changing what goes on air. The defaults are those of a new payload only.

#include "model/CueVocabulary.h"
#include "model/Json.h"

#include <QString>

namespace zevor {

struct TextStyle {
    QString content = QStringLiteral("Testo");
    QString fontName = QStringLiteral("Helvetica Neue");
    double size = 8;  // percent of the stage height
    bool bold = true;
    bool italic = false;
    QString color = QStringLiteral("#FFFFFF");
    TextAlign align = TextAlign::center;
    double vertical = 0.5;  // 0 top … 1 bottom
    bool shadow = true;
    bool background = false;
    QString backgroundColor = QStringLiteral("#000000");
    double backgroundOpacity = 0.6;

    bool operator==(const TextStyle&) const = default;
    static TextStyle fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;
};

struct GeneratorSpec {
    GeneratorStyle style = GeneratorStyle::solid;
    QString color1 = QStringLiteral("#FFFFFF");
    QString color2 = QStringLiteral("#000000");
    int divisions = 16;
    bool vertical = false;

    bool operator==(const GeneratorSpec&) const = default;
    static GeneratorSpec fromJson(const Json& j, const std::string& path, int depth);
    Json toJson() const;

    // A new payload of that style (gradients start from a dark blue).
    static GeneratorSpec forStyle(GeneratorStyle style);
};

}  // namespace zevor

template <> struct std::hash<zevor::TextStyle> {
    size_t operator()(const zevor::TextStyle& t) const noexcept;
};
template <> struct std::hash<zevor::GeneratorSpec> {
    size_t operator()(const zevor::GeneratorSpec& g) const noexcept;
};
