/*
 * Pins how hex text becomes a colour and how a colour is written back as upper-case hex.
 */
#include "model/Color.h"

#include <gtest/gtest.h>

using namespace zevor;

TEST(HexColor, ReadsSixDigitsInAnyCaseWithBlanksAround) {
    const QColor expected = QColor::fromRgb(0x1E, 0x3A, 0x8A);
    for (const char* text : {"#1E3A8A", "1E3A8A", "#1e3a8a", "  #1E3a8A\t", "\t1e3a8a  "}) {
        auto c = colorFromHex(QString::fromUtf8(text));
        ASSERT_TRUE(c) << text;
        EXPECT_EQ(c->rgba(), expected.rgba()) << text;
    }
    // Spaces and tabs around the text are dropped, newlines are not. The sign and the full-width
    // digits fill six places, so a length check alone would let them in.
    for (const char* text : {"#FFF", "#FFFFFFFF", "#GGGGGG", "##FFFFFF", "FF FFFF", "", "#", "\n#FFFFFF",
                             "#FFFFFF\n", "+FFFFF", "#１２３４５６"})
        EXPECT_FALSE(colorFromHex(QString::fromUtf8(text))) << text;
}

TEST(HexColor, WritesUpperCaseFlooredChannels) {
    EXPECT_EQ(hexString(Qt::white), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(hexString(QColor::fromRgb(0x1E, 0x3A, 0x8A)), QStringLiteral("#1E3A8A"));
    // Channels are floored: 0.999 × 255 is 254.7 and gives FE, 0.5 × 255 is 127.5 and gives 7F.
    // Rounding would give FF and 80.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.999f, 0.5f, 0.0f)), QStringLiteral("#FE7F00"));
    EXPECT_EQ(hexString(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
    EXPECT_EQ(hexString(QColor::fromRgbF(1.5f, -0.5f, 1.0f)), QStringLiteral("#FF00FF"));  // clamped
    EXPECT_EQ(hexString(QColor()), QStringLiteral("#FFFFFF"));  // cannot be converted
    for (const char* t : {"#000000", "#F59E0B", "#B91C1C", "#15803D"})
        EXPECT_EQ(hexString(*colorFromHex(QString::fromLatin1(t))), QString::fromLatin1(t));
}
