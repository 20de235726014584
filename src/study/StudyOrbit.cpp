/*
 * Keeps the camera either as an orbit (target, distance, yaw and pitch) or as a timed move between
 * two poses, which takes precedence while it is set. The reading methods are const and work from
 * the clock, so a finished move stays stored until settle() turns it into the orbit. Gestures
 * change the orbit alone, hence each one first brings a pending move to its end pose.
 */
#include "study/StudyOrbit.h"

#include "platform/Time.h"
#include "study/StudyRoom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zevor::study {

namespace {

constexpr double kDegreesPerPixel = 0.4;
constexpr double kDollyPerStep = 0.85;

double radians(double degrees) { return degrees * std::numbers::pi / 180; }
double degrees(double radians) { return radians * 180 / std::numbers::pi; }

}  // namespace

StudyOrbit::StudyOrbit(const MediaClock& clock) : clock_(clock) {}

bool StudyOrbit::animating() const { return move_ && clock_.now() - move_->start < kMoveSeconds; }

// A move that ran its time becomes the orbit it ended on.
void StudyOrbit::settle() {
    if (move_ && !animating()) {
        const render::SceneCamera to = move_->to;
        move_.reset();
        setFrom(to);
    }
}

render::SceneCamera StudyOrbit::camera() const {
    if (!move_) return fromOrbit();
    if (!animating()) return move_->to;
    const float t = float(std::clamp((clock_.now() - move_->start) / kMoveSeconds, 0.0, 1.0));
    render::SceneCamera c = move_->to;
    c.position = move_->from.position + (move_->to.position - move_->from.position) * t;
    c.target = move_->from.target + (move_->to.target - move_->from.target) * t;
    c.fieldOfView = move_->from.fieldOfView + (move_->to.fieldOfView - move_->from.fieldOfView) * t;
    return c;
}

QVector3D StudyOrbit::target() const { return move_ && !animating() ? move_->to.target : target_; }

bool StudyOrbit::apply(const CameraRequest& request, const ProjectionStudy& study, const ScreenLayout& layout) {
    if (last_ && *last_ == request) return false;
    const bool first = !last_;
    // Stored before the pose is looked up, so a request that yields no pose is not tried again on
    // the next call.
    last_ = request;
    const auto pose = StudyCamera::pose(request.view, study, layout);
    if (!pose) return false;
    if (first)
        jumpTo(*pose);
    else
        moveTo(*pose);
    return true;
}

void StudyOrbit::moveTo(const render::SceneCamera& to) {
    // Sampled before move_ is replaced, so a move that interrupts another starts from the blended
    // pose on show instead of jumping.
    const render::SceneCamera from = camera();
    settle();
    move_ = Move{from, to, clock_.now()};
}

void StudyOrbit::jumpTo(const render::SceneCamera& to) {
    move_.reset();
    setFrom(to);
}

void StudyOrbit::setFrom(const render::SceneCamera& c) {
    target_ = c.target;
    const QVector3D d = c.position - c.target;
    distance_ = std::max(1e-6, double(d.length()));
    // An offset of (0, 3, 4) gives distance 5, pitch about 36.9 and yaw 0; the clamp keeps
    // rounding from pushing asin out of its domain.
    pitch_ = degrees(std::asin(std::clamp(double(d.y()) / distance_, -1.0, 1.0)));
    yaw_ = degrees(std::atan2(double(d.x()), double(d.z())));
    fov_ = c.fieldOfView;
}

render::SceneCamera StudyOrbit::fromOrbit() const {
    render::SceneCamera c;
    const double p = radians(pitch_), y = radians(yaw_);
    const QVector3D d(float(std::cos(p) * std::sin(y)), float(std::sin(p)), float(std::cos(p) * std::cos(y)));
    c.position = target_ + d * float(distance_);
    c.target = target_;
    c.fieldOfView = fov_;
    return c;
}

void StudyOrbit::orbit(QPointF delta) {
    settle();
    if (move_) jumpTo(move_->to);
    yaw_ -= delta.x() * kDegreesPerPixel;
    pitch_ = std::clamp(pitch_ + delta.y() * kDegreesPerPixel, -kMaxPitch, kMaxPitch);
}

void StudyOrbit::pan(QPointF delta, QSize viewport) {
    settle();
    if (move_) jumpTo(move_->to);
    const render::SceneCamera c = fromOrbit();
    const QVector3D forward = (c.target - c.position).normalized();
    QVector3D right = QVector3D::crossProduct(forward, QVector3D(0, 1, 0));
    // Looking straight up or down makes the cross product with the y axis vanish, so x serves as
    // right.
    if (right.lengthSquared() < 1e-8f) right = QVector3D(1, 0, 0);
    right.normalize();
    const QVector3D up = QVector3D::crossProduct(right, forward).normalized();
    // One pixel moves the looked-at point by one pixel's worth of the view there.
    const double metresPerPixel =
        2 * distance_ * std::tan(radians(fov_) / 2) / std::max(1, viewport.height());
    // At distance 10, 50 degrees and 1000 pixels of height, one pixel is about 0.0093 m. The
    // target moves against the drag, so the scene follows the pointer.
    target_ += (right * float(-delta.x()) + up * float(delta.y())) * float(metresPerPixel);
}

void StudyOrbit::dolly(double steps) {
    settle();
    if (move_) jumpTo(move_->to);
    distance_ = std::clamp(distance_ * std::pow(kDollyPerStep, steps), kMinDistance, kMaxDistance);
}

}  // namespace zevor::study
