// The walk through the layer tree: clips and masks, then each layer's
// background, contents, path and sublayers.
#include "render/GLRendererImpl.h"

namespace zevor::render {

namespace {

// Whether a bounds clip under `toNdc` cuts nothing the target would keep.
bool coversTarget(const Transform3D& toNdc, const QRectF& r) {
    if (!toNdc.isAxisAligned()) return false;
    auto a = toNdc.map(r.topLeft()), b = toNdc.map(r.bottomRight());
    if (!a || !b) return false;
    const QRectF n = QRectF(*a, *b).normalized();
    return n.left() <= -1 && n.top() <= -1 && n.right() >= 1 && n.bottom() >= 1;
}

void appendRectTris(std::vector<gl::Vertex>& v, const QRectF& r) {
    const float x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    v.insert(v.end(), {{x0, y0, 0, 0}, {x1, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y0, 0, 0}, {x1, y1, 0, 0}, {x0, y1, 0, 0}});
}

int drawnParts(const Layer* l) {
    int n = (l->backgroundColor().alpha() > 0) + !l->contents().isNull() + bool(l->path());
    for (const auto& c : l->sublayers()) {
        if (!c->isHidden()) ++n;
        if (n >= 2) break;
    }
    return n;
}

}  // namespace

// Background, contents, path, then sublayers: everything of `l` in its own space.
void GLRenderer::Impl::drawContentsOf(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip,
                                      int level) {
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
void GLRenderer::Impl::drawLayer(Layer* l, const Transform3D& parentToNdc, double parentOpacity,
                                 const std::optional<QRectF>& parentClip, int level) {
    if (l->isHidden()) return;
    const double opacity = parentOpacity * std::clamp(l->presentationOpacity(now), 0.0, 1.0);
    if (opacity <= 0) return;
    const Transform3D local = l->toSuperlayer(now).then(l->sublayerTransformAboutAnchor());
    if (gl::collapsed(local)) return;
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
            clip = gl::inverseMapRect(local, *parentClip);
        } else if (l->masksToBounds() && !l->mask() && l->filters().empty() &&
                   gl::quadInside(local, l->bounds(), *parentClip)) {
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

}  // namespace zevor::render
