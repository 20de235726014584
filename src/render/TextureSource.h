#pragma once
// A picture that changes by itself (a video player, a live feed, an image
// sequence) shown as a layer's contents. The renderer asks for the current
// frame every time it draws the layer, on the main thread, with the shared
// OpenGL context current; a window drawing on its own thread draws a frame
// read on the main thread instead (FrozenSource in LayerSnapshot.h).

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

namespace zevor::render {

struct TextureFrame {
    // Either a texture of the shared context (RGBA, first row at the top of the
    // picture unless `bottomUp`) …
    unsigned texture = 0;
    bool bottomUp = false;
    // The producer's GLsync after drawing the texture (null: none); the
    // renderer makes its context wait on it before sampling.
    void* fence = nullptr;
    // … or a picture in memory, uploaded once per `serial`.
    QImage image;
    QSize size;           // pixel size of the picture
    uint64_t serial = 0;  // moves when the picture changes
    bool premultiplied = true;  // texture content; images say it themselves

    bool isNull() const { return texture == 0 && image.isNull(); }
};

class TextureSource {
public:
    virtual ~TextureSource() = default;
    // The picture to draw now; a null frame draws nothing.
    virtual TextureFrame currentFrame() = 0;
    // What FrameClock::frameArrived() names when this picture moves: the
    // player or feed behind it (several sources may share one).
    virtual const void* origin() const { return this; }
    // Which source a renderer's texture for this picture belongs to, and the
    // object whose life that entry follows (empty: this source itself). A
    // frozen copy names its original, so every frame's copy refills one texture.
    virtual const TextureSource* cacheId() const { return this; }
    virtual std::weak_ptr<TextureSource> cacheOwner() const { return {}; }
};

}  // namespace zevor::render
