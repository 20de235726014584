// The choice card: its content grows with its text, its look follows the
// selection, and a click anywhere on it runs the action.
#include "shell/Theme.h"
#include "layout/setup/views/ChoiceCard.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

// The fill is read well inside the card, away from the text.
QRgb fillAt(ChoiceCard& card) {
    const QImage img = card.grab().toImage();
    return img.pixel(card.width() - 6, card.height() - 6);
}

QRgb outlineAt(ChoiceCard& card) {
    const QImage img = card.grab().toImage();
    return img.pixel(card.width() / 2, 0);
}

}  // namespace

TEST(ChoiceCard, ContentStartsAtTheTopAndALongTextGrowsItDownwards) {
    ChoiceCard bare(QStringLiteral("rectangle"), QStringLiteral("Full HD 1920 × 1080"), std::nullopt, false);
    ChoiceCard brief(QStringLiteral("rectangle"), QStringLiteral("Affiancati"), QStringLiteral("Più larga."), false);
    const QString longText = QStringLiteral("Proiettano la stessa immagine sulla stessa superficie, per avere più luce. ").repeated(6);
    ChoiceCard wordy(QStringLiteral("square.stack"), QStringLiteral("Sovrapposti"), longText, false);

    const int width = 240;
    EXPECT_EQ(bare.titleRect(width).top(), ChoiceCard::kMargin) << "title alone, still at the top";
    EXPECT_EQ(bare.textRect(width).height(), 0);
    EXPECT_EQ(wordy.titleRect(width).top(), ChoiceCard::kMargin);
    EXPECT_GT(brief.contentHeight(width), bare.contentHeight(width));
    EXPECT_GT(wordy.contentHeight(width), brief.contentHeight(width) + 60) << "the long text wraps onto more lines";
    // Narrower cards need more lines for the same text.
    EXPECT_GT(wordy.contentHeight(180), wordy.contentHeight(400));
    // The text's rectangle holds the whole wrapped text: it is never cut.
    const QFontMetricsF fm(wordy.font());
    EXPECT_GE(wordy.textRect(width).bottom() + ChoiceCard::kMargin, wordy.contentHeight(width) - 1);

    // The caller's size stays: the card is not made taller than it is given.
    wordy.resize(width, 110);
    EXPECT_EQ(wordy.height(), 110);
    EXPECT_TRUE(wordy.hasHeightForWidth());
    EXPECT_EQ(wordy.heightForWidth(width), wordy.contentHeight(width));
}

TEST(ChoiceCard, SelectionChangesFillAndOutlineTogether) {
    ChoiceCard card(QStringLiteral("rectangle.split.3x1"), QStringLiteral("Affiancati"), QStringLiteral("Testo"), false);
    card.resize(240, 110);
    const QRgb plainFill = fillAt(card), plainLine = outlineAt(card);
    // Raised panel grey, thin border grey.
    EXPECT_NEAR(qRed(plainFill), 43, 3);
    EXPECT_EQ(qRed(plainFill), qBlue(plainFill));
    EXPECT_NEAR(qRed(plainLine), 71, 12);

    card.setSelected(true);
    const QRgb pickedFill = fillAt(card), pickedLine = outlineAt(card);
    // Orange at 18 % over the background, an orange outline.
    EXPECT_GT(qRed(pickedFill), qBlue(pickedFill) + 20);
    EXPECT_GT(qRed(pickedLine), 200);
    EXPECT_LT(qBlue(pickedLine), 60);
    // The selected outline is 2 points wide: the second row is still orange.
    const QImage img = card.grab().toImage();
    EXPECT_GT(qRed(img.pixel(card.width() / 2, 1)), 150);

    card.setSelected(false);
    EXPECT_EQ(fillAt(card), plainFill);
}

TEST(ChoiceCard, AClickAnywhereRunsTheAction) {
    ChoiceCard card(QStringLiteral("rectangle"), QStringLiteral("HD 1280 × 720"), std::nullopt, false);
    card.resize(240, 64);
    QSignalSpy clicked(&card, &QAbstractButton::clicked);
    for (QPoint at : {QPoint(3, 3), QPoint(120, 32), QPoint(236, 60)}) QTest::mouseClick(&card, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_FALSE(card.selected()) << "the card keeps no state: the page decides";
}
