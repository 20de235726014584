// Batched pieces: runs of siblings that each show one picture through their own
// transform (a warp mesh's cells, an LED wall's slices), drawn in one call.
#include "render/GLRendererImpl.h"

#include <cstring>

namespace zevor::render {

// A piece: a container that clips to its bounds, draws nothing itself and
// holds one view that shows another layer's subtree, all without masks,
// filters or a fade. What drawLayer would do with it, worked out here.
struct GLRenderer::Impl::Piece {
    // `other` must be drawn on its own and ends a run, `nothing` leaves no pixels so a run may
    // step over it, and `piece` can join a batch.
    enum Kind { other, nothing, piece } kind = other;
    Layer* view = nullptr;
    const Layer* shows = nullptr;
    Transform3D toParent;  // the view's space → the parent's
    QRectF clip;           // in the view's space
    double opacity = 0;
};

namespace {

// The homogeneous weight of a point of the z = 0 plane under `t`.
double weightAt(const Transform3D& t, double x, double y) { return x * t.m14 + y * t.m24 + t.m44; }

// True when the layer adds no pixels of its own and applies no effect to its children. The fade
// weight in `w` is required by the call but not used.
bool drawsOnlySublayers(const Layer* l, double now) {
    double w = 0;
    return !l->mask() && l->filters().empty() && l->backgroundColor().alpha() == 0 && l->contents().isNull() &&
           !l->path() && !l->fadingContents(now, &w);
}

}  // namespace

// Starts from `other` and returns it as soon as a condition for batching fails, so `r.kind`
// becomes `piece` only after the last check.
GLRenderer::Impl::Piece GLRenderer::Impl::classifyPiece(Layer* c, double parentOpacity,
                                                        const std::optional<QRectF>& parentClip) const {
    Piece r;
    if (c->isHidden()) {
        r.kind = Piece::nothing;
        return r;
    }
    if (!c->masksToBounds() || !drawsOnlySublayers(c, now) || c->sublayers().size() != 1) return r;
    Layer* v = c->sublayers().front().get();
    double w = 0;
    // An image or source would win over the layer in pictureOf, so a view holding either shows a
    // different picture from the one the run compares by.
    if (v->mask() || !v->filters().empty() || v->backgroundColor().alpha() > 0 || v->path() ||
        !v->sublayers().empty() || !v->contents().layer || !v->contents().image.isNull() || v->contents().source ||
        v->fadingContents(now, &w))
        return r;
    const Transform3D local = c->toSuperlayer(now).then(c->sublayerTransformAboutAnchor());
    const Transform3D viewLocal = v->toSuperlayer(now).then(v->sublayerTransformAboutAnchor());
    // With the view axis-aligned, the container's clip is still a rectangle in the view's space,
    // which inverseMapRect relies on.
    if (!viewLocal.isAxisAligned()) return r;
    r.opacity = parentOpacity * std::clamp(c->presentationOpacity(now), 0.0, 1.0) *
                std::clamp(v->presentationOpacity(now), 0.0, 1.0);
    if (v->isHidden() || r.opacity <= 0 || gl::collapsed(local) || gl::collapsed(viewLocal)) {
        r.kind = Piece::nothing;
        return r;
    }
    QRectF clip = c->bounds();
    if (parentClip) {
        // An axis-aligned container can have the parent's clip mapped back into its own space. A
        // rotated or perspective one passes only if all its corners already lie within that clip,
        // so that no cutting is needed.
        if (local.isAxisAligned()) {
            auto inParent = gl::inverseMapRect(local, *parentClip);
            if (!inParent) return r;
            clip = clip.intersected(*inParent);
        } else if (!gl::quadInside(local, c->bounds(), *parentClip)) {
            return r;  // needs the stencil
        }
    }
    auto inView = gl::inverseMapRect(viewLocal, clip);
    if (!inView) return r;
    r.clip = v->masksToBounds() ? inView->intersected(v->bounds()) : *inView;
    if (clip.isEmpty() || r.clip.isEmpty()) {
        r.kind = Piece::nothing;
        return r;
    }
    r.toParent = viewLocal.then(local);
    // Flat, and in front of the eye at every corner.
    const Transform3D& t = r.toParent;
    // The vertices carry only x and y, so the plane must keep z at 0. The weight is linear in x
    // and y, so positive corners mean it is positive over the whole rectangle; the negated test
    // also turns away NaN.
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
size_t GLRenderer::Impl::drawPieceRun(const std::vector<Layer*>& kids, size_t first, const Transform3D& m,
                                      double opacity, const std::optional<QRectF>& clip, int level) {
    const Piece head = classifyPiece(kids[first], opacity, clip);
    if (head.kind != Piece::piece) return 0;
    // Opacities are compared exactly because one uniform serves the whole draw.
    auto joins = [&](const Piece& p) {
        return p.kind == Piece::piece && p.shows == head.shows && p.opacity == head.opacity;
    };
    // Looks ahead for a second joining piece before any snapshot or GL work. With a piece, a
    // hidden layer and a matching piece, `next` stops at the third; if another kind comes first,
    // the result is 0 and nothing has been touched.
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
    // Set after pictureOf, since drawing a snapshot there may leave another stencil state.
    drawState(level);
    std::vector<PieceVertex>& v = batchScratch;
    v.clear();
    size_t end = first;
    for (; end < kids.size(); ++end) {
        const Piece p = end == first ? head : classifyPiece(kids[end], opacity, clip);
        if (p.kind == Piece::nothing) continue;
        if (!joins(p)) break;
        // Without a texture the piece still counts as taken, so `end` moves on and the run is not
        // drawn a second way.
        if (!pic.texture) continue;
        auto place = placeContents(p.view->bounds(), pic.pixelSize, p.view->contentsGravity(),
                                   p.view->contentsRect(), p.view->contentsScale());
        if (!place) continue;
        QRectF rect = place->rect, unit = place->unitRect;
        const QRectF in = rect.intersected(p.clip);
        if (in.isEmpty() || rect.isEmpty()) continue;
        const double sx = unit.width() / rect.width(), sy = unit.height() / rect.height();
        // Cuts the texture part in proportion to the rectangle: 0 to 100 showing 0 to 1, clipped
        // to 25 to 75, gives a start of 0.25 and a width of 0.5.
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
            // The position is divided here, so the texture coordinates are scaled by q as well: at
            // weight 2, q is 0.5 and u = 1 is stored as 0.5, which divided by q gives 1 again.
            const double q = 1 / weightAt(m4, x, y);
            v.push_back({float((x * m4.m11 + y * m4.m21 + m4.m41) * q), float((x * m4.m12 + y * m4.m22 + m4.m42) * q),
                         float(us[k[0]] * q), float(ts[k[1]] * q), 0.0f, float(q)});
        }
    }
    if (v.empty()) return end - first;

    // The frame stamp keeps evictTextures from deleting a batch still in use.
    PieceBatch& b = batches[kids[first]];
    b.frame = frame;
    if (!b.vao) {
        f->glGenVertexArrays(1, &b.vao);
        f->glGenBuffers(1, &b.vbo);
        f->glBindVertexArray(b.vao);
        f->glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        f->glEnableVertexAttribArray(0);
        f->glEnableVertexAttribArray(1);
        // The vertex array records the buffer bound at this moment, so `b.vbo` has to be bound
        // first. Attribute 1 takes uq, vq, zero and q, starting after the two position floats.
        f->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(PieceVertex), nullptr);
        f->glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(PieceVertex),
                                 reinterpret_cast<void*>(2 * sizeof(float)));
    } else {
        f->glBindVertexArray(b.vao);
        f->glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
    }
    // The size is compared first so that memcmp never reads past the stored vertices. `m` is not
    // part of them, so a change in it alone costs a uniform and no upload.
    if (b.vertices.size() != v.size() ||
        std::memcmp(b.vertices.data(), v.data(), v.size() * sizeof(PieceVertex)) != 0) {
        f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(PieceVertex)), v.data(), GL_STATIC_DRAW);
        b.vertices.assign(v.begin(), v.end());
        ++stats->batchUploads;
    }
    float mat[16];
    gl::toGL(m, mat);
    f->glUniformMatrix4fv(uMatrix, 1, GL_FALSE, mat);
    f->glActiveTexture(GL_TEXTURE0);
    f->glBindTexture(GL_TEXTURE_2D, pic.texture);
    f->glUniform1i(uMode, pic.straightAlpha ? 1 : 0);
    f->glUniform1f(uOpacity, float(head.opacity));
    f->glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
    ++stats->drawCalls;
    stats->batchedPieces += int(v.size() / 6);
    // Binds the renderer's shared pair again, so a later buffer write cannot land in `b.vbo` and
    // leave it different from `b.vertices`.
    f->glBindVertexArray(vao);
    f->glBindBuffer(GL_ARRAY_BUFFER, vbo);
    // Counts the layers passed over too: piece, hidden, piece, hidden, other returns 4 for two
    // pieces drawn.
    return end - first;
}

}  // namespace zevor::render
