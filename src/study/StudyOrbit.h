#pragma once
// The room's camera: moves asked for by the window (animated over 0.5 s on
// the media clock, then the orbit turns around what the view looks at) and
// the user's own orbit, pan and dolly. Main thread only.

#include "model/ProjectionStudy.h"
#include "model/ScreenLayout.h"
#include "render/SceneNode.h"
#include "study/StudyRequests.h"

#include <QPointF>
#include <QSize>

#include <optional>

namespace zevor {
class MediaClock;
}

namespace zevor::study {

class StudyOrbit {
public:
    static constexpr double kMoveSeconds = 0.5;
    static constexpr double kMaxPitch = 89;  // degrees
    static constexpr double kMinDistance = 0.3;
    static constexpr double kMaxDistance = 2000;

    explicit StudyOrbit(const MediaClock& clock);

    // The camera now (part of the way while a move runs).
    render::SceneCamera camera() const;
    bool animating() const;
    // Where the orbit turns around (the looked-at point once a move ended).
    QVector3D target() const;

    // Moves for a request that differs from the last one applied; true when
    // the camera moves. A projector the study does not hold moves nothing,
    // and the request still counts as applied.
    bool apply(const CameraRequest& request, const ProjectionStudy& study, const ScreenLayout& layout);
    const std::optional<CameraRequest>& lastRequest() const { return last_; }
    // An animated move to `to`.
    void moveTo(const render::SceneCamera& to);
    // At once, without a move (the first picture, tests).
    void jumpTo(const render::SceneCamera& to);

    // Gestures, in pixels of a view of `viewport` (a move running ends first).
    void orbit(QPointF delta);
    void pan(QPointF delta, QSize viewport);
    // Wheel steps (120ths of a notch / 120): positive comes closer.
    void dolly(double steps);

private:
    void settle();
    void setFrom(const render::SceneCamera& c);
    render::SceneCamera fromOrbit() const;

    const MediaClock& clock_;
    std::optional<CameraRequest> last_;
    // The orbit: around `target_`, `distance_` away, yaw about y from +z,
    // pitch above the horizon (degrees).
    QVector3D target_;
    double yaw_ = 0;
    double pitch_ = 0;
    double distance_ = 10;
    double fov_ = 50;
    struct Move {
        render::SceneCamera from;
        render::SceneCamera to;
        double start = 0;
    };
    std::optional<Move> move_;
};

}  // namespace zevor::study
