/*
 * Keeps pieces by id with running totals of triangles and vertices, so the caps are checked
 * without walking the map. Whatever adds, replaces or drops a piece corrects the totals in the
 * same call; totals that drifted would make the caps refuse too early or too late. Packets must
 * not be null, as they are dereferenced unchecked.
 */
#include "scan/ScanStore.h"

namespace zevor::scan {

bool ScanStore::putFromTablet(PacketRef packet) {
    auto it = meshes_.find(packet->id);
    const bool known = it != meshes_.end();
    const int64_t oldTriangles = known ? trianglesOf(*it->second.packet) : 0;
    const int64_t oldVertices = known ? int64_t(it->second.packet->vertices.size()) : 0;
    // A known id is charged only the difference: at 11,999,000 triangles, swapping a piece of
    // 5,000 for one of 6,000 gives exactly 12,000,000 and passes.
    if (triangles_ - oldTriangles + trianglesOf(*packet) > kMaxTriangles) return false;
    if (vertices_ - oldVertices + int64_t(packet->vertices.size()) > kMaxVertices) return false;
    if (!known && meshes_.size() >= kMaxPieces) return false;
    triangles_ += trianglesOf(*packet) - oldTriangles;
    vertices_ += int64_t(packet->vertices.size()) - oldVertices;
    if (known) {
        it->second.packet = std::move(packet);
        ++it->second.revision;
    } else {
        const QUuid id = packet->id;
        meshes_.emplace(id, ScanMesh{std::move(packet), 1});
    }
    return true;
}

void ScanStore::putLoaded(PacketRef packet) {
    // emplace would leave an existing entry untouched, so a duplicate id is erased first, totals
    // included.
    if (auto it = meshes_.find(packet->id); it != meshes_.end()) erase(it);
    triangles_ += trianglesOf(*packet);
    vertices_ += int64_t(packet->vertices.size());
    const QUuid id = packet->id;
    meshes_.emplace(id, ScanMesh{std::move(packet), 1});
}

void ScanStore::erase(std::map<QUuid, ScanMesh>::iterator it) {
    triangles_ -= trianglesOf(*it->second.packet);
    vertices_ -= int64_t(it->second.packet->vertices.size());
    meshes_.erase(it);
}

bool ScanStore::remove(const QUuid& id) {
    auto it = meshes_.find(id);
    if (it == meshes_.end()) return false;
    erase(it);
    return true;
}

void ScanStore::clear() {
    meshes_.clear();
    triangles_ = 0;
    vertices_ = 0;
}

std::vector<PacketRef> ScanStore::snapshot() const {
    std::vector<PacketRef> out;
    out.reserve(meshes_.size());
    for (const auto& [id, mesh] : meshes_) out.push_back(mesh.packet);
    return out;
}

}  // namespace zevor::scan
