#pragma once
// The one OpenGL share group of the process: every output window, monitor,
// pane and offscreen renderer makes its context sharing with shareContext(),
// so a picture uploaded once is a texture everywhere.

#include <QOpenGLContext>
#include <QSurfaceFormat>

namespace zevor::render {

// OpenGL 3.3 core with an 8-bit stencil buffer.
QSurfaceFormat surfaceFormat();

// Call before the application object exists: Qt then makes its global share
// context in surfaceFormat(), every QOpenGLWidget shares with it, and
// shareContext() is that context, so widgets, windows, offscreen renderers and
// the video players are one share group. Qt's own window composition swaps
// without waiting for the vertical blank (the frame clock paces the outputs).
void prepareShareGroup();

// Qt's global share context when prepareShareGroup() ran before the
// application object (the application and the probe do); otherwise a context
// made here on first use (Qt's widgets then do not share with it). Main thread only; null when OpenGL is not
// available (for instance on the offscreen platform).
QOpenGLContext* shareContext();

// Whether `context` (current on the calling thread) draws with the CPU:
// Mesa's llvmpipe, softpipe or swrast.
bool isSoftwareRasteriser(QOpenGLContext& context);

// With `context` current: a clear of one pixel of the bound framebuffer, then
// a flush. Mesa's software rasteriser keeps the storage of a texture this
// context drew, even once another context deleted it, until this context
// draws again (neither a flush nor a finish alone lets it go); this is that
// drawing, too small to show before the next frame covers it.
void releaseTexturesDeletedElsewhere(QOpenGLContext& context);

}  // namespace zevor::render
