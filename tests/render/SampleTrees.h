#pragma once
// Layer trees that use everything the renderer draws differently, and a
// comparison of pictures, for the tests that draw a tree in two ways.
#include "render/Layer.h"
#include "render/TextureSource.h"

#include <QImage>

#include <memory>

namespace zevor::render::test {

struct Feed : TextureSource {
    TextureFrame frame;
    TextureFrame currentFrame() override { return frame; }
};

LayerPtr layer(QRectF frame, QColor colour = Qt::transparent);
QImage checker(int n, QColor a, QColor b);

// Everything the renderer draws differently: a mirrored group, a rotation
// clipped by its bounds, a path mask, a filter, a layer's subtree shown twice,
// a picture from a changing source and a cross-fade half way.
LayerPtr richTree(const std::shared_ptr<Feed>& feed);

// Pixels whose channels differ by more than 2 (-1: the sizes differ).
int differingPixels(const QImage& a, const QImage& b);

}  // namespace zevor::render::test
