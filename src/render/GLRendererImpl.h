#pragma once
// The inside of GLRenderer, shared by the files of its parts: set-up and the
// frame (GLRenderer.cpp), drawing primitives and stencil clips
// (GLRendererDrawing.cpp), textures and snapshots (GLRendererTextures.cpp),
// filter passes (GLRendererFilters.cpp), batched pieces (GLRendererPieces.cpp)
// and the walk through the layer tree (GLRendererTree.cpp).

#include "render/GLRenderer.h"

#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zevor::render {

namespace gl {

constexpr int kMaxTextureSide = 8192;
// Textures not drawn by any renderer of the share group for this many renders
// are released.
constexpr uint64_t kTextureMaxAge = 240;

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

// The textures of still pictures, one per picture for the whole share
// group: every renderer of the group, on whichever thread, draws the one
// upload (a still that PREVIEW uploaded is on the outputs at GO without
// another). A picture never changes once uploaded, so sharing it is safe; a
// context other than the uploader's waits for the upload's fence first.
struct PictureTextures {
    struct Entry {
        GLuint texture = 0;
        QSize size;
        uint64_t lastUsed = 0;
        // A shallow copy of the picture: once it is the last one, nothing can
        // draw that picture again and the texture goes at the next render,
        // instead of waiting for renders that may not come while all is still.
        QImage image;
        GLsync uploaded = nullptr;
    };
    std::mutex mutex;
    std::unordered_map<qint64, Entry> entries;
    uint64_t clock = 0;  // renders of the group
    // Each renderer's way of having its context flushed (GLRenderer::setFlushRequest).
    std::unordered_map<const void*, std::function<void()>> flushRequests;
};

// The current context's group's pictures (one for every renderer of the group).
std::shared_ptr<PictureTextures> picturesForCurrentGroup();

// The textures a renderer refills: its own when it draws on a thread of its
// own, else its share group's.
struct TextureCache {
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

inline void toGL(const Transform3D& t, float* out) {
    const double v[16] = {t.m11, t.m12, t.m13, t.m14, t.m21, t.m22, t.m23, t.m24,
                          t.m31, t.m32, t.m33, t.m34, t.m41, t.m42, t.m43, t.m44};
    for (int i = 0; i < 16; ++i) out[i] = float(v[i]);
}

// Bounds → normalised device coordinates of a target covering exactly them.
inline Transform3D boundsToNdc(const QRectF& b) {
    return Transform3D::translation(-b.x(), -b.y())
        .then(Transform3D::scale(2.0 / b.width(), 2.0 / b.height()))
        .then(Transform3D::translation(-1, -1));
}

inline std::optional<QRectF> inverseMapRect(const Transform3D& l, const QRectF& r) {
    if (l.m11 == 0 || l.m22 == 0) return std::nullopt;
    const double x0 = (r.left() - l.m41) / l.m11, x1 = (r.right() - l.m41) / l.m11;
    const double y0 = (r.top() - l.m42) / l.m22, y1 = (r.bottom() - l.m42) / l.m22;
    return QRectF(QPointF(std::min(x0, x1), std::min(y0, y1)), QPointF(std::max(x0, x1), std::max(y0, y1)));
}

inline bool collapsed(const Transform3D& l) {
    if (!l.isAffine()) return false;
    return std::abs(l.m11 * l.m22 - l.m12 * l.m21) < 1e-12;
}

// Whether `t` maps every corner of `r` into `clip` (in front of the eye).
inline bool quadInside(const Transform3D& t, const QRectF& r, const QRectF& clip) {
    const QRectF grown = clip.adjusted(-0.01, -0.01, 0.01, 0.01);
    for (const QPointF& c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
        auto p = t.map(c);
        if (!p || !grown.contains(*p)) return false;
    }
    return true;
}

}  // namespace gl

struct GLRenderer::Impl {
    using Vertex = gl::Vertex;
    using PieceVertex = gl::PieceVertex;
    using TextureCache = gl::TextureCache;

    QOpenGLExtraFunctions* f = nullptr;
    QString error;
    GLuint quadProgram = 0;
    GLint uMatrix = -1, uOpacity = -1, uMode = -1, uColor = -1, uTex = -1;
    GLuint plainProgram = 0;  // kPlainFragment: 0 when it could not be made
    GLint uPlainMatrix = -1;
    GLuint filterVertexShader = 0;
    GLuint vao = 0, vbo = 0;
    std::shared_ptr<TextureCache> textures;
    std::shared_ptr<gl::PictureTextures> pictures;
    bool ownTextures = false;
    bool releaseDeferred = false;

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

    // How many visible layers of this frame show each shown layer: one shown
    // only once is drawn where it lands, without a snapshot and its extra
    // full-size pass.
    std::unordered_map<const Layer*, int> shownUses;
    void countShown(const Layer* l);
    // The layer whose opaque background the frame's clear already painted.
    const Layer* clearedBackground = nullptr;

    // ---- set-up (GLRenderer.cpp) ---------------------------------------------------

    GLuint compile(GLenum type, const QByteArray& src, QString* log);
    GLuint link(GLuint vs, GLuint fs, QString* log);
    bool init();
    void destroy();

    // ---- targets (GLRenderer.cpp) --------------------------------------------------

    void bindTarget(const Target& t) {
        f->glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        f->glViewport(0, 0, t.size.width(), t.size.height());
    }
    void pushTarget(QOpenGLFramebufferObject* fbo);
    void popTarget();
    std::unique_ptr<QOpenGLFramebufferObject> acquireFbo(QSize size);
    void releaseFbo(std::unique_ptr<QOpenGLFramebufferObject> fbo);

    QSize pixelSizeFor(const QRectF& b) const {
        const int w = std::clamp(int(std::ceil(b.width() * scale - 1e-6)), 0, gl::kMaxTextureSide);
        const int h = std::clamp(int(std::ceil(b.height() * scale - 1e-6)), 0, gl::kMaxTextureSide);
        return QSize(w, h);
    }

    // ---- drawing primitives (GLRendererDrawing.cpp) ------------------------------

    // Vertices stream into one buffer that is written only where no queued
    // draw reads (unsynchronised maps at a moving offset, fresh storage when
    // full): re-specifying a buffer that queued draws still use would make a
    // software rasteriser finish the whole frame before every draw.
    static constexpr GLsizeiptr kStreamBytes = 4 << 20;
    GLsizeiptr streamOffset = kStreamBytes;

    // Copies `v` into the stream buffer; the index of its first vertex.
    GLint upload(const std::vector<Vertex>& v);
    void drawTris(const std::vector<Vertex>& v, const Transform3D& m);

    // Outside every clip the stencil holds 0 everywhere, so its test would
    // pass everywhere: it is off there, which spares a software rasteriser
    // the stencil's read for every pixel.
    void drawState(int level) {
        if (level == 0) f->glDisable(GL_STENCIL_TEST);
        else f->glEnable(GL_STENCIL_TEST);
        f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        f->glStencilMask(0x00);
        f->glStencilFunc(GL_EQUAL, level, 0x7F);
        f->glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    }

    // Marks the inside of `tris` (even-odd) in the high stencil bit, only where
    // the current clip level holds.
    void markInside(const std::vector<Vertex>& tris, const Transform3D& m, int level);
    int pushClip(const std::vector<Vertex>& tris, const Transform3D& m, int level);
    void popClip(const std::vector<Vertex>& tris, const Transform3D& m, int level);
    void setSolid(const QColor& c, double opacity);
    void fillPath(const std::vector<Vertex>& tris, const Transform3D& m, int level, const QColor& c, double opacity);
    const std::vector<Vertex>& trianglesOf(const QPainterPath& path);
    // A textured rectangle, cut to `clip`. `unit` is the part of the picture
    // (y up); `topDown` pictures keep their first row at texture t = 0.
    // `opaque`: every texel has full alpha, so at full opacity nothing shows
    // through and the draw needs no blending.
    void drawTexture(GLuint tex, bool straightAlpha, QRectF rect, QRectF unit, bool topDown,
                     const std::optional<QRectF>& clip, const Transform3D& m, double opacity, bool opaque = false);

    // ---- textures and pictures (GLRendererTextures.cpp) ----------------------------

    void fillTexture(GLuint tex, const QImage& image, QSize& storage);
    GLuint textureForSource(const std::shared_ptr<TextureSource>& source, const TextureFrame& frame);
    // The still picture's texture (GLRendererPictures.cpp).
    GLuint textureFor(const QImage& image);
    void evictPictures();
    void setFlushRequest(std::function<void()> request);
    // Once no other renderer of the group is left: the pictures' textures go.
    void releasePictures();
    void evictTextures();
    void deleteBatch(PieceBatch& b);

    struct Picture {
        GLuint texture = 0;
        QSizeF pixelSize;
        bool topDown = true;
        bool straightAlpha = false;
        bool opaque = false;
    };
    Picture pictureOf(const Contents& c);
    QOpenGLFramebufferObject* snapshot(const LayerPtr& layer, const LayerPtr& owner);

    // ---- filters (GLRendererFilters.cpp) ------------------------------------------

    const FilterProgram* filterProgram(const QString& kind);
    void setUniform(GLint loc, GLenum type, const QVariant& v);
    bool drawOffscreen(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip, int level,
                       bool group);

    // ---- batched pieces (GLRendererPieces.cpp) --------------------------------------

    struct Piece;
    Piece classifyPiece(Layer* c, double parentOpacity, const std::optional<QRectF>& parentClip) const;
    size_t drawPieceRun(const std::vector<Layer*>& kids, size_t first, const Transform3D& m, double opacity,
                        const std::optional<QRectF>& clip, int level);

    // ---- the tree (GLRendererTree.cpp) ----------------------------------------------

    void drawContentsOf(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip, int level);
    // Draws the subtree `view` shows straight into the target, where its
    // snapshot would land; false when it must go through the snapshot.
    bool drawShownInPlace(Layer* view, const Contents& c, const Transform3D& m, double opacity,
                          const std::optional<QRectF>& clip, int level);
    // Whether the layer's background, drawn under `parentToNdc`, fills the whole target opaquely.
    bool backgroundFillsTarget(Layer* l, const Transform3D& parentToNdc) const;
    void drawLayer(Layer* l, const Transform3D& parentToNdc, double parentOpacity,
                   const std::optional<QRectF>& parentClip, int level);
};

}  // namespace zevor::render
