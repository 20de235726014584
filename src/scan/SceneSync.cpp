/*
 * Compares the store's pieces with the nodes already built, and computes the camera position that
 * shows them all. Call sync before afterSync, which needs the node map that sync fills. The box,
 * framing and normal calculations are static and keep no state.
 */
#include "scan/SceneSync.h"

#include "scan/ModelImporter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor::scan {

void SceneBox::add(const Vec3& p) {
    // The first point replaces both corners; otherwise the placeholder values of an empty box
    // would count as part of the scene.
    if (empty()) {
        min = max = p;
        return;
    }
    for (int i = 0; i < 3; ++i) {
        min[i] = std::min(min[i], p[i]);
        max[i] = std::max(max[i], p[i]);
    }
}

SceneSync::Changes SceneSync::sync(const std::map<QUuid, ScanMesh>& meshes, int revision) {
    Changes changes;
    // The pieces are not looked at while the number is equal, so it must change with every change
    // to them. It starts at -1, which lets revision 0 through.
    if (revision == lastRevision_) return changes;
    lastRevision_ = revision;
    for (auto it = nodes_.begin(); it != nodes_.end();) {
        if (!meshes.count(it->first)) {
            changes.removed.push_back(it->first);
            it = nodes_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [id, mesh] : meshes) {
        auto found = nodes_.find(id);
        if (found != nodes_.end() && found->second == mesh.revision) continue;
        // A changed piece appears in both lists, so removals must be carried out before builds or
        // the new node would be dropped.
        if (found != nodes_.end()) changes.removed.push_back(id);
        nodes_[id] = mesh.revision;
        changes.built.push_back(id);
        ++built_;
    }
    // Once emptied, the scene frames itself again when pieces next arrive.
    if (meshes.empty()) framedOnce_ = false;
    return changes;
}

std::optional<SceneFraming> SceneSync::afterSync(const std::map<QUuid, ScanMesh>& meshes, int frameToken) {
    bool wanted = false;
    if (frameToken != frameToken_) {
        // The token is used up even if there are no nodes to frame yet.
        frameToken_ = frameToken;
        wanted = true;
    } else if (!framedOnce_ && !meshes.empty()) {
        wanted = true;
    }
    if (!wanted || nodes_.empty()) return std::nullopt;
    auto f = framing(bounds(meshes));
    // Pieces without vertices give an empty box; the flag then stays false and the next call tries
    // again.
    if (f) framedOnce_ = true;
    return f;
}

SceneBox SceneSync::bounds(const std::map<QUuid, ScanMesh>& meshes) {
    SceneBox box;
    for (const auto& [id, mesh] : meshes) {
        if (!mesh.packet) continue;
        for (const auto& v : mesh.packet->vertices) box.add(ModelImporter::apply(mesh.packet->transform, v));
    }
    return box;
}

std::optional<SceneFraming> SceneSync::framing(const SceneBox& box) {
    if (box.empty()) return std::nullopt;
    SceneFraming f;
    double diagonal = 0;
    for (int i = 0; i < 3; ++i) {
        f.centre[i] = (box.min[i] + box.max[i]) / 2;
        const double d = box.max[i] - box.min[i];
        diagonal += d * d;
    }
    const double radius = std::sqrt(diagonal) / 2;
    // For a box of 6 by 2 by 3 the diagonal is 7 and the radius 3.5; divided by tan(27.5°) and
    // widened by a tenth, the distance is about 7.4. The floor of 0.5 keeps the camera off a tiny
    // model.
    f.distance = std::max(0.5, radius) / std::tan(kFieldOfView / 2 * std::numbers::pi / 180) * 1.1;
    const double dir[3] = {0.6, 0.55, 1.0};
    const double len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int i = 0; i < 3; ++i) f.eye[i] = float(f.centre[i] + dir[i] / len * f.distance);
    return f;
}

std::vector<Vec3> SceneSync::normals(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    std::vector<Vec3> n(vertices.size(), Vec3{0, 0, 0});
    const size_t whole = indices.size() / 3 * 3;
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
        if (ia >= vertices.size() || ib >= vertices.size() || ic >= vertices.size()) continue;
        const Vec3 &a = vertices[ia], &b = vertices[ib], &c = vertices[ic];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const Vec3 cr{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // The cross product is left unnormalised: its length is twice the triangle's area, which
        // gives larger faces more weight.
        for (uint32_t k : {ia, ib, ic})
            for (int j = 0; j < 3; ++j) n[k][j] += cr[j];
    }
    for (auto& v : n) {
        const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
        if (len > 0 && std::isfinite(len))
            v = {float(v[0] / len), float(v[1] / len), float(v[2] / len)};
        else
            v = {0, 1, 0};
    }
    return n;
}

}  // namespace zevor::scan
