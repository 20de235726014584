#include "scan/views/ScanSceneNodes.h"

#include "scan/SceneSync.h"

namespace zevor::scan {

QMatrix4x4 toMatrix(const devicelink::Matrix4& m) {
    // QMatrix4x4 takes rows; the packet holds columns.
    QMatrix4x4 q;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) q(r, c) = m[size_t(c * 4 + r)];
    return q;
}

std::vector<render::MeshNode> pieceNodes(const devicelink::ScanMeshPacket& packet) {
    using render::MeshGeometry;
    using render::MeshMaterial;
    const auto normals = SceneSync::normals(packet.vertices, packet.indices);
    std::vector<QVector3D> positions(packet.vertices.size()), vertexNormals(packet.vertices.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        const auto& v = packet.vertices[i];
        positions[i] = QVector3D(v[0], v[1], v[2]);
        vertexNormals[i] = QVector3D(normals[i][0], normals[i][1], normals[i][2]);
    }
    // The wire: each triangle's three edges; triangles with an index out of range are left out
    // of both, as the surface leaves them out.
    const size_t whole = packet.indices.size() / 3 * 3;
    std::vector<uint32_t> edges;
    edges.reserve(whole * 2);
    const uint32_t count = uint32_t(positions.size());
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t a = packet.indices[i], b = packet.indices[i + 1], c = packet.indices[i + 2];
        if (a >= count || b >= count || c >= count) continue;
        edges.insert(edges.end(), {a, b, b, c, c, a});
    }
    const QMatrix4x4 m = toMatrix(packet.transform);
    render::MeshNode surface;
    surface.geometry = MeshGeometry::make(MeshGeometry::Primitive::triangles, positions, vertexNormals, packet.indices);
    surface.transform = m;
    surface.material.shading = MeshMaterial::Shading::lit;
    surface.material.color = sceneLook::surface;
    render::MeshNode wire;
    wire.geometry = MeshGeometry::make(MeshGeometry::Primitive::lines, positions, {}, edges);
    wire.transform = m;
    wire.material.color = sceneLook::wire;
    wire.material.alpha = sceneLook::wireAlpha;
    wire.material.depthWrite = false;
    wire.material.order = 1;
    return {std::move(surface), std::move(wire)};
}

std::vector<render::MeshNode> deviceNodes(const devicelink::Matrix4& pose) {
    using render::MeshGeometry;
    // The pyramid in the tablet's own coordinates, made once.
    static const std::vector<QVector3D> p = {{0, 0, 0},
                                             {-0.25f, -0.18f, -0.35f},
                                             {0.25f, -0.18f, -0.35f},
                                             {0.25f, 0.18f, -0.35f},
                                             {-0.25f, 0.18f, -0.35f}};
    static const auto edgesGeometry =
        MeshGeometry::make(MeshGeometry::Primitive::lines, p, {}, {0, 1, 0, 2, 0, 3, 0, 4, 1, 2, 2, 3, 3, 4, 4, 1});
    static const auto faceGeometry = MeshGeometry::make(MeshGeometry::Primitive::triangles, p, {}, {1, 2, 3, 1, 3, 4});
    const QMatrix4x4 m = toMatrix(pose);
    render::MeshNode edges;
    edges.geometry = edgesGeometry;
    edges.transform = m;
    edges.material.color = sceneLook::green;
    edges.material.depthTest = false;
    edges.material.order = 10;
    render::MeshNode face = edges;
    face.geometry = faceGeometry;
    face.material.alpha = 0.45;
    return {std::move(edges), std::move(face)};
}

std::vector<render::MeshNode> axesNodes() {
    using render::MeshGeometry;
    static const std::vector<render::MeshNode> axes = [] {
        std::vector<render::MeshNode> list;
        const std::pair<QVector3D, QColor> ends[3] = {
            {{0.3f, 0, 0}, sceneLook::red}, {{0, 0.3f, 0}, sceneLook::green}, {{0, 0, 0.3f}, sceneLook::blue}};
        for (const auto& [end, color] : ends) {
            render::MeshNode n;
            n.geometry = MeshGeometry::make(MeshGeometry::Primitive::lines, {QVector3D(0, 0, 0), end}, {}, {0, 1});
            n.material.color = color;
            list.push_back(std::move(n));
        }
        return list;
    }();
    return axes;
}

void putNodes(render::MeshScene& scene, const QString& prefix, const std::vector<render::MeshNode>& nodes) {
    for (size_t i = 0; i < nodes.size(); ++i) scene.set(prefix + QLatin1Char('/') + QString::number(i), nodes[i]);
}

render::SceneLights sceneLights() {
    render::SceneLights l;
    // Ambient 350 and directional 900 of a scene whose full light is about 1250.
    l.ambient = 0.28;
    l.directional = 0.72;
    // A light turned by Euler angles (-0.9, 0.6, 0) shines along its -Z.
    QMatrix4x4 r;
    r.rotate(0.6f * 180 / 3.14159265f, 0, 1, 0);
    r.rotate(-0.9f * 180 / 3.14159265f, 1, 0, 0);
    l.direction = r.map(QVector3D(0, 0, -1));
    l.background = sceneLook::background;
    return l;
}

}  // namespace zevor::scan
