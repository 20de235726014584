#pragma once
// A widget-free 3D scene of indexed meshes: each node has its own geometry (positions, normals and
// 32-bit indices, packed once, on any thread), a transform and a material. Nodes are kept by key;
// a renderer keeps one set of buffers per geometry, so replacing one node's geometry uploads that
// node alone.

#include <QColor>
#include <QMatrix4x4>
#include <QString>
#include <QVector3D>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zevor::render {

struct MeshGeometry {
    enum class Primitive { triangles, lines };
    Primitive primitive = Primitive::triangles;
    // x y z nx ny nz per vertex.
    std::vector<float> vertices;
    // Three per triangle (counter-clockwise seen from the front), two per line.
    std::vector<uint32_t> indices;

    size_t vertexCount() const { return vertices.size() / 6; }
    size_t bytes() const { return vertices.size() * sizeof(float) + indices.size() * sizeof(uint32_t); }

    // Packs the geometry. `normals`: one per position, or empty (lines). Indices beyond the
    // positions drop their whole triangle or line, and a trailing partial one is dropped.
    static std::shared_ptr<const MeshGeometry> make(Primitive primitive, const std::vector<QVector3D>& positions,
                                                    const std::vector<QVector3D>& normals,
                                                    const std::vector<uint32_t>& indices);
};

struct MeshMaterial {
    enum class Shading {
        lit,    // ambient plus one directional light (Lambert), on both sides
        unlit,  // the colour as it is
    };
    Shading shading = Shading::unlit;
    QColor color = Qt::white;  // red, green, blue; the alpha is `alpha`
    double alpha = 1;
    bool depthTest = true;   // false: drawn over whatever is nearer
    bool depthWrite = true;  // ignored without depth test
    int order = 0;           // higher is drawn later

    bool operator==(const MeshMaterial&) const = default;
};

struct MeshNode {
    std::shared_ptr<const MeshGeometry> geometry;
    QMatrix4x4 transform;  // model to world
    MeshMaterial material;
};

class MeshScene {
public:
    // Adds or replaces the node under `key`.
    void set(const QString& key, MeshNode node);
    void remove(const QString& key);
    void clear();
    const std::map<QString, MeshNode>& nodes() const { return nodes_; }
    // Moves with every change.
    uint64_t revision() const { return revision_; }
    // The nodes in drawing order: by `order`, opaque before translucent within one, then by key.
    std::vector<const MeshNode*> drawingOrder() const;

private:
    std::map<QString, MeshNode> nodes_;
    uint64_t revision_ = 0;
};

}  // namespace zevor::render
