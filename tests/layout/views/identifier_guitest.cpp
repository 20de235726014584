// The identification cards: their windows, the six-second hide on virtual
// time, the placement on the real display, and the drawing's measures.
#include "platform/FakeTime.h"
#include "layout/views/ScreenIdentifier.h"

#include <QApplication>
#include <QScreen>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

// Leaves the display fields at their defaults, which makes this a window card: its frame is used
// as given. A test that wants a display card fills them in afterwards.
IdentificationCard card(const char* number, QRect frame) {
    IdentificationCard c;
    c.number = QString::fromUtf8(number);
    c.title = QStringLiteral("Uscita");
    c.subtitle = QStringLiteral("HDMI-1 — 1920×1080");
    c.frame = frame;
    return c;
}

}  // namespace

TEST(ScreenIdentifierCards, WindowsNeverTakeFocusOrClicksAndCloseAfterSixSeconds) {
    VirtualTime time;
    ScreenIdentifier id(time);
    QWidget operatorWindow;
    operatorWindow.show();
    // Gives the focus a known holder, so the check after the cards appear can tell whether they
    // took it.
    QApplication::setActiveWindow(&operatorWindow);
    id.show({card("1", {0, 0, 300, 200}), card("2", {300, 0, 300, 200})});
    ASSERT_EQ(id.windows().size(), 2u);
    const auto* w = id.windows()[0].data();
    for (auto flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowTransparentForInput,
                      Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(w->windowFlags().testFlag(flag)) << flag;
    EXPECT_TRUE(w->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(w->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Scheda di identificazione"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &operatorWindow);

    time.advance(4);
    // A newer request replaces the cards and its own six seconds count.
    id.show({card("3", {0, 0, 300, 200})});
    ASSERT_EQ(id.shown().size(), 1u);
    EXPECT_EQ(id.shown()[0].number, QStringLiteral("3"));
    // Nine seconds after the first request but only five after the second: a timer left over from
    // the first would have hidden card 3 by now.
    time.advance(5);
    EXPECT_EQ(id.shown().size(), 1u);
    time.advance(1);
    EXPECT_TRUE(id.shown().empty());

    id.show({card("4", {0, 0, 300, 200})});
    id.show({});
    EXPECT_TRUE(id.shown().empty());
    id.show({card("5", {0, 0, 300, 200})});
    id.hide();
    EXPECT_TRUE(id.shown().empty());
    // Passes the time at which the hidden cards would have closed, so a timer still pending would
    // run here, with no cards left.
    time.advance(10);
}

TEST(ScreenIdentifierCards, DisplayCardsGoOnTheirOwnDisplayWindowCardsKeepTheirFrames) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect g = screen->geometry();
    // The card starts 537 across and 270 down within its display's assumed frame. Only that offset
    // and the size are kept, divided by the pixel ratio; the corner comes from the real screen. At
    // a ratio of 2, 846 becomes 423.
    IdentificationCard display = card("2", QRect(1920 + 537, 270, 846, 540));
    display.displayID = 7;
    display.displayFrame = QRect(1920, 0, 1920, 1080);  // assumed right of the main display
    auto only7 = [screen](uint32_t id) -> QScreen* { return id == 7 ? screen : nullptr; };
    const double dpr = screen->devicePixelRatio();
    const QRect placed = ScreenIdentifier::placed(display, only7);
    EXPECT_EQ(placed.topLeft(), g.topLeft() + QPoint(int(std::lround(537 / dpr)), int(std::lround(270 / dpr))));
    EXPECT_EQ(placed.width(), int(std::lround(846 / dpr)));

    // With no screen found for the id there is nothing to map onto, so the frame comes back
    // unchanged.
    IdentificationCard unknown = display;
    unknown.displayID = 8;
    EXPECT_EQ(ScreenIdentifier::placed(unknown, only7), unknown.frame);
    const IdentificationCard window = card("3", QRect(10, 10, 640, 360));
    EXPECT_EQ(ScreenIdentifier::placed(window, only7), window.frame);

    VirtualTime time;
    ScreenIdentifier id(time);
    // Set before show(), which places the cards with it; shown() then reports the placed frames,
    // not the requested ones.
    id.screenFor = only7;
    id.show({display, window});
    ASSERT_EQ(id.shown().size(), 2u);
    EXPECT_EQ(id.shown()[0].frame, placed);
    EXPECT_EQ(id.shown()[1].frame, window.frame);
}

TEST(ScreenIdentifierCards, MeasuresFollowTheSmallerSide) {
    struct Case {
        QSizeF size;
        // The outline is 0.012 of the smaller side but at least 4: 1080 gives 12.96, while 200
        // would give 2.4 and is raised. The number is 0.42 of that side, 84 for 200.
        double s, outline, number;
    } cases[] = {{{1920, 1080}, 1080, 12.96, 453.6}, {{300, 200}, 200, 4, 84}, {{1080, 1920}, 1080, 12.96, 453.6}};
    for (const auto& c : cases) {
        const CardMetrics m = CardMetrics::of(c.size);
        EXPECT_DOUBLE_EQ(m.s, c.s);
        EXPECT_NEAR(m.outline, c.outline, 1e-9);
        EXPECT_NEAR(m.numberFont, c.number, 1e-9);
    }
    // The card paints its 72 % black and the green outline of a highlighted card.
    IdentificationCard c = card("1", {0, 0, 300, 200});
    c.highlighted = true;
    IdentifyCardView view(c);
    view.resize(300, 200);
    QImage img(300, 200, QImage::Format_ARGB32_Premultiplied);
    // Starts from nothing, so the alpha read below is the card's own.
    img.fill(Qt::transparent);
    view.render(&img);
    const QColor corner = img.pixelColor(1, 1);
    EXPECT_NEAR(corner.alphaF(), 0.72, 0.02);
    EXPECT_LT(corner.red() + corner.green() + corner.blue(), 10);
    // Row 4 + 2 = 6, two points into an outline inset by 0.02 of the height, and halfway across,
    // far from the corners.
    const QColor edge = img.pixelColor(150, int(0.02 * 200 + 2));
    EXPECT_GT(edge.green(), 150) << edge.name().toStdString();
    EXPECT_LT(edge.red(), 80);
}
