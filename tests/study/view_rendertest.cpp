// The room in a window: drags from outside (xdotool) move the camera, and
// the next audience request puts it back.
#include "study/views/StudySceneView.h"

#include "platform/FakeTime.h"
#include "render/SceneWidget.h"
#include "support/RealApp.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::study;

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

double apart(const render::SceneCamera& a, const render::SceneCamera& b) {
    return (a.position - b.position).length() + (a.target - b.target).length();
}

}  // namespace

TEST(StudySceneViewWindow, DragsMoveTheViewAndTheNextRequestPutsItBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "serve X11";
    ASSERT_TRUE(test::haveTool("xdotool")) << "serve xdotool";
    VirtualTime time{50.0};
    StageView::Services services;
    services.clock = &time;
    StudySceneView view(nullptr, services, time);
    view.resize(480, 320);
    view.move(40, 40);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    StudyViewInputs in;
    in.content = WallContent::screens;
    in.camera = CameraRequest::make(AudienceView{});
    view.update(in);
    const render::SceneCamera audience = *StudyCamera::pose(AudienceView{}, in.study, in.layout);
    ASSERT_LT(apart(view.orbit().camera(), audience), 1e-3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sceneWidget().framesPresented() > 0; }, 10000));

    const QPoint from = view.mapToGlobal(QPoint(240, 160));
    auto drag = [&](const QString& button, QPoint by) {
        const QPoint to = from + by;
        return xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown",
                        button, "mousemove", "--sync", QString::number(to.x()), QString::number(to.y()), "mouseup",
                        button});
    };
    // Left drag orbits around the screen's centre.
    ASSERT_TRUE(drag("1", QPoint(120, 30)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return apart(view.orbit().camera(), audience) > 1; }, 10000));
    EXPECT_LT((view.orbit().camera().target - audience.target).length(), 1e-3);
    const render::SceneCamera orbited = view.orbit().camera();
    // Right drag pans: the looked-at point moves.
    ASSERT_TRUE(drag("3", QPoint(-60, 0)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return (view.orbit().camera().target - orbited.target).length() > 0.1; }, 10000));
    // The widget shows what the camera now is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sceneWidget().camera() == view.orbit().camera(); }, 10000));

    // The same request again leaves the user's view; a new one brings it back.
    const render::SceneCamera moved = view.orbit().camera();
    view.update(in);
    EXPECT_LT(apart(view.orbit().camera(), moved), 1e-4);
    in.camera = CameraRequest::make(AudienceView{});
    view.update(in);
    EXPECT_TRUE(view.orbit().animating());
    time.advance(0.5);
    EXPECT_LT(apart(view.orbit().camera(), audience), 1e-3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return apart(view.sceneWidget().camera(), audience) < 1e-3; }, 10000));
}
