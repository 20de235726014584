#pragma once
// The one OpenGL share group of the process: every output window, monitor,
// pane and offscreen renderer makes its context sharing with shareContext(),
// so a picture uploaded once is a texture everywhere.

#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace zevor::render {

// OpenGL 3.3 core with an 8-bit stencil buffer.
QSurfaceFormat surfaceFormat();

// Qt's global share context when the application set AA_ShareOpenGLContexts
// (the application does, before it creates its QGuiApplication); otherwise a
// context made here on first use. Main thread only; null when OpenGL is not
// available (for instance on the offscreen platform).
QOpenGLContext* shareContext();

}  // namespace zevor::render
