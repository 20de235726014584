#pragma once
// Draws a layer tree with OpenGL 3.3 core into the framebuffer bound when
// render() is called. One renderer per OpenGL context; still pictures
// uploaded as textures are kept per share group, keyed by the image's cache
// key, so every output, monitor and pane that shows the same picture shares
// one texture, whichever thread draws it. Textures refilled from changing
// sources (video) are the share group's on the main thread; a renderer on a
// thread of its own keeps its own.
//
// Sibling pieces that each show the same layer's subtree through their own
// transform (the cells of a warp mesh, the slices of an LED wall) are drawn in
// one call from a vertex buffer kept while they stay where they are.
//
// Clipping: masksToBounds under plain scale and translation cuts the drawn
// quads on the CPU (exact, no stencil); masks, paths and clips seen through a
// rotation or perspective use nested stencil levels (the target needs an
// 8-bit stencil buffer).

#include "render/Layer.h"

#include <QColor>
#include <QSize>

#include <functional>
#include <memory>

class QObject;

namespace zevor::render {

struct RenderStats {
    int drawCalls = 0;
    int texturesUploaded = 0;
    int texturesAllocated = 0;  // uploads that (re)made a texture's storage
    int snapshots = 0;     // layer contents drawn into an offscreen picture
    int offscreenAllocated = 0;  // offscreen pictures made anew (the rest were kept or pooled)
    int filterPasses = 0;
    int batchedPieces = 0;  // pieces drawn together with their siblings in one call
    int batchUploads = 0;   // vertex buffers of such runs written (their geometry changed)
    int texturesHeld = 0;   // pictures' textures the cache keeps after the render
    int drawnInPlace = 0;   // layers shown once, drawn straight into the target instead of a snapshot
};

// Where a renderer keeps the textures it refills from changing sources:
// shared with every renderer of the share group on the main thread, or its
// own (a renderer on a thread of its own, which shares nothing mutable).
// Still pictures never change once uploaded: every renderer shares those.
enum class TextureCaching { shareGroup, own };

class GLRenderer {
public:
    // Needs the OpenGL context current (and again for every call below).
    explicit GLRenderer(TextureCaching caching = TextureCaching::shareGroup);
    ~GLRenderer();
    GLRenderer(const GLRenderer&) = delete;
    GLRenderer& operator=(const GLRenderer&) = delete;

    bool isValid() const;
    // Why the renderer is not usable, in Italian; empty when it is.
    QString errorText() const;

    // Draws `root` into the bound framebuffer of `pixelSize`: the root's
    // superlayer space is the target in points (origin bottom left), `scale`
    // pixels per point. Clears to `clear` first. `now` is the media-clock time
    // that animations are drawn at.
    void render(Layer& root, QSize pixelSize, double scale, double now, QColor clear = Qt::black);

    const RenderStats& lastStats() const { return stats_; }

    // Textures nothing drew for a while, pictures nobody holds any more and
    // unused offscreen pictures go at the end of every render(); deferred,
    // only when releaseUnused() is called, so a window whose audience waits
    // for its swap frees them after it (freeing a 1080p picture and its
    // texture costs milliseconds on a software rasteriser).
    void setReleaseDeferred(bool deferred);
    void releaseUnused();

    // How this renderer's context is made to let go of deleted pictures on
    // its own thread, asked from any thread. A software rasteriser keeps the
    // storage of a picture this context drew after another context of the
    // group deleted its texture, until this context draws again, which an
    // idle window or picture thread may never do
    // (releaseTexturesDeletedElsewhere). So every other renderer of the group
    // that lets pictures go asks for it; `request` is called under the
    // group's lock and must only queue the work.
    void setFlushRequest(std::function<void()> request);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    RenderStats stats_;
};

// A flush request that runs `work` on `context`'s thread, once however often
// it is asked before it runs, and not at all once `context` is gone.
std::function<void()> queuedFlushRequest(QObject& context, std::function<void()> work);

}  // namespace zevor::render
