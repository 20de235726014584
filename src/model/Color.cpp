/*
 * Converts colours between hex text and QColor. Parsing collects the digits into one number and
 * splits it into channels, while writing converts to RGB and formats each channel.
 */
#include "model/Color.h"

#include <cmath>

namespace zevor {

std::optional<QColor> colorFromHex(const QString& text) {
    qsizetype b = 0, e = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    if (b < e && text[b] == QLatin1Char('#')) ++b;
    // Exactly six digits also keep the number below within 24 bits.
    if (e - b != 6) return std::nullopt;
    uint value = 0;
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = text[i].unicode();
        int d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else return std::nullopt;
        value = value * 16 + uint(d);
    }
    // "#1E3A8A" gives 0x1E, 0x3A and 0x8A, so red 30, green 58 and blue 138.
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QString hexString(const QColor& color) {
    if (!color.isValid()) return QStringLiteral("#FFFFFF");
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) return QStringLiteral("#FFFFFF");
    auto channel = [](float v) {
        // NaN would pass both comparisons of the clamp unchanged, so it must go first; infinity
        // becomes 0 too, not 1.
        if (!std::isfinite(v)) v = 0;
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return int(std::floor(double(v) * 255.0));
    };
    return QString::asprintf("#%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

}  // namespace zevor
