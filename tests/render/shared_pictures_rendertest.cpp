// A still picture is uploaded once for every renderer of the share group,
// whichever thread draws it (needs X and OpenGL).
#include "SampleTrees.h"

#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"
#include "render/PictureDrawer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace zevor::render;
using namespace zevor::render::test;

namespace {

struct Drawn {
    QImage picture;
    RenderStats stats;
};

// Draws `root` on `drawer`'s thread and waits for the picture (a safety net, not a measurement).
Drawn drawOn(PictureDrawer& drawer, const LayerPtr& root, QSize pixels) {
    PictureDrawer::Job job;
    job.root = LayerSnapshot().take(root);
    job.pixels = pixels;
    Drawn d;
    bool got = false;
    if (!drawer.draw(1, std::move(job), [&](QImage img) {
            d.picture = std::move(img);
            got = true;
        }))
        return d;
    QElapsedTimer t;
    t.start();
    while (!got && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    d.stats = drawer.lastStats();
    return d;
}

}  // namespace

// PREVIEW uploads the standby's still; at GO the output and PROGRAM, each
// drawing on a thread of its own, draw that texture instead of uploading the
// picture again. Once no tree holds the picture, its texture goes.
TEST(SharedPictures, AStillUploadedOnOneThreadIsDrawnOnAnotherWithoutASecondUpload) {
    PictureDrawer preview, output;
    if (!preview.isValid() || !output.isValid()) GTEST_SKIP() << preview.errorText().toStdString();
    const QSize pixels(64, 32);
    auto root = layer(QRectF(0, 0, 64, 32), Qt::black);
    auto still = layer(QRectF(0, 0, 64, 32));
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(QColor(Qt::red));
    for (int y = 0; y < 32; ++y)
        for (int x = 32; x < 64; ++x) picture.setPixelColor(x, y, Qt::blue);
    still->setContents(picture);
    root->addSublayer(still);

    const Drawn first = drawOn(preview, root, pixels);
    ASSERT_FALSE(first.picture.isNull());
    EXPECT_EQ(first.stats.texturesUploaded, 1);
    const Drawn second = drawOn(output, root, pixels);
    ASSERT_FALSE(second.picture.isNull());
    EXPECT_EQ(second.stats.texturesUploaded, 0) << "the other thread's upload is drawn";
    EXPECT_EQ(differingPixels(first.picture, second.picture), 0);
    EXPECT_EQ(second.picture.pixelColor(8, 16), QColor(Qt::red));
    EXPECT_EQ(second.picture.pixelColor(56, 16), QColor(Qt::blue));
    // The main thread's renderers are of the same group.
    OffscreenRenderer direct;
    ASSERT_TRUE(direct.isValid());
    const QImage mainThread = direct.render(*root, QSizeF(pixels), 1.0, 0);
    EXPECT_EQ(differingPixels(mainThread.convertToFormat(QImage::Format_RGB32), second.picture.convertToFormat(QImage::Format_RGB32)), 0);
    EXPECT_EQ(direct.lastStats().texturesUploaded, 0);

    const int held = second.stats.texturesHeld;
    still->removeFromSuperlayer();
    still.reset();
    picture = QImage();
    const Drawn after = drawOn(output, root, pixels);
    EXPECT_EQ(after.stats.texturesHeld, held - 1) << "a picture nobody holds lets its texture go";
    // Drawn again from a new picture of the same look: uploaded anew, once.
    QImage again(64, 32, QImage::Format_RGB32);
    again.fill(QColor(Qt::green));
    auto back = layer(QRectF(0, 0, 64, 32));
    back->setContents(again);
    root->addSublayer(back);
    const Drawn shown = drawOn(preview, root, pixels);
    EXPECT_EQ(shown.stats.texturesUploaded, 1);
    EXPECT_EQ(shown.picture.pixelColor(32, 16), QColor(Qt::green));
    EXPECT_EQ(drawOn(output, root, pixels).stats.texturesUploaded, 0);
}
