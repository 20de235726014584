// The room in a window: drags from outside (xdotool) move the camera, and
// the next audience request puts it back.
#include "study/views/StudySceneView.h"

#include "platform/FakeTime.h"
#include "render/SceneWidget.h"
#include "support/RealApp.h"
#include "support/stage/StageRig.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace zevor;
using namespace zevor::study;

namespace {

// Runs StudySceneView with its camera, its wall and its program feed, and checks them through the
// state they expose and the number of frames presented. Inputs go in through update(), which moves
// the camera for a new request and decides whether the wall shows the program's texture or a
// picture of the screens. Camera moves follow a virtual clock, so a test has to advance it to see
// one end. The mouse drags come from a separate xdotool process and therefore need a real X11
// window, while the test without textures does not.
bool xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    // False also when the tool cannot be started or takes longer than ten seconds, so callers see
    // one kind of failure.
    return p.waitForFinished(10000) && p.exitCode() == 0;
}

// Adds the distance between the positions to the distance between the targets, so it is near zero
// only when both agree. Other camera settings are not compared.
double apart(const render::SceneCamera& a, const render::SceneCamera& b) {
    return (a.position - b.position).length() + (a.target - b.target).length();
}

}  // namespace

TEST(StudySceneViewWindow, DragsMoveTheViewAndTheNextRequestPutsItBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "serve X11";
    ASSERT_TRUE(test::haveTool("xdotool")) << "serve xdotool";
    // Declared before the view that uses it, so it is destroyed after it. It stands still until
    // the test advances it.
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
    // No time has passed since the update, so the first request must place the camera at once,
    // without a move.
    ASSERT_LT(apart(view.orbit().camera(), audience), 1e-3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sceneWidget().framesPresented() > 0; }, 10000));

    // Windows of tests running beside this one share the display: each drag raises the room's
    // window first and is made again when another window caught it.
    const QPoint from = view.mapToGlobal(QPoint(240, 160));
    const QString window = QString::number(view.winId());
    // Sends the whole drag as one xdotool command, with --sync making it wait for the pointer to
    // arrive before going on. Up to three attempts are made, each followed by at most five seconds
    // of waiting for the effect. A failing xdotool ends it at once, since only a drag that had no
    // effect is worth repeating.
    auto dragUntil = [&](const QString& button, QPoint by, bool shift, const std::function<bool()>& moved) {
        const QPoint to = from + by;
        for (int attempt = 0; attempt < 3; ++attempt) {
            QStringList args{"windowraise", window, "mousemove", "--sync", QString::number(from.x()),
                             QString::number(from.y())};
            if (shift) args << "keydown" << "shift";
            args << "mousedown" << button << "mousemove" << "--sync" << QString::number(to.x())
                 << QString::number(to.y()) << "mouseup" << button;
            if (shift) args << "keyup" << "shift";
            if (!xdotool(args)) return false;
            if (QTest::qWaitFor(moved, 5000)) return true;
        }
        return false;
    };
    // Left drag orbits around the screen's centre.
    ASSERT_TRUE(dragUntil("1", QPoint(120, 30), false, [&] { return apart(view.orbit().camera(), audience) > 1; }));
    // An orbit moves the position around a fixed target, so the target must stay where the
    // audience view had it.
    EXPECT_LT((view.orbit().camera().target - audience.target).length(), 1e-3);
    const render::SceneCamera orbited = view.orbit().camera();
    // Right drag pans: the looked-at point moves.
    ASSERT_TRUE(dragUntil("3", QPoint(-60, 0), false,
                          [&] { return (view.orbit().camera().target - orbited.target).length() > 0.1; }));
    // So does a left drag with Shift held.
    const QVector3D panned = view.orbit().camera().target;
    ASSERT_TRUE(dragUntil("1", QPoint(0, 50), true, [&] { return (view.orbit().camera().target - panned).length() > 0.1; }));
    // The widget shows what the camera now is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.sceneWidget().camera() == view.orbit().camera(); }, 10000));

    // The same request again leaves the user's view; a new one brings it back.
    const render::SceneCamera moved = view.orbit().camera();
    // The request still carries the token already handled, so the camera is left alone. The one
    // made below has a new token, though it asks for the same view.
    view.update(in);
    EXPECT_LT(apart(view.orbit().camera(), moved), 1e-4);
    in.camera = CameraRequest::make(AudienceView{});
    view.update(in);
    EXPECT_TRUE(view.orbit().animating());
    // Half a second of virtual time must be enough to finish the move.
    time.advance(0.5);
    EXPECT_LT(apart(view.orbit().camera(), audience), 1e-3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return apart(view.sceneWidget().camera(), audience) < 1e-3; }, 10000));

    // Nothing changes any more: the room draws nothing.
    QCoreApplication::processEvents();
    // Counted after the pending events are handled, so a frame already on its way is not taken for
    // a new one.
    const uint64_t frames = view.sceneWidget().framesPresented();
    for (int i = 0; i < 5; ++i) {
        render::FrameClock::shared().runFrame();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view.sceneWidget().framesPresented(), frames);
}

// The window is not shown here: the checks read the scene's nodes and the feed, not pixels.
TEST(StudySceneViewWindow, TheWallSwitchesBetweenTheProgramAndTheScreens) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "serve X11";
    test::StageRig rig;
    rig.screens(1);
    rig.engine->go(test::StageRig::colour("#ff0000"));
    StudySceneView view(rig.engine.get(), rig.services(), rig.time);
    StudyViewInputs in;
    in.layout = rig.engine->layout();
    view.update(in);  // the program first
    ASSERT_TRUE(view.feed());
    const unsigned texture = view.feed()->texture();
    ASSERT_NE(texture, 0u);
    const auto screenNode = [&] { return view.sceneWidget().nodes()[StudyScene::kScreenNode]; };
    EXPECT_EQ(screenNode().texture.texture, texture);
    // Staying equal shows that the room was not built again; changing what the wall shows must not
    // alter it.
    const uint64_t serial = view.scene().serial();

    // Updates that change nothing keep the texture and the room.
    view.update(in);
    EXPECT_EQ(view.feed()->texture(), texture);
    EXPECT_EQ(view.scene().serial(), serial);

    // The screens: the feed stops, the picture goes on the wall.
    in.content = WallContent::screens;
    view.update(in);
    EXPECT_FALSE(view.feed()->running());
    EXPECT_EQ(view.feed()->texture(), 0u);
    EXPECT_EQ(screenNode().texture.texture, 0u);
    EXPECT_EQ(screenNode().texture.image.size(), QSize(1600, 900));
    EXPECT_EQ(view.scene().serial(), serial);  // the room is not rebuilt for it

    // Back to the program: the feed starts again with a texture of its own.
    in.content = WallContent::program;
    view.update(in);
    EXPECT_TRUE(view.feed()->running());
    // The new id is not compared with the first one, because OpenGL may hand out a released
    // texture name again.
    ASSERT_NE(view.feed()->texture(), 0u);
    EXPECT_EQ(screenNode().texture.texture, view.feed()->texture());
    EXPECT_TRUE(screenNode().texture.image.isNull());

    // A new canvas size: a new texture on the wall.
    ScreenLayout smaller = in.layout;
    smaller.canvasWidth = 1280;
    smaller.canvasHeight = 720;
    in.layout = smaller;
    view.update(in);
    EXPECT_EQ(view.feed()->size(), QSize(1280, 720));
    EXPECT_EQ(screenNode().texture.texture, view.feed()->texture());
}

TEST(StudySceneViewWindow, WithoutTexturesTheWallKeepsItsPicture) {
    // Stands for a machine where textures cannot be had: preparing fails and no texture is made.
    // The feed still exists but reports itself blind.
    struct NoTextures final : FeedTextures {
        bool prepare() override { return false; }
        std::unique_ptr<FeedTexture> make(QSize) override { return nullptr; }
    };
    test::StageRig rig;
    StudySceneView view(rig.engine.get(), rig.services(), rig.time, nullptr, std::make_unique<NoTextures>());
    const auto screenNode = [&] { return view.sceneWidget().nodes()[StudyScene::kScreenNode]; };
    StudyViewInputs in;
    in.layout = rig.engine->layout();
    view.update(in);
    ASSERT_TRUE(view.feed());
    EXPECT_TRUE(view.feed()->blind());
    // No picture has been put on the wall yet, so there is none to keep and the plain colour
    // shows.
    EXPECT_TRUE(screenNode().texture.isNull());  // its plain grey
    EXPECT_EQ(screenNode().color, QColor::fromRgbF(0.15f, 0.15f, 0.15f));

    in.content = WallContent::screens;
    view.update(in);
    const QImage screens = screenNode().texture.image;
    ASSERT_FALSE(screens.isNull());
    in.content = WallContent::program;
    view.update(in);
    EXPECT_TRUE(view.feed()->blind());
    // Equal cache keys mean the very same image data, so the wall kept its picture and did not get
    // an equal one drawn anew.
    EXPECT_EQ(screenNode().texture.image.cacheKey(), screens.cacheKey());
}

// Counts frames on both sides: one change of the program must cost one feed picture and one room
// picture.
TEST(StudySceneViewWindow, OneRoomPictureForEachNewPictureOfTheProgram) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "serve X11";
    test::StageRig rig;
    rig.screens(1);
    rig.engine->go(test::StageRig::colour("#ff0000"));
    StudySceneView view(rig.engine.get(), rig.services(), rig.time);
    view.resize(320, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    StudyViewInputs in;
    in.layout = rig.engine->layout();
    view.update(in);
    ASSERT_TRUE(view.feed() && view.feed()->texture());
    auto& clock = render::FrameClock::shared();
    // Four rounds of 0.1 s each let late frames come out. It runs before the counts are taken, so
    // old work is not counted, and again before they are compared, so a surplus frame would show.
    const auto settle = [&] {
        for (int i = 0; i < 4; ++i) {
            rig.time.advance(0.1);
            clock.runFrame();
            QCoreApplication::processEvents();
        }
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.feed()->framesDrawn() > 0; }, 10000));
    settle();
    const uint64_t room = view.sceneWidget().framesPresented(), feed = view.feed()->framesDrawn();

    rig.engine->go(test::StageRig::colour("#0000ff"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.feed()->framesDrawn() > feed; }, 10000));
    settle();
    EXPECT_EQ(view.feed()->framesDrawn(), feed + 1);
    EXPECT_EQ(view.sceneWidget().framesPresented(), room + 1);
}
