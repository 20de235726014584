// A still picture is uploaded once for every renderer of the share group,
// whichever thread draws it (needs X and OpenGL).
#include "SampleTrees.h"

#include "render/DrawingTurns.h"
#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"
#include "render/PictureDrawer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <malloc.h>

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

namespace {

// Bytes the C library's allocator has handed out and not had back.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

}  // namespace

// A software rasteriser keeps a texture's storage for every context that drew
// it until that context flushes, even once another context deleted it. A
// picture thread that drew a still and then has nothing more to draw (a show
// stopped after a run of GOs) must still give the storage back when the main
// thread's renderer lets the picture go.
TEST(SharedPictures, APictureLetGoElsewhereLeavesNoStorageWithAThreadThatDrewIt) {
    OffscreenRenderer direct;
    PictureDrawer holder;
    if (!direct.isValid() || !holder.isValid()) GTEST_SKIP() << holder.errorText().toStdString();
    const QSize pixels(32, 32);
    auto root = layer(QRectF(0, 0, 32, 32), Qt::black);
    // Large enough to stand out of everything else the allocator holds: 16 MiB.
    constexpr int kSide = 2048;
    constexpr size_t kPictureBytes = size_t(kSide) * kSide * 4;
    auto still = layer(QRectF(0, 0, 32, 16));
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    picture.fill(QColor(Qt::red));
    still->setContents(picture);
    root->addSublayer(still);
    // Drawn after the still, so the still is not what the thread last drew with.
    auto small = layer(QRectF(0, 16, 32, 16));
    QImage smallPicture(4, 4, QImage::Format_RGB32);
    smallPicture.fill(QColor(Qt::blue));
    small->setContents(smallPicture);
    root->addSublayer(small);
    // The main thread's renderer has drawn before (its first draw's own needs are no part of the count).
    auto before = layer(QRectF(0, 0, 32, 32), Qt::black);
    before->addSublayer(layer(QRectF(0, 0, 32, 32)));
    before->sublayers().front()->setContents(smallPicture);
    ASSERT_FALSE(direct.render(*before, QSizeF(pixels), 1.0, 0).isNull());

    const Drawn drawn = drawOn(holder, root, pixels);
    ASSERT_FALSE(drawn.picture.isNull());
    ASSERT_EQ(drawn.stats.texturesUploaded, 1);
    if (!drawsInTurns()) GTEST_SKIP() << "the textures are kept by the GPU's driver, outside this process's heap";
    const size_t held = heapInUse();
    // A sanitizer's allocator does not count what this one hands out.
    if (held < 2 * kPictureBytes) GTEST_SKIP() << "the allocator does not report its blocks";

    still->removeFromSuperlayer();
    still.reset();
    picture = QImage();
    // The picture and its texture's storage both go: without the second, the
    // heap keeps one picture more than before.
    const size_t wanted = held - kPictureBytes - kPictureBytes * 3 / 4;
    QElapsedTimer t;
    t.start();
    while (heapInUse() > wanted && t.elapsed() < 20000) {
        direct.render(*root, QSizeF(pixels), 1.0, 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_LE(heapInUse(), wanted) << "held " << held << ", now " << heapInUse();
}
