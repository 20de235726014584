#pragma once
// A context of the share group on an offscreen surface and the framebuffer it draws into: what the
// offscreen renderers of layer trees and of 3D scenes have in common. Every call runs inside a
// drawing turn.

#include <QSize>
#include <QImage>
#include <QString>

#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace zevor::render {

class OffscreenTarget {
public:
    OffscreenTarget();
    ~OffscreenTarget();

    // Makes the context and the surface and leaves the context current; false with `error` set
    // when there is no OpenGL here.
    bool open();
    // Makes the context current and binds a framebuffer of `size` (made again when the size
    // changes); false for an empty size or a side over 16,384.
    bool bind(QSize size, int samples = 0);
    bool makeCurrent();
    void doneCurrent();
    // The framebuffer's pixels, then released.
    QImage takeImage();
    // Waits for the drawing, then releases the framebuffer.
    void finish();
    // Drops the framebuffer; with the context current.
    void dropFramebuffer();
    // Makes the context current, lets go of the textures other contexts
    // deleted (releaseTexturesDeletedElsewhere) and leaves it not current.
    void releaseTexturesDeletedElsewhere();

    QString error;

private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

}  // namespace zevor::render
