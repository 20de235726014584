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

void GLRenderer::Impl::countShown(const Layer* l) {
    if (l->isHidden()) return;
    if (const LayerPtr& c = l->contents().layer)
        if (const LayerPtr& shown = shownLayer(c))
            if (++shownUses[shown.get()] == 1) countShown(shown.get());
    for (const auto& k : l->sublayers()) countShown(k.get());
}

bool GLRenderer::Impl::backgroundFillsTarget(Layer* l, const Transform3D& parentToNdc) const {
    if (l->isHidden() || l->backgroundColor().alpha() < 255 || l->presentationOpacity(now) < 1 || l->mask() ||
        !l->filters().empty())
        return false;
    const Transform3D m = l->toSuperlayer(now).then(l->sublayerTransformAboutAnchor()).then(parentToNdc);
    return coversTarget(m, l->bounds());
}

bool GLRenderer::Impl::drawShownInPlace(Layer* view, const Contents& c, const Transform3D& m, double opacity,
                                        const std::optional<QRectF>& clip, int level) {
    // At full opacity alone: a translucent snapshot fades as one picture,
    // its parts drawn one by one would show through each other.
    if (!c.layer || !c.image.isNull() || c.source || opacity < 1 || !m.isAxisAligned()) return false;
    const LayerPtr& shown = shownLayer(c.layer);
    if (!shown || snapshotting.count(c.layer.get())) return false;
    const auto uses = shownUses.find(shown.get());
    if (uses == shownUses.end() || uses->second != 1) return false;
    const QRectF b = shown->bounds();
    if (pixelSizeFor(b).isEmpty()) return false;
    auto place = placeContents(view->bounds(), b.size() * scale, view->contentsGravity(), view->contentsRect(),
                               view->contentsScale());
    if (!place) return true;
    const QRectF& r = place->rect;
    const QRectF& u = place->unitRect;
    // A part beyond the picture's edge would repeat its edge pixels.
    constexpr double e = 1e-9;
    if (u.width() <= 0 || u.height() <= 0 || u.left() < -e || u.top() < -e || u.right() > 1 + e ||
        u.bottom() > 1 + e)
        return false;
    // The shown layer's space → the view's: its bounds land where the picture's part `u` lands.
    const double sx = r.width() / (u.width() * b.width()), sy = r.height() / (u.height() * b.height());
    const Transform3D toView = Transform3D::scale(sx, sy).then(Transform3D::translation(
        r.x() - (b.x() / b.width() + u.x()) * r.width() / u.width(),
        r.y() - (b.y() / b.height() + u.y()) * r.height() / u.height()));
    const auto inShown = gl::inverseMapRect(toView, clip ? r.intersected(*clip) : r);
    if (!inShown) return false;
    const QRectF shownClip = inShown->intersected(b);
    if (!shownClip.isEmpty()) {
        snapshotting.insert(c.layer.get());
        drawContentsOf(shown.get(), toView.then(m), 1.0, shownClip, level);
        snapshotting.erase(c.layer.get());
    }
    drawState(level);
    ++stats->drawnInPlace;
    return true;
}

// Background, contents, path, then sublayers: everything of `l` in its own space.
void GLRenderer::Impl::drawContentsOf(Layer* l, const Transform3D& m, double opacity, const std::optional<QRectF>& clip,
                                      int level) {
    drawState(level);
    const QRectF b = l->bounds();
    // The frame's clear painted the root's background: in the frame's own
    // target, not where the root is shown again (a snapshot or in place).
    const bool cleared = l == clearedBackground && targets.size() == 1 && snapshotting.empty();
    if (l->backgroundColor().alpha() > 0 && !cleared) {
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
        if (drawShownInPlace(l, c, m, op, clip, level)) return;
        Picture p = pictureOf(c);
        drawState(level);  // a snapshot drawn just now leaves its own state
        if (!p.texture) return;
        auto place = placeContents(b, p.pixelSize, l->contentsGravity(), l->contentsRect(), l->contentsScale());
        if (place)
            drawTexture(p.texture, p.straightAlpha, place->rect, place->unitRect, p.topDown, clip, m, op, p.opaque);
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
