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

std::vector<render::SceneNode> pieceNodes(const devicelink::ScanMeshPacket& packet) {
    const QMatrix4x4 m = toMatrix(packet.transform);
    const QMatrix3x3 nm = m.normalMatrix();
    const auto normals = SceneSync::normals(packet.vertices, packet.indices);
    std::vector<QVector3D> world(packet.vertices.size());
    std::vector<QVector3D> worldNormals(packet.vertices.size());
    for (size_t i = 0; i < world.size(); ++i) {
        const auto& v = packet.vertices[i];
        world[i] = m.map(QVector3D(v[0], v[1], v[2]));
        const auto& n = normals[i];
        QVector3D wn(nm(0, 0) * n[0] + nm(0, 1) * n[1] + nm(0, 2) * n[2],
                     nm(1, 0) * n[0] + nm(1, 1) * n[1] + nm(1, 2) * n[2],
                     nm(2, 0) * n[0] + nm(2, 1) * n[1] + nm(2, 2) * n[2]);
        worldNormals[i] = wn.normalized();
    }
    render::SceneNode surface;
    surface.name = packet.id.toString(QUuid::WithoutBraces);
    surface.lighting = render::SceneNode::Lighting::lambert;
    surface.doubleSided = true;
    surface.color = sceneLook::surface;
    render::SceneNode wire;
    wire.name = surface.name + QStringLiteral("-filo");
    wire.kind = render::SceneNode::Kind::lines;
    wire.color = sceneLook::wire;
    wire.alpha = sceneLook::wireAlpha;
    wire.depthWrite = false;
    wire.order = 1;
    const size_t whole = packet.indices.size() / 3 * 3;
    surface.vertices.reserve(whole);
    surface.normals.reserve(whole);
    wire.vertices.reserve(whole * 2);
    for (size_t i = 0; i < whole; i += 3) {
        const uint32_t t[3] = {packet.indices[i], packet.indices[i + 1], packet.indices[i + 2]};
        if (t[0] >= world.size() || t[1] >= world.size() || t[2] >= world.size()) continue;
        for (uint32_t k : t) {
            surface.vertices.push_back(world[k]);
            surface.normals.push_back(worldNormals[k]);
        }
        for (int e = 0; e < 3; ++e) {
            wire.vertices.push_back(world[t[e]]);
            wire.vertices.push_back(world[t[(e + 1) % 3]]);
        }
    }
    SceneBox box;
    for (const auto& v : surface.vertices) box.add({v.x(), v.y(), v.z()});
    if (!box.empty()) {
        surface.position = QVector3D((box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2,
                                     (box.min[2] + box.max[2]) / 2);
        surface.size = QVector3D(box.max[0] - box.min[0], box.max[1] - box.min[1], box.max[2] - box.min[2]);
    }
    wire.position = surface.position;
    wire.size = surface.size;
    return {std::move(surface), std::move(wire)};
}

std::vector<render::SceneNode> deviceNodes(const devicelink::Matrix4& pose) {
    const QMatrix4x4 m = toMatrix(pose);
    const QVector3D p[5] = {m.map(QVector3D(0, 0, 0)), m.map(QVector3D(-0.25f, -0.18f, -0.35f)),
                            m.map(QVector3D(0.25f, -0.18f, -0.35f)), m.map(QVector3D(0.25f, 0.18f, -0.35f)),
                            m.map(QVector3D(-0.25f, 0.18f, -0.35f))};
    render::SceneNode edges;
    edges.name = QStringLiteral("iPad");
    edges.kind = render::SceneNode::Kind::lines;
    edges.color = sceneLook::green;
    edges.depthTest = false;
    edges.order = 10;
    for (auto [a, b] : {std::pair{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {2, 3}, {3, 4}, {4, 1}}) {
        edges.vertices.push_back(p[a]);
        edges.vertices.push_back(p[b]);
    }
    edges.position = p[0];
    render::SceneNode face;
    face.name = QStringLiteral("iPad-faccia");
    face.color = sceneLook::green;
    face.alpha = 0.45;
    face.doubleSided = true;
    face.depthTest = false;
    face.order = 10;
    face.vertices = {p[1], p[2], p[3], p[1], p[3], p[4]};
    face.position = p[0];
    return {std::move(edges), std::move(face)};
}

std::vector<render::SceneNode> axesNodes() {
    std::vector<render::SceneNode> axes;
    const std::pair<QVector3D, QColor> list[3] = {
        {{0.3f, 0, 0}, sceneLook::red}, {{0, 0.3f, 0}, sceneLook::green}, {{0, 0, 0.3f}, sceneLook::blue}};
    int i = 0;
    for (const auto& [end, color] : list) {
        render::SceneNode n;
        n.name = QStringLiteral("asse-%1").arg(QChar(u"xyz"[i++]));
        n.kind = render::SceneNode::Kind::lines;
        n.color = color;
        n.vertices = {QVector3D(0, 0, 0), end};
        axes.push_back(std::move(n));
    }
    return axes;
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
