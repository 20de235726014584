// The layer widget paints its tree and reports its geometry (needs X and OpenGL).
#include "render/LayerWidget.h"

#include <QApplication>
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
    const double dpr = img.width() / 120.0;
    EXPECT_EQ(told, QSizeF(120, 60));
    EXPECT_EQ(img.pixelColor(int(10 * dpr), int(55 * dpr)), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(int(10 * dpr), int(10 * dpr)), QColor(Qt::blue));
}

}  // namespace
