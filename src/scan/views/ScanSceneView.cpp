#include "scan/views/ScanSceneView.h"

#include "platform/Time.h"
#include "platform/WorkRunner.h"
#include "scan/views/ScanSceneNodes.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zevor::scan {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

ScanSceneView::ScanSceneView(MediaClock& clock, WorkRunner* builder, QWidget* parent)
    : MeshSceneWidget(parent), clock_(clock), builder_(builder) {
    setLights(sceneLights());
    setOrbit(QVector3D(0, 0.8f, 0), QVector3D(0, 1.6f, 4));
    render::SceneCamera c = orbitCamera();
    setCamera(c);
    cameraMove = [this](render::SceneCamera& camera) {
        if (!move_) return false;
        const double t = std::clamp((clock_.now() - move_->start) / SceneSync::kFrameSeconds, 0.0, 1.0);
        const float s = float(t * t * (3 - 2 * t));
        camera = move_->to;
        camera.position = move_->from.position + (move_->to.position - move_->from.position) * s;
        camera.target = move_->from.target + (move_->to.target - move_->from.target) * s;
        if (t >= 1) move_.reset();
        return move_.has_value();
    };
    compose();
}

void ScanSceneView::apply(const std::map<QUuid, ScanMesh>& meshes, int revision,
                           const std::optional<devicelink::Matrix4>& pose, int frameToken) {
    const auto changes = sync_.sync(meshes, revision);
    bool changed = !changes.removed.empty() || !changes.built.empty();
    for (const auto& id : changes.removed) {
        // A piece being rebuilt keeps showing its old nodes until the new ones are in.
        if (meshes.count(id) && builder_) continue;
        pieces_.erase(id);
        pending_.erase(id);
    }
    for (const auto& id : changes.built) {
        const PacketRef packet = meshes.at(id).packet;
        if (!builder_) {
            pieces_[id] = packet ? pieceNodes(*packet) : std::vector<render::MeshNode>{};
            continue;
        }
        // Built off the main thread; a newer build or a removal of the piece meanwhile wins.
        const uint64_t build = ++builds_;
        pending_[id] = build;
        auto nodes = std::make_shared<std::vector<render::MeshNode>>();
        std::weak_ptr<bool> alive = alive_;
        builder_->run([packet, nodes] { if (packet) *nodes = pieceNodes(*packet); },
                      [this, alive, id, build, nodes] {
                          if (alive.expired()) return;
                          auto it = pending_.find(id);
                          if (it == pending_.end() || it->second != build) return;
                          pending_.erase(it);
                          pieces_[id] = std::move(*nodes);
                          compose();
                      });
    }
    if (pose != pose_) {
        pose_ = pose;
        changed = true;
    }
    if (changed) compose();
    if (auto f = sync_.afterSync(meshes, frameToken)) startMove(*f);
}

void ScanSceneView::compose() {
    // The nodes are set again; their geometries stay, so only a new piece's buffers are written.
    render::MeshScene& s = scene();
    s.clear();
    putNodes(s, QStringLiteral("assi"), axesNodes());
    for (const auto& [id, list] : pieces_) putNodes(s, id.toString(QUuid::WithoutBraces), list);
    if (pose_) putNodes(s, QStringLiteral("iPad"), deviceNodes(*pose_));
    sceneChanged();
}

void ScanSceneView::setOrbit(const QVector3D& target, const QVector3D& eye) {
    target_ = target;
    const QVector3D d = eye - target;
    distance_ = std::max(0.01, double(d.length()));
    yaw_ = std::atan2(double(d.x()), double(d.z()));
    pitch_ = std::asin(std::clamp(double(d.y()) / distance_, -1.0, 1.0));
}

render::SceneCamera ScanSceneView::orbitCamera() const {
    render::SceneCamera c;
    c.fieldOfView = SceneSync::kFieldOfView;
    c.nearPlane = 0.01;
    c.farPlane = 500;
    c.target = target_;
    c.position = target_ + QVector3D(float(std::sin(yaw_) * std::cos(pitch_)), float(std::sin(pitch_)),
                                     float(std::cos(yaw_) * std::cos(pitch_))) *
                               float(distance_);
    return c;
}

render::SceneCamera ScanSceneView::restingCamera() const { return move_ ? move_->to : camera(); }

void ScanSceneView::startMove(const SceneFraming& f) {
    const QVector3D centre(f.centre[0], f.centre[1], f.centre[2]);
    setOrbit(centre, QVector3D(f.eye[0], f.eye[1], f.eye[2]));
    move_ = Move{clock_.now(), camera(), orbitCamera()};
    // Starts the widget's frames; they go on until the move ends.
    redraw();
}

void ScanSceneView::mousePressEvent(QMouseEvent* e) {
    last_ = e->position().toPoint();
    if (move_) {
        setCamera(move_->to);
        move_.reset();
    }
}

void ScanSceneView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const QPoint d = p - last_;
    last_ = p;
    const bool pan = (e->buttons() & Qt::MiddleButton) || (e->modifiers() & Qt::ShiftModifier);
    if (pan) {
        const render::SceneCamera c = orbitCamera();
        const QVector3D forward = (c.target - c.position).normalized();
        const QVector3D right = QVector3D::crossProduct(forward, QVector3D(0, 1, 0)).normalized();
        const QVector3D up = QVector3D::crossProduct(right, forward);
        const float perPixel =
            float(2 * distance_ * std::tan(SceneSync::kFieldOfView / 2 * kPi / 180) / std::max(1, height()));
        target_ += (-right * float(d.x()) + up * float(d.y())) * perPixel;
    } else if (e->buttons() & Qt::LeftButton) {
        yaw_ -= d.x() * 0.01;
        pitch_ = std::clamp(pitch_ + d.y() * 0.01, -1.55, 1.55);
    } else {
        return;
    }
    setCamera(orbitCamera());
}

void ScanSceneView::wheelEvent(QWheelEvent* e) {
    const double steps = e->angleDelta().y() / 120.0;
    distance_ = std::clamp(distance_ * std::pow(0.9, steps), 0.02, 400.0);
    setCamera(orbitCamera());
}

}  // namespace zevor::scan
