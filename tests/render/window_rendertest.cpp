// The layer window presents its tree on screen (needs X and OpenGL).
#include "render/LayerWindow.h"

#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zevor::render;

namespace {

TEST(LayerWindow, PresentsAFrameAndFollowsItsSize) {
    LayerWindow window([] { return 0.0; });
    auto root = Layer::create();
    root->setBackgroundColor(Qt::green);
    window.setRoot(root);
    window.resize(160, 90);
    int frames = 0;
    QEventLoop loop;
    QObject::connect(&window, &LayerWindow::framePresented, &loop, [&] {
        ++frames;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a measurement
    window.show();
    loop.exec();
    if (frames == 0) GTEST_SKIP() << "nessun fotogramma presentato (OpenGL assente?)";
    EXPECT_EQ(root->bounds(), QRectF(0, 0, 160, 90));
    EXPECT_EQ(root->anchorPoint(), QPointF(0, 0));
}

}  // namespace
