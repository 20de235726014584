// The room's camera: requests move it (animated on the media clock), a
// repeated request leaves the user's view alone, and the gestures stay
// within their bounds.
#include "study/StudyOrbit.h"
#include "study/StudyRoom.h"

#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::study;

namespace {

struct OrbitRig {
    VirtualTime time{10.0};
    ProjectionStudy study;
    ScreenLayout layout;
    StudyOrbit orbit{time};
    render::SceneCamera pose(const View& v) { return *StudyCamera::pose(v, study, layout); }
};

void expectAt(const render::SceneCamera& got, const render::SceneCamera& want) {
    EXPECT_NEAR((got.position - want.position).length(), 0, 1e-3);
    EXPECT_NEAR((got.target - want.target).length(), 0, 1e-3);
    EXPECT_NEAR(got.fieldOfView, want.fieldOfView, 1e-6);
}

}  // namespace

TEST(StudyOrbit, RequestsMoveTheCameraOnce) {
    OrbitRig r;
    const CameraRequest audience = CameraRequest::make(AudienceView{});
    ASSERT_TRUE(r.orbit.apply(audience, r.study, r.layout));
    expectAt(r.orbit.camera(), r.pose(AudienceView{}));

    // The user orbits; the same request again leaves that view alone.
    r.orbit.orbit(QPointF(120, 40));
    const render::SceneCamera moved = r.orbit.camera();
    EXPECT_GT((moved.position - r.pose(AudienceView{}).position).length(), 1);
    EXPECT_FALSE(r.orbit.apply(audience, r.study, r.layout));
    expectAt(r.orbit.camera(), moved);

    // A new request for the same view moves back, over half a second.
    ASSERT_TRUE(r.orbit.apply(CameraRequest::make(AudienceView{}), r.study, r.layout));
    EXPECT_TRUE(r.orbit.animating());
    r.time.advance(0.25);
    const render::SceneCamera half = r.orbit.camera();
    EXPECT_NEAR((half.position - (moved.position + r.pose(AudienceView{}).position) / 2).length(), 0, 1e-3);
    r.time.advance(0.25);
    EXPECT_FALSE(r.orbit.animating());
    expectAt(r.orbit.camera(), r.pose(AudienceView{}));
    // Then the orbit turns around what the view looks at.
    EXPECT_NEAR((r.orbit.target() - r.pose(AudienceView{}).target).length(), 0, 1e-4);
    r.orbit.orbit(QPointF(50, 0));
    EXPECT_NEAR((r.orbit.camera().target - r.pose(AudienceView{}).target).length(), 0, 1e-4);
}

TEST(StudyOrbit, MissingProjectorCountsAsApplied) {
    OrbitRig r;
    r.orbit.apply(CameraRequest::make(TopView{}), r.study, r.layout);
    const CameraRequest missing = CameraRequest::make(ProjectorView{QUuid::createUuid()});
    EXPECT_FALSE(r.orbit.apply(missing, r.study, r.layout));
    EXPECT_EQ(r.orbit.lastRequest(), missing);
    EXPECT_FALSE(r.orbit.animating());
    expectAt(r.orbit.camera(), r.pose(TopView{}));

    ProjectorSpec p;
    r.study.projectors.push_back(p);
    ASSERT_TRUE(r.orbit.apply(CameraRequest::make(ProjectorView{p.id}), r.study, r.layout));
    r.time.advance(0.5);
    expectAt(r.orbit.camera(), r.pose(ProjectorView{p.id}));
}

TEST(StudyOrbit, GesturesStayInBounds) {
    OrbitRig r;
    r.orbit.apply(CameraRequest::make(AudienceView{}), r.study, r.layout);
    const QVector3D target = r.orbit.target();
    auto pitch = [&] {
        const render::SceneCamera c = r.orbit.camera();
        const QVector3D d = c.position - c.target;
        return std::asin(d.y() / d.length()) * 180 / M_PI;
    };
    r.orbit.orbit(QPointF(0, 100000));
    EXPECT_NEAR(pitch(), StudyOrbit::kMaxPitch, 1e-3);
    r.orbit.orbit(QPointF(0, -100000));
    EXPECT_NEAR(pitch(), -StudyOrbit::kMaxPitch, 1e-3);

    auto distance = [&] { return (r.orbit.camera().position - r.orbit.camera().target).length(); };
    r.orbit.dolly(1000);
    EXPECT_NEAR(distance(), StudyOrbit::kMinDistance, 1e-4);
    r.orbit.dolly(-1000);
    EXPECT_NEAR(distance(), StudyOrbit::kMaxDistance, 1e-1);
    r.orbit.dolly(-1);
    EXPECT_NEAR(distance(), StudyOrbit::kMaxDistance, 1e-1);

    // Panning carries the looked-at point along; orbiting does not.
    r.orbit.pan(QPointF(100, 0), QSize(800, 600));
    EXPECT_GT((r.orbit.target() - target).length(), 0.01);

    // A gesture during a move ends the move where it was going.
    r.orbit.apply(CameraRequest::make(SideView{}), r.study, r.layout);
    r.time.advance(0.1);
    r.orbit.dolly(0);
    EXPECT_FALSE(r.orbit.animating());
    expectAt(r.orbit.camera(), r.pose(SideView{}));
}
