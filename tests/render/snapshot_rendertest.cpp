// A frozen copy of a tree drawn on a thread of its own, with a renderer that
// keeps its own textures, gives the picture the tree gives on the main thread.
#include "render/GLRenderer.h"
#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainterPath>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>

using namespace zevor::render;

namespace {

OffscreenRenderer& mainRenderer() {
    static auto* r = new OffscreenRenderer;
    return *r;
}

struct Feed : TextureSource {
    TextureFrame frame;
    TextureFrame currentFrame() override { return frame; }
};

LayerPtr layer(QRectF frame, QColor colour = Qt::transparent) {
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(frame);
    l->setBackgroundColor(colour);
    return l;
}

QImage checker(int n, QColor a, QColor b) {
    QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) img.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? a : b);
    return img;
}

// Everything the renderer draws differently: a mirrored group, a rotation
// clipped by its bounds, a path mask, a filter, a layer's subtree shown twice,
// a picture from a changing source and a cross-fade half way.
LayerPtr richTree(const std::shared_ptr<Feed>& feed) {
    auto root = layer(QRectF(0, 0, 160, 120), QColor(20, 20, 60));
    auto mirrored = Layer::create();  // mirrored about its centre
    mirrored->setFrame(QRectF(0, 0, 80, 60));
    mirrored->setSublayerTransform(Transform3D::scale(-1, 1));
    mirrored->addSublayer(layer(QRectF(0, 0, 30, 60), Qt::red));
    root->addSublayer(mirrored);

    auto clip = layer(QRectF(90, 10, 60, 40), Qt::darkGreen);
    clip->setMasksToBounds(true);
    auto spun = layer(QRectF(10, 5, 40, 30), Qt::yellow);
    spun->setTransform(Transform3D::rotationZ(0.5));
    clip->addSublayer(spun);
    root->addSublayer(clip);

    auto masked = layer(QRectF(10, 65, 50, 50));
    masked->setContents(checker(32, Qt::white, Qt::blue));
    auto mask = layer(QRectF(0, 0, 50, 50));
    QPainterPath circle;
    circle.addEllipse(QRectF(5, 5, 40, 40));
    mask->setPath(circle);
    masked->setMask(mask);
    masked->setFilters({Filter{QStringLiteral("invertColors"), {}}});
    root->addSublayer(masked);

    auto canvas = layer(QRectF(0, 0, 40, 40), Qt::magenta);
    canvas->addSublayer(layer(QRectF(10, 10, 20, 20), Qt::cyan));
    for (int i = 0; i < 2; ++i) {
        auto view = layer(QRectF(70 + 22 * i, 65, 20, 40));
        view->setContentsLayer(canvas);
        root->addSublayer(view);
    }

    auto video = layer(QRectF(120, 65, 36, 50));
    video->setContents(feed);
    root->addSublayer(video);

    auto fading = layer(QRectF(60, 10, 25, 25));
    fading->setContents(checker(8, Qt::green, Qt::black));
    fading->addAnimation(QStringLiteral("fade"), Animation::basic(AnimatedProperty::contents, 0.0, 1.0, 0, 2,
                                                                  TimingFunction::linear));
    QImage white(8, 8, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    fading->setContents(white);
    root->addSublayer(fading);
    return root;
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

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                std::abs(p.blue() - q.blue()) > 2)
                ++n;
        }
    return n;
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
