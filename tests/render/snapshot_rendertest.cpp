// A frozen copy of a tree drawn on a thread of its own, with a renderer that
// keeps its own textures, gives the picture the tree gives on the main thread.
#include "render/GLRenderer.h"
#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"
#include "render/RenderContext.h"
#include "SampleTrees.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace zevor::render;
using namespace zevor::render::test;

namespace {

OffscreenRenderer& mainRenderer() {
    static auto* r = new OffscreenRenderer;
    return *r;
}

// Draws `root` on a new thread with a context and a renderer of that thread's own.
QImage drawOnAThread(const LayerPtr& root, QSize size, double now) {
    QOffscreenSurface surface;
    surface.setFormat(surfaceFormat());
    surface.create();
    auto* context = new QOpenGLContext;
    context->setFormat(surfaceFormat());
    context->setShareContext(shareContext());
    if (!context->create()) {
        delete context;
        return {};
    }
    QImage out;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        if (context->makeCurrent(&surface)) {
            {
                QOpenGLFramebufferObjectFormat fmt;
                fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
                QOpenGLFramebufferObject fbo(size, fmt);
                fbo.bind();
                GLRenderer renderer(TextureCaching::own);
                renderer.render(*root, size, 1.0, now);
                out = fbo.toImage();
            }
            context->doneCurrent();
        }
        delete context;
    }));
    context->moveToThread(thread.get());
    thread->start();
    thread->wait();
    return out;
}

TEST(SnapshotRender, AFrozenCopyDrawnOnAThreadOfItsOwnLooksLikeItsTree) {
    if (!mainRenderer().isValid()) GTEST_SKIP() << mainRenderer().errorText().toStdString();
    auto feed = std::make_shared<Feed>();
    feed->frame.image = checker(16, Qt::red, Qt::white);
    feed->frame.serial = 1;
    const LayerPtr root = richTree(feed);
    const QSize size(160, 120);
    LayerSnapshot snapshot;
    const LayerPtr frozen = snapshot.take(root);

    const QImage direct = mainRenderer().render(*root, QSizeF(size), 1.0, 1.0);
    ASSERT_FALSE(direct.isNull());
    const QImage threaded = drawOnAThread(frozen, size, 1.0);
    ASSERT_FALSE(threaded.isNull());
    EXPECT_EQ(differingPixels(direct.convertToFormat(QImage::Format_RGB32), threaded.convertToFormat(QImage::Format_RGB32)), 0);

    // The source moves on after the copy: the copy still draws the frame it
    // was taken with, the next copy the new one.
    feed->frame.image = checker(16, Qt::blue, Qt::black);
    feed->frame.serial = 2;
    const QImage stale = drawOnAThread(frozen, size, 1.0);
    EXPECT_EQ(differingPixels(threaded.convertToFormat(QImage::Format_RGB32), stale.convertToFormat(QImage::Format_RGB32)), 0);
    const QImage moved = drawOnAThread(snapshot.take(root), size, 1.0);
    const QImage movedDirect = mainRenderer().render(*root, QSizeF(size), 1.0, 1.0);
    EXPECT_GT(differingPixels(moved, threaded), 100);
    EXPECT_EQ(differingPixels(movedDirect.convertToFormat(QImage::Format_RGB32), moved.convertToFormat(QImage::Format_RGB32)), 0);
}

// Pieces of a mesh each showing one canvas, drawn in one call: every frame's
// copy draws the canvas as it was when that frame was taken, even once later
// frames, which share the pieces, have been taken.
TEST(SnapshotRender, MeshPiecesOfEachFrameDrawTheCanvasOfThatFrame) {
    if (!mainRenderer().isValid()) GTEST_SKIP() << mainRenderer().errorText().toStdString();
    const QSize size(160, 120);
    auto root = layer(QRectF(0, 0, 160, 120), Qt::black);
    auto canvas = layer(QRectF(0, 0, 160, 120));
    auto left = layer(QRectF(0, 0, 80, 120), Qt::red);
    auto right = layer(QRectF(80, 0, 80, 120), Qt::green);
    canvas->addSublayer(left);
    canvas->addSublayer(right);
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            auto piece = layer(QRectF(col * 40, row * 30, 40, 30));
            piece->setMasksToBounds(true);
            // Each piece shows its own part of the canvas, shifted a little.
            auto view = layer(QRectF(-col * 40 + 2, -row * 30, 160, 120));
            view->setContentsLayer(canvas);
            piece->addSublayer(view);
            root->addSublayer(piece);
        }
    }
    LayerSnapshot snapshot;
    std::vector<LayerPtr> frames;
    std::vector<QImage> direct;
    const std::vector<std::function<void()>> changes{
        [] {},
        [&] { left->setBackgroundColor(Qt::blue); },
        [&] { right->setOpacity(0.5); },
        [&] { canvas->addSublayer(layer(QRectF(60, 40, 40, 40), Qt::white)); },
    };
    for (const auto& change : changes) {
        change();
        frames.push_back(snapshot.take(root));
        direct.push_back(mainRenderer().render(*root, QSizeF(size), 1.0, 0).convertToFormat(QImage::Format_RGB32));
        ASSERT_FALSE(direct.back().isNull());
    }
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i]->sublayers()[5], frames[0]->sublayers()[5]) << "frame " << i << " shares the pieces";
        EXPECT_GT(differingPixels(direct[i], direct[i - 1]), 100) << "frame " << i << " changed the picture";
    }
    // Drawn after every frame was taken, newest first.
    for (size_t i = frames.size(); i-- > 0;) {
        const QImage threaded = drawOnAThread(frames[i], size, 0);
        ASSERT_FALSE(threaded.isNull());
        EXPECT_EQ(differingPixels(direct[i], threaded.convertToFormat(QImage::Format_RGB32)), 0) << "frame " << i;
    }
    // One renderer drawing frame after frame draws the canvas into the same
    // offscreen picture each time, though each frame brings a new copy of it.
    for (size_t i = 0; i < frames.size(); ++i) {
        const QImage drawn = mainRenderer().render(*frames[i], QSizeF(size), 1.0, 0);
        EXPECT_EQ(differingPixels(direct[i], drawn.convertToFormat(QImage::Format_RGB32)), 0) << "frame " << i;
        if (i > 0) EXPECT_EQ(mainRenderer().lastStats().offscreenAllocated, 0) << "frame " << i;
    }
}

}  // namespace
