#pragma once
// Hex colour texts of the show document ("#RRGGBB") and back.

#include <QColor>
#include <QString>

#include <optional>

namespace zevor {

// Blanks and tabs around the text and one leading "#" are ignored; the rest
// must be exactly six hexadecimal digits. Nothing for any other text.
std::optional<QColor> colorFromHex(const QString& text);

// "#RRGGBB" in upper case, each channel clamped to 0…1, × 255, rounded down;
// "#FFFFFF" for a colour that cannot be converted to sRGB.
QString hexString(const QColor& color);

}  // namespace zevor
