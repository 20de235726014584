#pragma once
// What the scan's 3D view keeps in step with the server, without any drawing: which piece nodes
// are built from which piece revision, when the camera frames everything, and where it goes then.
// The view turns the ids it is told to build into its own nodes. Main thread.

#include "scan/ScanStore.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace zevor::scan {

using Vec3 = std::array<float, 3>;

struct SceneBox {
    Vec3 min{1, 1, 1};
    Vec3 max{-1, -1, -1};  // max x below min x: empty
    bool empty() const { return max[0] < min[0]; }
    void add(const Vec3& p);
};

struct SceneFraming {
    Vec3 centre{};
    Vec3 eye{};
    double distance = 0;
};

class SceneSync {
public:
    static constexpr double kFieldOfView = 55;
    static constexpr double kFrameSeconds = 0.4;

    struct Changes {
        std::vector<QUuid> removed;  // nodes to drop (also those rebuilt)
        std::vector<QUuid> built;    // nodes to build from the piece's packet now
    };

    // Brings the nodes in line with the pieces; nothing at all while `revision` stays the same.
    Changes sync(const std::map<QUuid, ScanMesh>& meshes, int revision);
    // After sync: the framing asked by a new token, or the one-time framing of the first pieces.
    std::optional<SceneFraming> afterSync(const std::map<QUuid, ScanMesh>& meshes, int frameToken);

    bool framedOnce() const { return framedOnce_; }
    int lastRevision() const { return lastRevision_; }
    size_t nodeCount() const { return nodes_.size(); }
    uint64_t nodesBuilt() const { return built_; }

    // The box of every piece's vertices through its transform.
    static SceneBox bounds(const std::map<QUuid, ScanMesh>& meshes);
    // Where the camera goes to see the whole box; none for an empty box.
    static std::optional<SceneFraming> framing(const SceneBox& box);
    // Area-weighted vertex normals; (0, 1, 0) where a vertex has none. A trailing one or two
    // indices are ignored; indices are below the vertex count (checked, skipped otherwise).
    static std::vector<Vec3> normals(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices);

private:
    std::map<QUuid, int> nodes_;
    int lastRevision_ = -1;
    int frameToken_ = 0;
    bool framedOnce_ = false;
    uint64_t built_ = 0;
};

}  // namespace zevor::scan
