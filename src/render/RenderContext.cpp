/*
 * Defines the surface format and finds or makes the context that others share with. Qt's global
 * share context is preferred, and a private one is made only when there is none.
 */
#include "render/RenderContext.h"

#include <QCoreApplication>
#include <QOpenGLFunctions>


namespace zevor::render {

QSurfaceFormat surfaceFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(3, 3);
    f.setProfile(QSurfaceFormat::CoreProfile);
    f.setStencilBufferSize(8);
    // No depth here; the offscreen framebuffers attach their own.
    f.setDepthBufferSize(0);
    f.setAlphaBufferSize(8);
    return f;
}

void prepareShareGroup() {
    QSurfaceFormat f = surfaceFormat();
    f.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(f);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QOpenGLContext* shareContext() {
    if (QOpenGLContext* g = QOpenGLContext::globalShareContext()) return g;
    // Runs once: a failed creation is remembered as null and not tried again.
    static QOpenGLContext* own = [] {
        // The application object is its parent and deletes it.
        auto* c = new QOpenGLContext(QCoreApplication::instance());
        c->setFormat(surfaceFormat());
        if (!c->create()) {
            delete c;
            return static_cast<QOpenGLContext*>(nullptr);
        }
        return c;
    }();
    return own;
}

bool isSoftwareRasteriser(QOpenGLContext& context) {
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Lower case makes the search independent of spelling; a null name matches nothing and gives
    // false.
    const QByteArray name = renderer ? QByteArray(renderer).toLower() : QByteArray();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
}

void releaseTexturesDeletedElsewhere(QOpenGLContext& context) {
    QOpenGLFunctions* f = context.functions();
    f->glEnable(GL_SCISSOR_TEST);
    // The scissor limits the clear to the bottom left pixel.
    f->glScissor(0, 0, 1, 1);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glDisable(GL_SCISSOR_TEST);
    f->glFlush();
}

}  // namespace zevor::render
