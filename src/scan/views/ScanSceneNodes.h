#pragma once
// The scan's 3D scene as mesh nodes: a piece (grey lit surface, orange wire over it, both in the
// piece's own coordinates under its transform), the tablet marker and the axes. Plain functions,
// any thread.

#include "devicelink/ScanProtocol.h"
#include "render/MeshScene.h"
#include "render/SceneNode.h"

#include <QMatrix4x4>

#include <vector>

namespace zevor::scan {

namespace sceneLook {
inline const QColor background = QColor::fromRgbF(0.08f, 0.08f, 0.08f);
inline const QColor surface = QColor::fromRgbF(0.72f, 0.72f, 0.72f);
inline const QColor wire = QColor::fromRgbF(1.0f, 0.55f, 0.15f);
inline constexpr double wireAlpha = 0.35;
inline const QColor green = QColor::fromRgbF(0.2f, 0.78f, 0.35f);
inline const QColor red = QColor::fromRgbF(1.0f, 0.23f, 0.19f);
inline const QColor blue = QColor::fromRgbF(0.0f, 0.48f, 1.0f);
}  // namespace sceneLook

QMatrix4x4 toMatrix(const devicelink::Matrix4& m);
// The surface (area-weighted normals, lit on both sides) and its wire (unlit, alpha 0.35, drawn
// after it with depth test, writing no depth).
std::vector<render::MeshNode> pieceNodes(const devicelink::ScanMeshPacket& packet);
// The tablet's pyramid (edges and far face) placed by its pose, drawn last without depth test.
std::vector<render::MeshNode> deviceNodes(const devicelink::Matrix4& pose);
std::vector<render::MeshNode> axesNodes();
// Puts `nodes` into `scene` as "PREFIX/0", "PREFIX/1", …
void putNodes(render::MeshScene& scene, const QString& prefix, const std::vector<render::MeshNode>& nodes);
render::SceneLights sceneLights();

}  // namespace zevor::scan
