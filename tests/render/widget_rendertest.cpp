// The layer widget paints its tree and reports its geometry (needs X and OpenGL).
#include "render/DrawingTurns.h"
#include "render/LayerWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace zevor::render;

namespace {

TEST(LayerWidget, PaintsTheTreeAndReportsItsSize) {
    LayerWidget w([] { return 0.0; });
    QSizeF told;
    w.onGeometry = [&](QSizeF size, double) { told = size; };
    auto root = Layer::create();
    root->setAnchorPoint({0, 0});
    root->setBounds(QRectF(0, 0, 120, 60));
    root->setBackgroundColor(Qt::blue);
    auto corner = Layer::create();
    corner->setAnchorPoint({0, 0});
    corner->setFrame(QRectF(0, 0, 30, 20));  // bottom left
    corner->setBackgroundColor(Qt::red);
    root->addSublayer(corner);
    w.setRoot(root);
    w.resize(120, 60);
    w.show();
    QApplication::processEvents();
    const QImage img = w.grabFramebuffer();
    if (img.isNull()) GTEST_SKIP() << "OpenGL non disponibile";
    // The framebuffer is in device pixels: 240 pixels across for a width of 120 gives 2, so the
    // point (10, 55) is read at (20, 110).
    const double dpr = img.width() / 120.0;
    EXPECT_EQ(told, QSizeF(120, 60));
    // Image rows count down from the top but layer y counts up: row 55 lies 5 above the bottom,
    // inside the 20 high corner, while row 10 lies 50 up, clear of it.
    EXPECT_EQ(img.pixelColor(int(10 * dpr), int(55 * dpr)), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(int(10 * dpr), int(10 * dpr)), QColor(Qt::blue));
}

// On a software rasteriser Qt's composition of a window holding a layer
// widget draws in a turn; a window of plain widgets never waits for one.
TEST(LayerWidget, AWindowHoldingOneIsComposedInATurn) {
    setDrawsInTurnsForTesting(1);
    // Notes whether the drawing turn was held when an update or expose event reached the window;
    // returning false lets Qt handle the event as usual.
    struct Seen : QObject {
        bool inTurn = false, outside = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose)
                (holdsDrawingTurn() ? inTurn : outside) = true;
            return false;
        }
    } glSeen, plainSeen;
    QWidget withPicture;
    auto* layout = new QVBoxLayout(&withPicture);
    auto* picture = new LayerWidget([] { return 0.0; });
    auto root = Layer::create();
    root->setBackgroundColor(Qt::blue);
    picture->setRoot(root);
    layout->addWidget(picture);
    withPicture.resize(160, 90);
    QWidget plain;
    plain.resize(160, 90);
    withPicture.show();
    plain.show();
    ASSERT_NE(withPicture.windowHandle(), nullptr);
    ASSERT_NE(plain.windowHandle(), nullptr);
    // The filters go on the native windows, which exist only once the widgets are shown.
    withPicture.windowHandle()->installEventFilter(&glSeen);
    plain.windowHandle()->installEventFilter(&plainSeen);
    QElapsedTimer t;
    t.start();
    // Asks both windows to repaint until the first was seen in a turn and the plain one was seen
    // at all. A plain window seen in a turn also ends the wait, so the checks below report it.
    while ((!glSeen.inTurn || !(plainSeen.outside || plainSeen.inTurn)) && t.elapsed() < 20000) {
        withPicture.update();
        plain.update();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Put back before the skip below, which returns from the test at once.
    setDrawsInTurnsForTesting(-1);
    if (withPicture.windowHandle()->surfaceType() == QSurface::RasterSurface) GTEST_SKIP() << "OpenGL non disponibile";
    EXPECT_TRUE(glSeen.inTurn);
    EXPECT_FALSE(glSeen.outside);
    EXPECT_TRUE(plainSeen.outside);
    EXPECT_FALSE(plainSeen.inTurn);
}

}  // namespace
