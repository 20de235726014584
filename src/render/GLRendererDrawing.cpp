// Drawing primitives: the stream of vertices, the nested stencil clips, filled
// paths and textured rectangles.
#include "render/GLRendererImpl.h"

#include <QHash>

#include <cstring>

namespace zevor::render {

namespace {

// Draws clips, filled paths and textured rectangles as triangles streamed through one vertex
// buffer. A path becomes a fan of triangles, kept under a hash of its fill rule and elements.
// pushClip and fillPath first mark the inside by parity in the top stencil bit, while the lower
// seven bits hold the nesting level, and end by restoring the drawing state for the level in
// force. Clips are undone innermost first, by popClip with the same triangles and matrix as the
// push.
size_t hashPath(const QPainterPath& p) {
    size_t h = qHash(int(p.fillRule()));
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        h = qHashMulti(h, int(e.type), e.x, e.y);
    }
    return h;
}

}  // namespace

// Places the vertices behind the last ones and returns the index of the first, for glDrawArrays:
// at 16 bytes a vertex, a second quad of six starts at byte 96 and gets index 6.
GLint GLRenderer::Impl::upload(const std::vector<Vertex>& v) {
    const GLsizeiptr bytes = GLsizeiptr(v.size() * sizeof(Vertex));
    if (bytes > kStreamBytes) {
        f->glBufferData(GL_ARRAY_BUFFER, bytes, v.data(), GL_STREAM_DRAW);
        streamOffset = kStreamBytes;  // the next upload starts fresh storage
        return 0;
    }
    if (streamOffset + bytes > kStreamBytes) {
        // New storage under the same buffer name leaves the old one to draws still pending. The
        // unsynchronised map below depends on this: between two such calls no byte range is
        // written twice.
        f->glBufferData(GL_ARRAY_BUFFER, kStreamBytes, nullptr, GL_STREAM_DRAW);
        streamOffset = 0;
    }
    void* dst = f->glMapBufferRange(GL_ARRAY_BUFFER, streamOffset, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (!dst) {
        f->glBufferData(GL_ARRAY_BUFFER, bytes, v.data(), GL_STREAM_DRAW);
        streamOffset = kStreamBytes;
        return 0;
    }
    std::memcpy(dst, v.data(), size_t(bytes));
    f->glUnmapBuffer(GL_ARRAY_BUFFER);
    const GLint first = GLint(streamOffset / GLsizeiptr(sizeof(Vertex)));
    streamOffset += bytes;
    return first;
}

void GLRenderer::Impl::drawTris(const std::vector<Vertex>& v, const Transform3D& m) {
    if (v.empty()) return;
    float mat[16];
    gl::toGL(m, mat);
    f->glUniformMatrix4fv(uMatrix, 1, GL_FALSE, mat);
    const GLint first = upload(v);
    f->glDrawArrays(GL_TRIANGLES, first, GLsizei(v.size()));
    ++stats->drawCalls;
}
void GLRenderer::Impl::markInside(const std::vector<Vertex>& tris, const Transform3D& m, int level) {
    f->glEnable(GL_STENCIL_TEST);
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // Inverting only the top bit leaves a pixel marked when it is covered an odd number of times:
    // at level 2 it goes 0x02, 0x82, 0x02. The test compares the low seven bits, so the mark does
    // not disturb it.
    f->glStencilMask(0x80);
    f->glStencilFunc(GL_EQUAL, level, 0x7F);
    f->glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
    drawTris(tris, m);
}

int GLRenderer::Impl::pushClip(const std::vector<Vertex>& tris, const Transform3D& m, int level) {
    // At the cap the level comes back unchanged and nothing is written, so such a push must not be
    // matched by a popClip.
    if (level >= 126) return level;  // deeper nesting than any picture needs
    markInside(tris, m, level);
    f->glStencilMask(0xFF);
    // Passes where level + 1 is below the stored value, which means marked pixels: at level 2, 3 <
    // 0x82 writes 3, while an unmarked 2 fails and a pixel already at 3 is left alone.
    f->glStencilFunc(GL_LESS, level + 1, 0xFF);
    f->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    drawTris(tris, m);
    drawState(level + 1);
    return level + 1;
}

void GLRenderer::Impl::popClip(const std::vector<Vertex>& tris, const Transform3D& m, int level) {
    f->glEnable(GL_STENCIL_TEST);
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    f->glStencilMask(0xFF);
    f->glStencilFunc(GL_EQUAL, level, 0xFF);
    // Once lowered, a pixel no longer equals `level`, so overlapping triangles take it down one
    // step only.
    f->glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    drawTris(tris, m);
    drawState(level - 1);
}

void GLRenderer::Impl::setSolid(const QColor& c, double opacity) {
    f->glUniform1i(uMode, 2);
    const float a = c.alphaF();
    f->glUniform4f(uColor, c.redF() * a, c.greenF() * a, c.blueF() * a, a);
    f->glUniform1f(uOpacity, float(opacity));
}

void GLRenderer::Impl::fillPath(const std::vector<Vertex>& tris, const Transform3D& m, int level, const QColor& c,
                                double opacity) {
    // Marking first lets a pixel be coloured once: the colour pass resets it to `level` as it
    // draws, so overlapping triangles of a half-transparent fill do not blend twice.
    markInside(tris, m, level);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    f->glStencilMask(0xFF);
    f->glStencilFunc(GL_LESS, level, 0xFF);
    f->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    setSolid(c, opacity);
    drawTris(tris, m);
    drawState(level);
}

const std::vector<gl::Vertex>& GLRenderer::Impl::trianglesOf(const QPainterPath& path) {
    const size_t key = hashPath(path);
    auto it = pathTris.find(key);
    if (it != pathTris.end()) return it->second;
    if (pathTris.size() > 4096) pathTris.clear();
    // Parity marking would turn the overlaps of a winding fill into holes; simplified() merges
    // them first.
    QPainterPath p = path.fillRule() == Qt::WindingFill ? path.simplified() : path;
    std::vector<Vertex> v;
    for (const QPolygonF& poly : p.toSubpathPolygons()) {
        int n = poly.size();
        if (n > 1 && poly.first() == poly.last()) --n;
        // The fan also covers ground outside a concave outline, but an even number of times, which
        // the parity mark cancels. A closed square has 5 points, loses the repeated one and gives
        // 2 triangles; fewer than 3 points give none.
        for (int i = 1; i + 1 < n; ++i) {
            v.push_back({float(poly[0].x()), float(poly[0].y()), 0, 0});
            v.push_back({float(poly[i].x()), float(poly[i].y()), 0, 0});
            v.push_back({float(poly[i + 1].x()), float(poly[i + 1].y()), 0, 0});
        }
    }
    return pathTris.emplace(key, std::move(v)).first->second;
}
void GLRenderer::Impl::drawTexture(GLuint tex, bool straightAlpha, QRectF rect, QRectF unit, bool topDown,
                                   const std::optional<QRectF>& clip, const Transform3D& m, double opacity,
                                   bool opaque) {
    if (clip) {
        const QRectF in = rect.intersected(*clip);
        if (in.isEmpty() || rect.isEmpty()) return;
        const double sx = unit.width() / rect.width(), sy = unit.height() / rect.height();
        // The texture window shrinks with the rectangle: a rect from 0 to 100 cut to 25..75 keeps
        // 0.25 to 0.75 of a full unit range.
        unit = QRectF(unit.x() + (in.x() - rect.x()) * sx, unit.y() + (in.y() - rect.y()) * sy,
                      in.width() * sx, in.height() * sy);
        rect = in;
    }
    auto t = [&](double vUp) { return float(topDown ? 1.0 - vUp : vUp); };
    const float x0 = rect.left(), x1 = rect.right(), y0 = rect.top(), y1 = rect.bottom();
    const float u0 = unit.left(), u1 = unit.right();
    const float t0 = t(unit.top()), t1 = t(unit.bottom());
    std::vector<Vertex> v = {{x0, y0, u0, t0}, {x1, y0, u1, t0}, {x1, y1, u1, t1},
                             {x0, y0, u0, t0}, {x1, y1, u1, t1}, {x0, y1, u0, t1}};
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, tex);
    // A software rasteriser reads the target back for every blended pixel.
    const bool noBlend = opaque && opacity >= 1;
    if (noBlend) f->glDisable(GL_BLEND);
    if (plainProgram && !straightAlpha && opacity >= 1) {
        f->glUseProgram(plainProgram);
        float mat[16];
        gl::toGL(m, mat);
        f->glUniformMatrix4fv(uPlainMatrix, 1, GL_FALSE, mat);
        const GLint first = upload(v);
        f->glDrawArrays(GL_TRIANGLES, first, GLsizei(v.size()));
        ++stats->drawCalls;
        // setSolid and drawTris set uniforms of whatever program is in use, so the quad program
        // must be back before they run.
        f->glUseProgram(quadProgram);
    } else {
        f->glUniform1i(uMode, straightAlpha ? 1 : 0);
        f->glUniform1f(uOpacity, float(opacity));
        drawTris(v, m);
    }
    if (noBlend) f->glEnable(GL_BLEND);
}

}  // namespace zevor::render
