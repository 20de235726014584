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

}  // namespace
