#include "render/GLRenderer.h"

#include "render/FilterRegistry.h"

#include <QHash>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace zevor::render {

namespace {

constexpr int kMaxTextureSide = 8192;
// Textures not drawn by any renderer of the share group for this many renders
// are released.
constexpr uint64_t kTextureMaxAge = 240;

constexpr const char* kQuadVertex = R"GLSL(#version 330 core
// Texture coordinates come as (u, v, 0, 1) from plain vertices and as
// (u·q, v·q, 0, q) from batched pieces, whose positions are already through
// their own warp: divided per fragment, they keep the piece's perspective.
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aUV;
uniform mat4 uMatrix;
out vec4 vUV;
void main() {
    gl_Position = uMatrix * vec4(aPos, 0.0, 1.0);
    vUV = aUV;
}
)GLSL";

constexpr const char* kQuadFragment = R"GLSL(#version 330 core
uniform sampler2D uTex;
uniform int uMode;
uniform vec4 uColor;
uniform float uOpacity;
in vec4 vUV;
out vec4 fragColor;
void main() {
    vec4 c;
    if (uMode == 2) {
        c = uColor;
    } else {
        c = texture(uTex, vUV.xy / vUV.w);
        if (uMode == 1) c.rgb *= c.a;
    }
    fragColor = c * uOpacity;
}
)GLSL";

constexpr const char* kFilterVertex = R"GLSL(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
out vec2 vUV;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vUV = aUV;
}
)GLSL";

struct Vertex {
    float x, y, u, v;
};

// A vertex of a batched piece: the point through the piece's own transform,
// worked out in double precision, so that neighbours meet at the same float
// position and their shared edges have neither gaps nor double cover; the
// texture coordinates carry q = 1 / w for the perspective.
struct PieceVertex {
    float x, y, uq, vq, zero, q;
};

// The homogeneous weight of a point of the z = 0 plane under `t`.
double weightAt(const Transform3D& t, double x, double y) { return x * t.m14 + y * t.m24 + t.m44; }

struct TextureCache {
    struct Entry {
        GLuint texture = 0;
        QSize size;
        uint64_t lastUsed = 0;
    };
    std::unordered_map<qint64, Entry> entries;
    // One texture per changing source, refilled when its frame serial moves:
    // keying every frame by its image would keep hundreds of dead frames.
    struct SourceEntry {
        GLuint texture = 0;
        QSize size;      // of the source's picture
        QSize storage;   // of the texture (smaller for pictures above the largest side)
        uint64_t serial = 0;
        uint64_t lastUsed = 0;
        std::weak_ptr<TextureSource> source;
    };
    std::unordered_map<const TextureSource*, SourceEntry> sources;
    uint64_t clock = 0;
};

// One cache per share group: textures are shared by every context in it.
std::shared_ptr<TextureCache> cacheForCurrentGroup() {
    static std::map<QOpenGLContextGroup*, std::weak_ptr<TextureCache>> caches;
    QOpenGLContextGroup* g = QOpenGLContextGroup::currentContextGroup();
    auto& w = caches[g];
    if (auto c = w.lock()) return c;
    auto c = std::make_shared<TextureCache>();
    w = c;
    return c;
}

void toGL(const Transform3D& t, float* out) {
    const double v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                          t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (int i = 0; i < 16; ++i) out[i] = float(v[i]);
}

// Bounds → normalised device coordinates of a target covering exactly them.
Transform3D boundsToNdc(const QRectF& b) {
    return Transform3D::translation(-b.x(), -b.y())
        .then(Transform3D::scale(2.0 / b.width(), 2.0 / b.height()))
        .then(Transform3D::translation(-1, -1));
}

std::optional<QRectF> inverseMapRect(const Transform3D& l, const QRectF& r) {
    if (l.m11 == 0 || l.m22 == 0) return std::nullopt;
    const double x0 = (r.left() - l.m41) / l.m11, x1 = (r.right() - l.m41) / l.m11;
    const double y0 = (r.top() - l.m42) / l.m22, y1 = (r.bottom() - l.m42) / l.m22;
    return QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
}

bool collapsed(const Transform3D& l) {
    if (!l.isAffine()) return false;
    return std::abs(l.m11 * l.m22 - l.m12 * l.m21) < 1e-12;
}

// Whether `t` maps every corner of `r` into `clip` (in front of the eye).
bool quadInside(const Transform3D& t, const QRectF& r, const QRectF& clip) {
    const QRectF grown = clip.adjusted(-0.01, -0.01, 0.01, 0.01);
    for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
        auto p = t.map(c);
        if (!p || !grown.contains(*p)) return false;
    }
    return true;
}

// Whether a bounds clip under `toNdc` cuts nothing the target would keep.
bool coversTarget(const Transform3D& toNdc, const QRectF& r) {
    if (!toNdc.isAxisAligned()) return false;
    auto a = toNdc.map(r.topLeft()), b = toNdc.map(r.bottomRight());
    if (!a || !b) return false;
    const QRectF n = QRectF(*a, *b).normalized();
    return n.left() <= -1 && n.top() <= -1 && n.right() >= 1 && n.bottom() >= 1;
}

size_t hashPath(const QPainterPath& p) {
    size_t h = qHash(int(p.fillRule()));
    for (int i = 0; i < p.elementCount(); ++i) {
        const auto e = p.elementAt(i);
        h = qHashMulti(h, int(e.type), e.x, e.y);
    }
    return h;
}

void appendRectTris(std::vector<Vertex>& v, const QRectF& r) {
    const float x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    v.insert(v.end(), {{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}});
}

}  // namespace

struct GLRenderer::Impl {
    QOpenGLExtraFunctions* f = nullptr;
    QString error;
    GLuint quadProgram = 0;
    GLint uMatrix = -1, uOpacity = -1, uMode = -1, uColor = -1, uTex = -1;
    GLuint filterVertexShader = 0;
    GLuint vao = 0, vbo = 0;
    std::shared_ptr<TextureCache> textures;
    bool ownTextures = false;

    struct FilterProgram {
        GLuint program = 0;
        GLint srcTexture = -1, zvExtent = -1, inputExtent = -1;
        std::map<QString, std::pair<GLint, GLenum>> uniforms;
    };
    std::map<QString, FilterProgram> filterPrograms;
    std::unordered_set<QString> failedFilters;

    struct Snapshot {
        std::weak_ptr<Layer> layer;
        std::unique_ptr<QOpenGLFramebufferObject> fbo;
        uint64_t frame = 0;
    };
    std::unordered_map<const Layer*, Snapshot> snapshots;
    std::unordered_set<const Layer*> snapshotting;
    std::vector<std::unique_ptr<QOpenGLFramebufferObject>> freeFbos;

    struct Target {
        GLuint fbo;
        QSize size;
    };
    std::vector<Target> targets;

    std::unordered_map<size_t, std::vector<Vertex>> pathTris;

    // Runs of sibling pieces that show one picture, each through its own
    // transform (the pieces of a warp mesh or an LED pixel map), drawn in one
    // call. Their vertices stay in a buffer of their own while they come out
    // the same; keyed by the run's first piece.
    struct PieceBatch {
        GLuint vao = 0, vbo = 0;
        std::vector<PieceVertex> vertices;  // what the buffer holds
        uint64_t frame = 0;
    };
    std::unordered_map<const Layer*, PieceBatch> batches;
    std::vector<PieceVertex> batchScratch;
    uint64_t frame = 0;
    double now = 0;
    double scale = 1;
    RenderStats* stats = nullptr;
    // The tree being drawn: a frozen root resolves the stand-ins its copies show.
    const Layer* root = nullptr;

    const LayerPtr& shownLayer(const LayerPtr& l) const { return root ? root->resolveShown(l) : l; }

    // ---- set-up ----------------------------------------------------------------

    GLuint compile(GLenum type, const QByteArray& src, QString* log) {
        GLuint s = f->glCreateShader(type);
        const char* p = src.constData();
        f->glShaderSource(s, 1, &p, nullptr);
        f->glCompileShader(s);
        GLint ok = 0;
        f->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[2048] = {};
            f->glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
            if (log) *log = QString::fromUtf8(buf);
            f->glDeleteShader(s);
            return 0;
        }
        return s;
    }

    GLuint link(GLuint vs, GLuint fs, QString* log) {
        GLuint p = f->glCreateProgram();
        f->glAttachShader(p, vs);
        f->glAttachShader(p, fs);
        f->glLinkProgram(p);
        GLint ok = 0;
        f->glGetProgramiv(p, GL_LINK_STATUS, &ok);
        if (!ok) {
            char buf[2048] = {};
            f->glGetProgramInfoLog(p, sizeof buf - 1, nullptr, buf);
            if (log) *log = QString::fromUtf8(buf);
            f->glDeleteProgram(p);
            return 0;
        }
        return p;
    }

    bool init() {
        QOpenGLContext* ctx = QOpenGLContext::currentContext();
        if (!ctx) {
            error = QStringLiteral("Nessun contesto OpenGL attivo.");
            return false;
        }
        f = ctx->extraFunctions();
        QString log;
        GLuint vs = compile(GL_VERTEX_SHADER, kQuadVertex, &log);
        GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, kQuadFragment, &log) : 0;
        if (vs && fs) quadProgram = link(vs, fs, &log);
        if (vs) f->glDeleteShader(vs);
        if (fs) f->glDeleteShader(fs);
        if (!quadProgram) {
            error = QStringLiteral("OpenGL 3.3 non disponibile: ") + log.trimmed();
            return false;
        }
        uMatrix = f->glGetUniformLocation(quadProgram, "uMatrix");
        uOpacity = f->glGetUniformLocation(quadProgram, "uOpacity");
        uMode = f->glGetUniformLocation(quadProgram, "uMode");
        uColor = f->glGetUniformLocation(quadProgram, "uColor");
        uTex = f->glGetUniformLocation(quadProgram, "uTex");
        filterVertexShader = compile(GL_VERTEX_SHADER, kFilterVertex, &log);
        f->glGenVertexArrays(1, &vao);
        f->glGenBuffers(1, &vbo);
        f->glBindVertexArray(vao);
        f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
        f->glEnableVertexAttribArray(0);
        f->glEnableVertexAttribArray(1);
        f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        f->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(2 * sizeof(float)));
        f->glBindVertexArray(0);
        textures = ownTextures ? std::make_shared<TextureCache>() : cacheForCurrentGroup();
        return true;
    }

    void destroy() {
        if (!f) return;
        for (auto& [k, b] : batches) deleteBatch(b);
        batches.clear();
        snapshots.clear();
        freeFbos.clear();
        for (auto& [k, p] : filterPrograms)
            if (p.program) f->glDeleteProgram(p.program);
        if (filterVertexShader) f->glDeleteShader(filterVertexShader);
        if (quadProgram) f->glDeleteProgram(quadProgram);
        if (vbo) f->glDeleteBuffers(1, &vbo);
        if (vao) f->glDeleteVertexArrays(1, &vao);
        if (ownTextures && textures) {
            for (auto& [k, e] : textures->entries) f->glDeleteTextures(1, &e.texture);
            for (auto& [k, e] : textures->sources)
                if (e.texture) f->glDeleteTextures(1, &e.texture);
            textures.reset();
        }
    }

    // ---- targets ---------------------------------------------------------------

    void bindTarget(const Target& t) {
        f->glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        f->glViewport(0, 0, t.size.width(), t.size.height());
    }

    void pushTarget(QOpenGLFramebufferObject* fbo) {
        targets.push_back({fbo->handle(), fbo->size()});
        bindTarget(targets.back());
        f->glStencilMask(0xFF);
        f->glClearColor(0, 0, 0, 0);
        f->glClearStencil(0);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    void popTarget() {
        targets.pop_back();
        bindTarget(targets.back());
    }

    std::unique_ptr<QOpenGLFramebufferObject> acquireFbo(QSize size) {
        for (auto it = freeFbos.begin(); it != freeFbos.end(); ++it) {
            if ((*it)->size() == size) {
                auto fbo = std::move(*it);
                freeFbos.erase(it);
                return fbo;
            }
        }
        QOpenGLFramebufferObjectFormat fmt;
        fmt.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fmt.setInternalTextureFormat(GL_RGBA8);
        auto fbo = std::make_unique<QOpenGLFramebufferObject>(size, fmt);
        if (stats) ++stats->offscreenAllocated;
        f->glBindTexture(GL_TEXTURE_2D, fbo->texture());
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return fbo;
    }

    void releaseFbo(std::unique_ptr<QOpenGLFramebufferObject> fbo) {
        if (freeFbos.size() < 8) freeFbos.push_back(std::move(fbo));
    }

    QSize pixelSizeFor(const QRectF& b) const {
        const int w = std::clamp(int(std::ceil(b.width() * scale - 1e-6)), 0, kMaxTextureSide);
        const int h = std::clamp(int(std::ceil(b.height() * scale - 1e-6)), 0, kMaxTextureSide);
        return QSize(w, h);
    }

    // ---- drawing primitives --------------------------------------------------------

    // Vertices stream into one buffer that is written only where no queued
    // draw reads (unsynchronised maps at a moving offset, fresh storage when
    // full): re-specifying a buffer that queued draws still use would make a
    // software rasteriser finish the whole frame before every draw.
    static constexpr GLsizeiptr kStreamBytes = 4 << 20;
    GLsizeiptr streamOffset = kStreamBytes;

    // Copies `v` into the stream buffer; the index of its first vertex.
    GLint upload(const std::vector<Vertex>& v) {
        const GLsizeiptr bytes = GLsizeiptr(v.size() * sizeof(Vertex));
        if (bytes > kStreamBytes) {
            f->glBufferData(GL_ARRAY_BUFFER, bytes, v.data(), GL_STREAM_DRAW);
            streamOffset = kStreamBytes;  // the next upload starts fresh storage
            return 0;
        }
        if (streamOffset + bytes > kStreamBytes) {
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

    void drawTris(const std::vector<Vertex>& v, const Transform3D& m) {
        if (v.empty()) return;
        float mat[16];
        toGL(m, mat);
        f->glUniformMatrix4fv(uMatrix, 1, GL_FALSE, mat);
        const GLint first = upload(v);
        f->glDrawArrays(GL_TRIANGLES, first, GLsizei(v.size()));
        ++stats->drawCalls;
    }

    void drawState(int level) {
        f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f->glStencilMask(0x00);
        f->glStencilFunc(GL_EQUAL, level, 0x7F);
        f->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }

    // Marks the inside of `tris` (even-odd) in the high stencil bit, only where
    // the current clip level holds.
    void markInside(const std::vector<Vertex>& tris, const Transform3D& m, int level) {
        f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        f->glStencilMask(0x80);
        f->glStencilFunc(GL_EQUAL, level, 0x7F);
        f->glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        drawTris(tris, m);
    }

    int pushClip(const std::vector<Vertex>& tris, const Transform3D& m, int level) {
        if (level >= 126) return level;  // deeper nesting than any picture needs
        markInside(tris, m, level);
        f->glStencilMask(0xFF);
        f->glStencilFunc(GL_LESS, level + 1, 0xFF);
        f->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        drawTris(tris, m);
        drawState(level + 1);
        return level + 1;
    }

    void popClip(const std::vector<Vertex>& tris, const Transform3D& m, int level) {
        f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        f->glStencilMask(0xFF);
        f->glStencilFunc(GL_EQUAL, level, 0xFF);
        f->glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        drawTris(tris, m);
        drawState(level - 1);
    }

    void setSolid(const QColor& c, double opacity) {
        f->glUniform1i(uMode, 2);
        const float a = c.alphaF();
        f->glUniform4f(uColor, c.redF() * a, c.greenF() * a, c.blueF() * a, a);
        f->glUniform1f(uOpacity, float(opacity));
    }

    void fillPath(const std::vector<Vertex>& tris, const Transform3D& m, int level, const QColor& c, double opacity) {
        markInside(tris, m, level);
        f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f->glStencilMask(0xFF);
        f->glStencilFunc(GL_LESS, level, 0xFF);
        f->glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        setSolid(c, opacity);
        drawTris(tris, m);
        drawState(level);
    }

    const std::vector<Vertex>& trianglesOf(const QPainterPath& path) {
        const size_t key = hashPath(path);
        auto it = pathTris.find(key);
        if (it != pathTris.end()) return it->second;
        if (pathTris.size() > 4096) pathTris.clear();
        QPainterPath p = path.fillRule() == Qt::WindingFill ? path.simplified() : path;
        std::vector<Vertex> v;
        for (const QPolygonF& poly : p.toSubpathPolygons()) {
            int n = poly.size();
            if (n > 1 && poly.first() == poly.last()) --n;
            for (int i = 1; i + 1 < n; ++i) {
                v.push_back({float(poly[0].x()), float(poly[0].y()), 0, 0});
                v.push_back({float(poly[i].x()), float(poly[i].y()), 0, 0});
                v.push_back({float(poly[i + 1].x()), float(poly[i + 1].y()), 0, 0});
            }
        }
        return pathTris.emplace(key, std::move(v)).first->second;
    }

    // A textured rectangle, cut to `clip`. `unit` is the part of the picture
    // (y up); `topDown` pictures keep their first row at texture t = 0.
    void drawTexture(GLuint tex, bool straightAlpha, QRectF rect, QRectF unit, bool topDown,
                     const std::optional<QRectF>& clip, const Transform3D& m, double opacity) {
        if (clip) {
            const QRectF in = rect.intersected(*clip);
            if (in.isEmpty() || rect.isEmpty()) return;
            const double sx = unit.width() / rect.width(), sy = unit.height() / rect.height();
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
        f->glUniform1i(uMode, straightAlpha ? 1 : 0);
        f->glUniform1f(uOpacity, float(opacity));
        drawTris(v, m);
    }

    // Fills `tex` with `image`. `storage` is the size the texture holds (empty
    // for a new one): a picture of that size is written into it in place, so
    // a video refilled every frame keeps one allocation. 32-bit pictures go up
    // byte for byte (the driver's plain copy) and the texture's swizzle puts
    // the channels of Qt's 0xAARRGGBB words in place; others are converted.
    void fillTexture(GLuint tex, const QImage& image, QSize& storage) {
        QImage img = image;
        if (img.width() > kMaxTextureSide || img.height() > kMaxTextureSide)
            img = img.scaled(std::min(img.width(), kMaxTextureSide), std::min(img.height(), kMaxTextureSide),
                             Qt::KeepAspectRatio, Qt::SmoothTransformation);
        bool argbWords = false;
        switch (img.format()) {
        case QImage::Format_RGB32:  // 0xffRRGGBB
        case QImage::Format_ARGB32_Premultiplied: argbWords = true; break;
        case QImage::Format_RGBX8888:
        case QImage::Format_RGBA8888_Premultiplied: break;
        default: img = img.convertToFormat(QImage::Format_RGBA8888_Premultiplied); break;
        }
        f->glBindTexture(GL_TEXTURE_2D, tex);
        f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        f->glPixelStorei(GL_UNPACK_ROW_LENGTH, int(img.bytesPerLine() / 4));
        const bool fresh = storage.isEmpty();
        if (storage == img.size()) {
            f->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, img.width(), img.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                               img.constBits());
        } else {
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width(), img.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            img.constBits());
            storage = img.size();
            ++stats->texturesAllocated;
        }
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        const GLint words[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA};  // bytes B, G, R, A
#else
        const GLint words[4] = {GL_GREEN, GL_BLUE, GL_ALPHA, GL_RED};  // bytes A, R, G, B
#endif
        const GLint plain[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        const GLint* swizzle = argbWords ? words : plain;
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, swizzle[0]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, swizzle[1]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, swizzle[2]);
        f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, swizzle[3]);
        f->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        if (fresh) {
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        ++stats->texturesUploaded;
    }

    GLuint textureForSource(const std::shared_ptr<TextureSource>& source, const TextureFrame& frame) {
        std::weak_ptr<TextureSource> owner = source->cacheOwner();
        if (source->cacheId() == source.get()) owner = source;
        auto& e = textures->sources[source->cacheId()];
        // A new source at a reused address (compared without taking the owner:
        // this may be a thread that must never hold the last reference).
        if (e.source.owner_before(owner) || owner.owner_before(e.source) || owner.expired()) {
            if (e.texture) f->glDeleteTextures(1, &e.texture);
            e = {};
            e.source = owner;
        }
        e.lastUsed = textures->clock;
        const bool fresh = e.texture == 0;
        if (fresh) f->glGenTextures(1, &e.texture);
        if (fresh || e.serial != frame.serial || e.size != frame.image.size()) {
            fillTexture(e.texture, frame.image, e.storage);
            e.serial = frame.serial;
            e.size = frame.image.size();
        }
        return e.texture;
    }

    GLuint textureFor(const QImage& image) {
        const qint64 key = image.cacheKey();
        auto it = textures->entries.find(key);
        if (it != textures->entries.end()) {
            it->second.lastUsed = textures->clock;
            return it->second.texture;
        }
        GLuint tex = 0;
        f->glGenTextures(1, &tex);
        QSize storage;
        fillTexture(tex, image, storage);
        textures->entries[key] = {tex, image.size(), textures->clock};
        return tex;
    }

    void evictTextures() {
        auto& e = textures->entries;
        for (auto it = e.begin(); it != e.end();) {
            if (it->second.lastUsed + kTextureMaxAge < textures->clock) {
                f->glDeleteTextures(1, &it->second.texture);
                it = e.erase(it);
            } else {
                ++it;
            }
        }
        auto& src = textures->sources;
        for (auto it = src.begin(); it != src.end();) {
            if (it->second.source.expired() || it->second.lastUsed + kTextureMaxAge < textures->clock) {
                if (it->second.texture) f->glDeleteTextures(1, &it->second.texture);
                it = src.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = snapshots.begin(); it != snapshots.end();) {
            if (it->second.layer.expired() || it->second.frame + kTextureMaxAge < frame) it = snapshots.erase(it);
            else ++it;
        }
        for (auto it = batches.begin(); it != batches.end();) {
            if (it->second.frame + kTextureMaxAge < frame) {
                deleteBatch(it->second);
                it = batches.erase(it);
            } else {
                ++it;
            }
        }
    }

    void deleteBatch(PieceBatch& b) {
        if (b.vbo) f->glDeleteBuffers(1, &b.vbo);
        if (b.vao) f->glDeleteVertexArrays(1, &b.vao);
        b.vbo = b.vao = 0;
    }

    // ---- contents ---------------------------------------------------------------

    struct Picture {
        GLuint texture = 0;
        QSizeF pixelSize;
        bool topDown = true;
        bool straightAlpha = false;
    };

    Picture pictureOf(const Contents& c) {
        Picture p;
        if (!c.image.isNull()) {
            p.texture = textureFor(c.image);
            p.pixelSize = c.image.size();
            p.straightAlpha = false;
        } else if (c.source) {
            TextureFrame fr = c.source->currentFrame();
            if (fr.texture) {
                // Drawn by another context: its commands must be complete here first.
                if (fr.fence) f->glWaitSync(static_cast<GLsync>(fr.fence), 0, GL_TIMEOUT_IGNORED);
                p.texture = fr.texture;
                p.pixelSize = fr.size;
                p.topDown = !fr.bottomUp;
                p.straightAlpha = !fr.premultiplied;
            } else if (!fr.image.isNull()) {
                p.texture = textureForSource(c.source, fr);
                p.pixelSize = fr.image.size();
            }
        } else if (const LayerPtr& shown = shownLayer(c.layer)) {
            if (QOpenGLFramebufferObject* fbo = snapshot(shown, c.layer)) {
                p.texture = fbo->texture();
                p.pixelSize = shown->bounds().size() * scale;
                p.topDown = false;
            }
        }
        return p;
    }

    // The subtree of `layer` drawn into its bounds once per frame, kept under
    // `owner`: the layer itself, or the stand-in a frozen copy shows it
    // through, which stays the same while each frame brings a new copy.
    QOpenGLFramebufferObject* snapshot(const LayerPtr& layer, const LayerPtr& owner) {
        const Layer* key = owner.get();
        auto& s = snapshots[key];
        if (s.layer.lock() != owner) s = Snapshot{};
        s.layer = owner;
        if (s.frame == frame && s.fbo) return s.fbo.get();
        if (snapshotting.count(key)) return nullptr;  // a layer showing itself
        const QRectF b = layer->bounds();
        const QSize px = pixelSizeFor(b);
        if (px.isEmpty()) return nullptr;
        if (!s.fbo || s.fbo->size() != px) s.fbo = acquireFbo(px);
        snapshotting.insert(key);
        pushTarget(s.fbo.get());
        drawContentsOf(layer.get(), boundsToNdc(b), 1.0, layer->masksToBounds() ? std::optional<QRectF>(b) : std::nullopt, 0);
        popTarget();
        snapshotting.erase(key);
        s.frame = frame;
        ++stats->snapshots;
        return s.fbo.get();
    }

    // ---- filters ------------------------------------------------------------------

    const FilterProgram* filterProgram(const QString& kind) {
        auto it = filterPrograms.find(kind);
        if (it != filterPrograms.end()) return &it->second;
        if (failedFilters.count(kind) || !filterVertexShader) return nullptr;
        const QByteArray src = FilterRegistry::shared().fragmentSource(kind);
        QString log;
        GLuint fs = src.isEmpty() ? 0 : compile(GL_FRAGMENT_SHADER, src, &log);
        GLuint prog = fs ? link(filterVertexShader, fs, &log) : 0;
        if (fs) f->glDeleteShader(fs);
        if (!prog) {
            if (!src.isEmpty()) qWarning("filtro %s non compilato: %s", qPrintable(kind), qPrintable(log));
            failedFilters.insert(kind);
            return nullptr;
        }
        FilterProgram p;
        p.program = prog;
        p.srcTexture = f->glGetUniformLocation(prog, "srcTexture");
        p.zvExtent = f->glGetUniformLocation(prog, "zvExtent");
        p.inputExtent = f->glGetUniformLocation(prog, "inputExtent");
        GLint count = 0;
        f->glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256] = {};
            GLsizei len = 0;
            GLint size = 0;
            GLenum type = 0;
            f->glGetActiveUniform(prog, GLuint(i), sizeof name - 1, &len, &size, &type, name);
            QString n = QString::fromLatin1(name, len);
            if (n.endsWith(QLatin1String("[0]"))) n.chop(3);
            p.uniforms[n] = {f->glGetUniformLocation(prog, name), type};
        }
        return &filterPrograms.emplace(kind, std::move(p)).first->second;
    }

    void setUniform(GLint loc, GLenum type, const QVariant& v) {
        std::vector<float> n;
        switch (v.typeId()) {
        case QMetaType::QPointF: n = {float(v.toPointF().x()), float(v.toPointF().y())}; break;
        case QMetaType::QSizeF: n = {float(v.toSizeF().width()), float(v.toSizeF().height())}; break;
        case QMetaType::QColor: {
            const QColor c = v.value<QColor>();
            n = {float(c.redF()), float(c.greenF()), float(c.blueF()), float(c.alphaF())};
            break;
        }
        case QMetaType::QVariantList:
            for (const QVariant& x : v.toList()) n.push_back(float(x.toDouble()));
            break;
        default: n = {float(v.toDouble())}; break;
        }
        if (n.empty()) return;
        while (n.size() < 4) n.push_back(n.size() == 3 ? 1.0f : 0.0f);
        switch (type) {
        case GL_FLOAT: f->glUniform1f(loc, n[0]); break;
        case GL_FLOAT_VEC2: f->glUniform2f(loc, n[0], n[1]); break;
        case GL_FLOAT_VEC3: f->glUniform3f(loc, n[0], n[1], n[2]); break;
        case GL_FLOAT_VEC4: f->glUniform4f(loc, n[0], n[1], n[2], n[3]); break;
        case GL_INT:
        case GL_BOOL: f->glUniform1i(loc, int(std::lround(n[0]))); break;
        default: break;
        }
    }

    // Draws the layer's picture offscreen, through its filter chain, and
    // composites it once with `opacity` (so overlapping parts of a fading
    // group do not show through each other). False when there is nothing to
    // do offscreen: no step of the chain can run and `group` is false.
    bool drawOffscreen(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip, int level,
                       bool group) {
        std::vector<const FilterProgram*> progs;
        std::vector<const Filter*> steps;
        for (const Filter& fl : l->filters()) {
            if (auto* p = filterProgram(fl.kind)) {
                progs.push_back(p);
                steps.push_back(&fl);
            }
        }
        if (progs.empty() && !group) return false;
        const QRectF b = l->bounds();
        const QSize px = pixelSizeFor(b);
        if (px.isEmpty()) return true;
        auto src = acquireFbo(px);
        pushTarget(src.get());
        drawContentsOf(l, boundsToNdc(b), 1.0, l->masksToBounds() ? std::optional<QRectF>(b) : std::nullopt, 0);
        auto dst = acquireFbo(px);
        const std::vector<Vertex> quad = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {1, 1, 1, 1},
                                          {-1, -1, 0, 0}, {1, 1, 1, 1}, {-1, 1, 0, 1}};
        for (size_t i = 0; i < progs.size(); ++i) {
            const FilterProgram* p = progs[i];
            targets.back() = {dst->handle(), dst->size()};
            bindTarget(targets.back());
            f->glClearColor(0, 0, 0, 0);
            f->glClear(GL_COLOR_BUFFER_BIT);
            f->glDisable(GL_BLEND);
            f->glDisable(GL_STENCIL_TEST);
            f->glUseProgram(p->program);
            f->glActiveTexture(GL_TEXTURE0);
            f->glBindTexture(GL_TEXTURE_2D, src->texture());
            f->glUniform1i(p->srcTexture, 0);
            if (p->zvExtent >= 0) f->glUniform2f(p->zvExtent, float(b.width()), float(b.height()));
            if (p->inputExtent >= 0) f->glUniform2f(p->inputExtent, float(b.width()), float(b.height()));
            for (auto it = steps[i]->uniforms.cbegin(); it != steps[i]->uniforms.cend(); ++it) {
                auto u = p->uniforms.find(it.key());
                if (u != p->uniforms.end()) setUniform(u->second.first, u->second.second, it.value());
            }
            const GLint first = upload(quad);
            f->glDrawArrays(GL_TRIANGLES, first, 6);
            ++stats->drawCalls;
            ++stats->filterPasses;
            std::swap(src, dst);
        }
        f->glEnable(GL_BLEND);
        f->glEnable(GL_STENCIL_TEST);
        f->glUseProgram(quadProgram);
        popTarget();
        drawState(level);
        drawTexture(src->texture(), false, b, QRectF(0, 0, 1, 1), false, clip, m, opacity);
        releaseFbo(std::move(src));
        releaseFbo(std::move(dst));
        return true;
    }

    // ---- the tree ------------------------------------------------------------------

    // ---- batched pieces -------------------------------------------------------------

    // A piece: a container that clips to its bounds, draws nothing itself and
    // holds one view that shows another layer's subtree, all without masks,
    // filters or a fade. What drawLayer would do with it, worked out here.
    struct Piece {
        enum Kind { other, nothing, piece } kind = other;
        Layer* view = nullptr;
        const Layer* shows = nullptr;
        Transform3D toParent;  // the view's space → the parent's
        QRectF clip;           // in the view's space
        double opacity = 0;
    };

    static bool drawsOnlySublayers(const Layer* l, double now) {
        double w = 0;
        return !l->mask() && l->filters().empty() && l->backgroundColor().alpha() == 0 && l->contents().isNull() &&
               !l->path() && !l->fadingContents(now, &w);
    }

    Piece classifyPiece(Layer* c, double parentOpacity, const std::optional<QRectF>& parentClip) const {
        Piece r;
        if (c->isHidden()) {
            r.kind = Piece::nothing;
            return r;
        }
        if (!c->masksToBounds() || !drawsOnlySublayers(c, now) || c->sublayers().size() != 1) return r;
        Layer* v = c->sublayers().front().get();
        double w = 0;
        if (v->mask() || !v->filters().empty() || v->backgroundColor().alpha() > 0 || v->path() ||
            !v->sublayers().empty() || !v->contents().layer || !v->contents().image.isNull() || v->contents().source ||
            v->fadingContents(now, &w))
            return r;
        const Transform3D local = c->toSuperlayer(now).then(c->sublayerTransformAboutAnchor());
        const Transform3D viewLocal = v->toSuperlayer(now).then(v->sublayerTransformAboutAnchor());
        if (!viewLocal.isAxisAligned()) return r;
        r.opacity = parentOpacity * std::clamp(c->presentationOpacity(now), 0.0, 1.0) *
                    std::clamp(v->presentationOpacity(now), 0.0, 1.0);
        if (v->isHidden() || r.opacity <= 0 || collapsed(local) || collapsed(viewLocal)) {
            r.kind = Piece::nothing;
            return r;
        }
        QRectF clip = c->bounds();
        if (parentClip) {
            if (local.isAxisAligned()) {
                auto inParent = inverseMapRect(local, *parentClip);
                if (!inParent) return r;
                clip = clip.intersected(*inParent);
            } else if (!quadInside(local, c->bounds(), *parentClip)) {
                return r;  // needs the stencil
            }
        }
        auto inView = inverseMapRect(viewLocal, clip);
        if (!inView) return r;
        r.clip = v->masksToBounds() ? inView->intersected(v->bounds()) : *inView;
        if (clip.isEmpty() || r.clip.isEmpty()) {
            r.kind = Piece::nothing;
            return r;
        }
        r.toParent = viewLocal.then(local);
        // Flat, and in front of the eye at every corner.
        const Transform3D& t = r.toParent;
        if (t.m13 != 0 || t.m23 != 0 || t.m43 != 0) return r;
        for (const QPointF& p : {r.clip.topLeft(), r.clip.topRight(), r.clip.bottomLeft(), r.clip.bottomRight()})
            if (!(weightAt(t, p.x(), p.y()) > 1e-9)) return r;
        r.kind = Piece::piece;
        r.view = v;
        r.shows = shownLayer(v->contents().layer).get();
        return r;
    }

    // Draws the pieces from kids[first] on that show one picture at one
    // opacity in one call; how many layers that took (0: not a run of two).
    size_t drawPieceRun(const std::vector<Layer*>& kids, size_t first, const Transform3D& m, double opacity,
                        const std::optional<QRectF>& clip, int level) {
        const Piece head = classifyPiece(kids[first], opacity, clip);
        if (head.kind != Piece::piece) return 0;
        auto joins = [&](const Piece& p) {
            return p.kind == Piece::piece && p.shows == head.shows && p.opacity == head.opacity;
        };
        size_t next = first + 1;
        while (next < kids.size()) {
            const Piece p = classifyPiece(kids[next], opacity, clip);
            if (p.kind == Piece::nothing) {
                ++next;
                continue;
            }
            if (!joins(p)) return 0;
            break;
        }
        if (next == kids.size()) return 0;

        // The shared picture first: drawing it may use this renderer's scratch.
        const Picture pic = pictureOf(head.view->contents());
        drawState(level);
        std::vector<PieceVertex>& v = batchScratch;
        v.clear();
        size_t end = first;
        for (; end < kids.size(); ++end) {
            const Piece p = end == first ? head : classifyPiece(kids[end], opacity, clip);
            if (p.kind == Piece::nothing) continue;
            if (!joins(p)) break;
            if (!pic.texture) continue;
            auto place = placeContents(p.view->bounds(), pic.pixelSize, p.view->contentsGravity(),
                                       p.view->contentsRect(), p.view->contentsScale());
            if (!place) continue;
            QRectF rect = place->rect, unit = place->unitRect;
            const QRectF in = rect.intersected(p.clip);
            if (in.isEmpty() || rect.isEmpty()) continue;
            const double sx = unit.width() / rect.width(), sy = unit.height() / rect.height();
            unit = QRectF(unit.x() + (in.x() - rect.x()) * sx, unit.y() + (in.y() - rect.y()) * sy, in.width() * sx,
                          in.height() * sy);
            rect = in;
            auto t = [&](double vUp) { return float(pic.topDown ? 1.0 - vUp : vUp); };
            const double xs[2] = {rect.left(), rect.right()}, ys[2] = {rect.top(), rect.bottom()};
            const float us[2] = {float(unit.left()), float(unit.right())}, ts[2] = {t(unit.top()), t(unit.bottom())};
            static constexpr int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
            const Transform3D& m4 = p.toParent;
            for (const auto& k : corners) {
                const double x = xs[k[0]], y = ys[k[1]];
                const double q = 1 / weightAt(m4, x, y);
                v.push_back({float((x * m4.m11 + y * m4.m21 + m4.m41) * q), float((x * m4.m12 + y * m4.m22 + m4.m42) * q),
                             float(us[k[0]] * q), float(ts[k[1]] * q), 0.0f, float(q)});
            }
        }
        if (v.empty()) return end - first;

        PieceBatch& b = batches[kids[first]];
        b.frame = frame;
        if (!b.vao) {
            f->glGenVertexArrays(1, &b.vao);
            f->glGenBuffers(1, &b.vbo);
            f->glBindVertexArray(b.vao);
            f->glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
            f->glEnableVertexAttribArray(0);
            f->glEnableVertexAttribArray(1);
            f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(PieceVertex), nullptr);
            f->glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(PieceVertex),
                                     reinterpret_cast<void*>(2 * sizeof(float)));
        } else {
            f->glBindVertexArray(b.vao);
            f->glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        }
        if (b.vertices.size() != v.size() ||
            std::memcmp(b.vertices.data(), v.data(), v.size() * sizeof(PieceVertex)) != 0) {
            f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(PieceVertex)), v.data(), GL_STATIC_DRAW);
            b.vertices.assign(v.begin(), v.end());
            ++stats->batchUploads;
        }
        float mat[16];
        toGL(m, mat);
        f->glUniformMatrix4fv(uMatrix, 1, GL_FALSE, mat);
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, pic.texture);
        f->glUniform1i(uMode, pic.straightAlpha ? 1 : 0);
        f->glUniform1f(uOpacity, float(head.opacity));
        f->glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
        ++stats->drawCalls;
        stats->batchedPieces += int(v.size() / 6);
        f->glBindVertexArray(vao);
        f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
        return end - first;
    }

    // Background, contents, path, then sublayers: everything of `l` in its own space.
    void drawContentsOf(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip, int level) {
        drawState(level);
        const QRectF b = l->bounds();
        if (l->backgroundColor().alpha() > 0) {
            QRectF r = clip ? b.intersected(*clip) : b;
            if (!r.isEmpty()) {
                std::vector<Vertex> v;
                appendRectTris(v, r);
                setSolid(l->backgroundColor(), opacity);
                drawTris(v, m);
            }
        }
        auto drawPicture = [&](const Contents& c, double op) {
            if (c.isNull() || op <= 0) return;
            Picture p = pictureOf(c);
            drawState(level);  // a snapshot drawn just now leaves its own state
            if (!p.texture) return;
            auto place = placeContents(b, p.pixelSize, l->contentsGravity(), l->contentsRect(), l->contentsScale());
            if (place) drawTexture(p.texture, p.straightAlpha, place->rect, place->unitRect, p.topDown, clip, m, op);
        };
        double fadeWeight = 0;
        if (const Contents* old = l->fadingContents(now, &fadeWeight)) {
            drawPicture(*old, opacity * fadeWeight);
            drawPicture(l->contents(), opacity * (1 - fadeWeight));
        } else {
            drawPicture(l->contents(), opacity);
        }
        if (l->path() && !l->path()->isEmpty() && l->fillColor().alpha() > 0) {
            const auto& tris = trianglesOf(*l->path());
            int lv = level;
            std::vector<Vertex> clipTris;
            if (clip) {
                appendRectTris(clipTris, *clip);
                lv = pushClip(clipTris, m, level);
            }
            fillPath(tris, m, lv, l->fillColor(), opacity);
            if (lv != level) popClip(clipTris, m, lv);
        }
        const std::vector<Layer*> kids = l->sublayersInDrawingOrder();
        for (size_t i = 0; i < kids.size();) {
            if (const size_t n = drawPieceRun(kids, i, m, opacity, clip, level)) {
                i += n;
                continue;
            }
            drawLayer(kids[i], m, opacity, clip, level);
            ++i;
        }
    }

    static int drawnParts(const Layer* l) {
        int n = (l->backgroundColor().alpha() > 0) + !l->contents().isNull() + bool(l->path());
        for (const auto& c : l->sublayers()) {
            if (!c->isHidden()) ++n;
            if (n >= 2) break;
        }
        return n;
    }

    void drawLayer(Layer* l, const Transform3D& parentToNdc, double parentOpacity,
                   const std::optional<QRectF>& parentClip, int level) {
        if (l->isHidden()) return;
        const double opacity = parentOpacity * std::clamp(l->presentationOpacity(now), 0.0, 1.0);
        if (opacity <= 0) return;
        const Transform3D local = l->toSuperlayer(now).then(l->sublayerTransformAboutAnchor());
        if (collapsed(local)) return;
        const Transform3D m = local.then(parentToNdc);

        struct Pop {
            std::vector<Vertex> tris;
            Transform3D m;
            int level;
        };
        std::vector<Pop> pops;
        int lv = level;
        std::optional<QRectF> clip;
        if (parentClip) {
            if (local.isAxisAligned()) {
                clip = inverseMapRect(local, *parentClip);
            } else if (l->masksToBounds() && !l->mask() && l->filters().empty() &&
                       quadInside(local, l->bounds(), *parentClip)) {
                // Everything of this layer stays inside its bounds, and they
                // lie inside the clip: no stencil needed.
            } else {
                std::vector<Vertex> t;
                appendRectTris(t, *parentClip);
                const int pushed = pushClip(t, parentToNdc, lv);
                if (pushed != lv) pops.push_back({std::move(t), parentToNdc, pushed});
                lv = pushed;
            }
        }
        bool drawsNothing = false;
        if (const LayerPtr& mask = l->mask()) {
            const Transform3D mm = mask->toSuperlayer(now).then(m);
            std::vector<Vertex> t;
            if (mask->path()) t = trianglesOf(*mask->path());
            else if (mask->backgroundColor().alpha() > 0 || !mask->contents().isNull())
                appendRectTris(t, mask->bounds());
            if (t.empty() || mask->isHidden()) {
                drawsNothing = true;
            } else {
                const int pushed = pushClip(t, mm, lv);
                if (pushed != lv) pops.push_back({std::move(t), mm, pushed});
                lv = pushed;
            }
        }
        if (l->masksToBounds()) {
            if (clip) clip = clip->intersected(l->bounds());
            else if (!coversTarget(m, l->bounds())) clip = l->bounds();
        }
        if (clip && clip->isEmpty()) drawsNothing = true;

        if (!drawsNothing) {
            // A translucent layer that clips to its bounds and draws more than
            // one part is composited as a whole, as one picture fades.
            const bool group = opacity < 1 && l->masksToBounds() && drawnParts(l) >= 2;
            if ((l->filters().empty() && !group) || !drawOffscreen(l, m, opacity, clip, lv, group))
                drawContentsOf(l, m, opacity, clip, lv);
        }
        for (auto it = pops.rbegin(); it != pops.rend(); ++it) popClip(it->tris, it->m, it->level);
        drawState(level);
    }
};

GLRenderer::GLRenderer(TextureCaching caching) : d_(std::make_unique<Impl>()) {
    d_->ownTextures = caching == TextureCaching::own;
    if (!d_->init()) d_->quadProgram = 0;
}

GLRenderer::~GLRenderer() {
    if (QOpenGLContext::currentContext()) d_->destroy();
}

bool GLRenderer::isValid() const { return d_->quadProgram != 0; }
QString GLRenderer::errorText() const { return d_->error; }

void GLRenderer::render(Layer& root, QSize pixelSize, double scale, double now, QColor clear) {
    stats_ = {};
    if (!isValid() || pixelSize.isEmpty()) return;
    Impl& d = *d_;
    auto* f = d.f;
    d.stats = &stats_;
    d.now = now;
    d.scale = scale > 0 ? scale : 1;
    ++d.frame;
    ++d.textures->clock;
    d.root = &root;
    root.pruneAnimations(now);

    GLint fbo = 0;
    f->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    d.targets.clear();
    d.targets.push_back({GLuint(fbo), pixelSize});
    d.bindTarget(d.targets.back());

    f->glDisable(GL_DEPTH_TEST);
    f->glDisable(GL_CULL_FACE);
    f->glDisable(GL_SCISSOR_TEST);
    f->glEnable(GL_BLEND);
    f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    f->glEnable(GL_STENCIL_TEST);
    f->glStencilMask(0xFF);
    const float a = clear.alphaF();
    f->glClearColor(clear.redF() * a, clear.greenF() * a, clear.blueF() * a, a);
    f->glClearStencil(0);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    f->glUseProgram(d.quadProgram);
    f->glUniform1i(d.uTex, 0);
    f->glBindVertexArray(d.vao);
    f->glBindBuffer(GL_ARRAY_BUFFER, d.vbo);

    const QRectF view(0, 0, pixelSize.width() / d.scale, pixelSize.height() / d.scale);
    d.drawLayer(&root, boundsToNdc(view), 1.0, std::nullopt, 0);

    f->glBindVertexArray(0);
    f->glUseProgram(0);
    f->glDisable(GL_STENCIL_TEST);
    d.evictTextures();
    d.stats = nullptr;
    d.root = nullptr;
}

}  // namespace zevor::render
