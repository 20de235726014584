/*
 * Packs positions and normals into one interleaved float array and keeps a scene's nodes by key,
 * with a counter that tells when they changed. The counter moves on each set(), even with an equal
 * node, but in remove() and clear() only when something went. drawingOrder() hands out pointers
 * into the map, so they hold only while their nodes stay in it.
 */
#include "render/MeshScene.h"

#include <algorithm>

namespace zevor::render {

std::shared_ptr<const MeshGeometry> MeshGeometry::make(Primitive primitive, const std::vector<QVector3D>& positions,
                                                       const std::vector<QVector3D>& normals,
                                                       const std::vector<uint32_t>& indices) {
    auto g = std::make_shared<MeshGeometry>();
    g->primitive = primitive;
    g->vertices.resize(positions.size() * 6);
    // Any other number of normals than positions gives each vertex (0, 0, 1).
    const bool withNormals = normals.size() == positions.size();
    float* out = g->vertices.data();
    for (size_t i = 0; i < positions.size(); ++i, out += 6) {
        out[0] = positions[i].x();
        out[1] = positions[i].y();
        out[2] = positions[i].z();
        const QVector3D n = withNormals ? normals[i] : QVector3D(0, 0, 1);
        out[3] = n.x();
        out[4] = n.y();
        out[5] = n.z();
    }
    const size_t per = primitive == Primitive::triangles ? 3 : 2;
    // Integer division cuts a trailing partial one: 8 triangle indices give 8 / 3 * 3 = 6.
    const size_t whole = indices.size() / per * per;
    g->indices.reserve(whole);
    const uint32_t count = uint32_t(positions.size());
    for (size_t i = 0; i < whole; i += per) {
        bool inside = true;
        // With 4 positions, the triangle 0, 1, 4 is dropped whole, since 4 < 4 fails.
        for (size_t k = 0; k < per; ++k) inside = inside && indices[i + k] < count;
        if (inside) g->indices.insert(g->indices.end(), indices.begin() + qsizetype(i), indices.begin() + qsizetype(i + per));
    }
    return g;
}

void MeshScene::set(const QString& key, MeshNode node) {
    nodes_[key] = std::move(node);
    ++revision_;
}

void MeshScene::remove(const QString& key) {
    if (nodes_.erase(key)) ++revision_;
}

void MeshScene::clear() {
    if (nodes_.empty()) return;
    nodes_.clear();
    ++revision_;
}

std::vector<const MeshNode*> MeshScene::drawingOrder() const {
    std::vector<const MeshNode*> out;
    out.reserve(nodes_.size());
    for (const auto& [key, node] : nodes_)
        if (node.geometry && !node.geometry->indices.empty()) out.push_back(&node);
    // Stable: the keys' order stays within equal ranks.
    std::stable_sort(out.begin(), out.end(), [](const MeshNode* a, const MeshNode* b) {
        if (a->material.order != b->material.order) return a->material.order < b->material.order;
        // false sorts before true, so within one order alpha 1 precedes alpha 0.5 and translucent
        // meshes blend over the opaque ones.
        return (a->material.alpha < 1) < (b->material.alpha < 1);
    });
    return out;
}

}  // namespace zevor::render
