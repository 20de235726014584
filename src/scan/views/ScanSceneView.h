#pragma once
// The scan's 3D view: the server's pieces (one node pair per piece, rebuilt only when that
// piece's revision moves, each with buffers of its own), the tablet marker at its pose and the axes. Turntable control: drag
// to orbit with the horizon level, wheel to zoom, Shift+drag or the middle button to pan. The
// framing move runs 0.4 s on the media clock.

#include "render/MeshSceneWidget.h"
#include "scan/SceneSync.h"

#include <QPoint>

#include <map>
#include <memory>
#include <optional>

namespace zevor {
class MediaClock;
class WorkRunner;
}

namespace zevor::scan {

class ScanSceneView : public render::MeshSceneWidget {
    Q_OBJECT
public:
    // Piece nodes are built on `builder` (none: at once, on the calling thread).
    explicit ScanSceneView(MediaClock& clock, WorkRunner* builder = nullptr, QWidget* parent = nullptr);

    // What the window observes of the server, and its frame token.
    void apply(const std::map<QUuid, ScanMesh>& meshes, int revision,
                const std::optional<devicelink::Matrix4>& pose, int frameToken);

    const SceneSync& sync() const { return sync_; }
    // The camera the move ends at (the current one when none runs).
    render::SceneCamera restingCamera() const;
    bool markerShown() const { return pose_.has_value(); }
    // Pieces whose nodes are still being built.
    size_t building() const { return pending_.size(); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void compose();
    void setOrbit(const QVector3D& target, const QVector3D& eye);
    render::SceneCamera orbitCamera() const;
    void startMove(const SceneFraming& f);

    MediaClock& clock_;
    WorkRunner* builder_;
    std::map<QUuid, uint64_t> pending_;  // the newest build asked for each piece
    uint64_t builds_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SceneSync sync_;
    std::map<QUuid, std::vector<render::MeshNode>> pieces_;
    std::optional<devicelink::Matrix4> pose_;
    // Orbit about `target_`: yaw around +Y, pitch above the horizon, distance.
    QVector3D target_{0, 0.8f, 0};
    double yaw_ = 0, pitch_ = 0, distance_ = 1;
    struct Move {
        double start = 0;
        render::SceneCamera from, to;
    };
    std::optional<Move> move_;
    QPoint last_;
};

}  // namespace zevor::scan
