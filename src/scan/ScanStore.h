#pragma once
// The pieces of the stage scan (or of an imported model) by id, with the caps on what a tablet may
// fill it with. Packets are immutable and shared, so a snapshot for a save copies references.

#include "devicelink/ScanProtocol.h"

#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zevor::scan {

using PacketRef = std::shared_ptr<const devicelink::ScanMeshPacket>;

struct ScanMesh {
    PacketRef packet;
    int revision = 1;
};

class ScanStore {
public:
    // What a tablet may store: pieces without indices would otherwise grow it without bound.
    static constexpr int64_t kMaxTriangles = 12000000;
    static constexpr int64_t kMaxVertices = 12000000;
    static constexpr size_t kMaxPieces = 20000;

    // A tablet's piece: stored (revision + 1 for a known id) or refused by the caps.
    bool putFromTablet(PacketRef packet);
    // A piece read from the saved file or imported: revision 1, no caps.
    void putLoaded(PacketRef packet);
    bool remove(const QUuid& id);
    void clear();

    const std::map<QUuid, ScanMesh>& meshes() const { return meshes_; }
    size_t size() const { return meshes_.size(); }
    bool empty() const { return meshes_.empty(); }
    int64_t triangleCount() const { return triangles_; }
    int64_t vertexCount() const { return vertices_; }
    std::vector<PacketRef> snapshot() const;

private:
    void erase(std::map<QUuid, ScanMesh>::iterator it);
    std::map<QUuid, ScanMesh> meshes_;
    int64_t triangles_ = 0;
    int64_t vertices_ = 0;
};

inline int64_t trianglesOf(const devicelink::ScanMeshPacket& p) { return int64_t(p.indices.size() / 3); }

}  // namespace zevor::scan
