/*
 * Builds a layer tree whose branches each exercise a different drawing feature, and counts the
 * pixels by which two pictures differ. layer() and checker() make the parts that richTree() joins.
 * The tree shows the caller's Feed, so a frame put there later appears in later renders.
 */
#include "SampleTrees.h"

#include "render/Animation.h"
#include "render/Transform3D.h"

#include <QPainterPath>

#include <cmath>

namespace zevor::render::test {

LayerPtr layer(QRectF frame, QColor colour) {
    auto l = Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(frame);
    l->setBackgroundColor(colour);
    return l;
}

QImage checker(int n, QColor a, QColor b) {
    QImage img(n, n, QImage::Format_ARGB32_Premultiplied);
    // Squares are 4 pixels wide and the one at (0, 0) takes b, as (0 + 0) % 2 is 0.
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
    // This group keeps the default anchor, which layer() would move to the corner: the strip at x
    // 0 to 30 lands at 50 to 80.
    mirrored->setSublayerTransform(Transform3D::scale(-1, 1));
    mirrored->addSublayer(layer(QRectF(0, 0, 30, 60), Qt::red));
    root->addSublayer(mirrored);

    auto clip = layer(QRectF(90, 10, 60, 40), Qt::darkGreen);
    clip->setMasksToBounds(true);
    auto spun = layer(QRectF(10, 5, 40, 30), Qt::yellow);
    // Half a radian, about 29 degrees, pushes corners of this layer past the 60 by 40 clip, so the
    // bounds have something to cut.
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
    // Two views make the canvas go through a snapshot; shown by one alone it could be drawn in
    // place.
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
    // Starts at time 0 and lasts 2 seconds, so a render at time 1 is half way. White replaces the
    // checker only after this call, which leaves two pictures to fade between.
    fading->addAnimation(QStringLiteral("fade"), Animation::basic(AnimatedProperty::contents, 0.0, 1.0, 0, 2,
                                                                  TimingFunction::linear));
    QImage white(8, 8, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    fading->setContents(white);
    root->addSublayer(fading);
    return root;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            // One channel off by 3 is enough, and the pixel still counts once; alpha is left out.
            if (std::abs(p.red() - q.red()) > 2 || std::abs(p.green() - q.green()) > 2 ||
                std::abs(p.blue() - q.blue()) > 2)
                ++n;
        }
    return n;
}

}  // namespace zevor::render::test
