#pragma once
// Renders a layer tree into a picture without a window: for tests, for
// zevor-probe and for sending the program to other applications. Uses its own
// context in the shared group and an offscreen surface. Main thread only.

#include "render/GLRenderer.h"

#include <QImage>
#include <QSizeF>

#include <memory>

namespace zevor::render {

class OffscreenRenderer {
public:
    OffscreenRenderer();
    ~OffscreenRenderer();

    bool isValid() const;
    // Italian, empty when valid.
    QString errorText() const;

    // The tree drawn at `pointSize` × `scale` pixels (rounded), first row at
    // the top, premultiplied ARGB; a null image when rendering is impossible.
    QImage render(Layer& root, QSizeF pointSize, double scale, double now, QColor clear = Qt::black);
    // Draws without reading the picture back and waits for the GPU to finish
    // (for measuring frame times).
    bool renderOnly(Layer& root, QSizeF pointSize, double scale, double now, QColor clear = Qt::black);

    const RenderStats& lastStats() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace zevor::render
