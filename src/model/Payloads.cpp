/*
 * Reads, writes and hashes the payloads of text and generator cues. Each key that a writer emits
 * is demanded by the matching reader, and the enums go through the same text tables in both
 * directions. The hashes cover the same fields as the JSON, so a new field has to be added in all
 * three places.
 */
#include "model/Payloads.h"

#include "model/HashMix.h"

namespace zevor {

// A key added here makes payloads saved without it unreadable. Values are stored as read: sizes,
// positions and opacities are not range-checked, and colours stay plain strings.
TextStyle TextStyle::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    TextStyle t;
    t.content = r.required<QString>("content");
    t.fontName = r.required<QString>("fontName");
    t.size = r.required<double>("size");
    t.bold = r.required<bool>("bold");
    t.italic = r.required<bool>("italic");
    t.color = r.required<QString>("color");
    t.align = r.requiredEnum("align", kTextAlignTexts);
    t.vertical = r.required<double>("vertical");
    t.shadow = r.required<bool>("shadow");
    t.background = r.required<bool>("background");
    t.backgroundColor = r.required<QString>("backgroundColor");
    t.backgroundOpacity = r.required<double>("backgroundOpacity");
    return t;
}

Json TextStyle::toJson() const {
    return json::ObjectWriter()
        .put("content", content)
        .put("fontName", fontName)
        .put("size", size)
        .put("bold", bold)
        .put("italic", italic)
        .put("color", color)
        .putEnum("align", kTextAlignTexts, align)
        .put("vertical", vertical)
        .put("shadow", shadow)
        .put("background", background)
        .put("backgroundColor", backgroundColor)
        .put("backgroundOpacity", backgroundOpacity)
        .take();
}

GeneratorSpec GeneratorSpec::fromJson(const Json& j, const std::string& path, int depth) {
    json::ObjectReader r(j, path, depth);
    GeneratorSpec g;
    g.style = r.requiredEnum("style", kGeneratorStyleTexts);
    g.color1 = r.required<QString>("color1");
    g.color2 = r.required<QString>("color2");
    g.divisions = r.required<int>("divisions");
    g.vertical = r.required<bool>("vertical");
    return g;
}

Json GeneratorSpec::toJson() const {
    return json::ObjectWriter()
        .putEnum("style", kGeneratorStyleTexts, style)
        .put("color1", color1)
        .put("color2", color2)
        .put("divisions", divisions)
        .put("vertical", vertical)
        .take();
}

// Only color1 depends on the style. The other fields keep their defaults, so a new gradient runs
// with #1E3A8A and the default black as its two colours.
GeneratorSpec GeneratorSpec::forStyle(GeneratorStyle style) {
    GeneratorSpec g;
    g.style = style;
    if (style == GeneratorStyle::gradient) g.color1 = QStringLiteral("#1E3A8A");
    return g;
}

}  // namespace zevor

using namespace zevor::hashmix;

// Takes in the fields that the defaulted == compares, so equal styles hash alike. Leaving a field
// out would only cause more collisions; adding something that == ignores would break lookups.
size_t std::hash<zevor::TextStyle>::operator()(const zevor::TextStyle& t) const noexcept {
    size_t s = 0;
    add(s, t.content);
    add(s, t.fontName);
    add(s, t.size);
    add(s, t.bold);
    add(s, t.italic);
    add(s, t.color);
    add(s, t.align);
    add(s, t.vertical);
    add(s, t.shadow);
    add(s, t.background);
    add(s, t.backgroundColor);
    add(s, t.backgroundOpacity);
    return s;
}

size_t std::hash<zevor::GeneratorSpec>::operator()(const zevor::GeneratorSpec& g) const noexcept {
    size_t s = 0;
    add(s, g.style);
    add(s, g.color1);
    add(s, g.color2);
    add(s, g.divisions);
    add(s, g.vertical);
    return s;
}
