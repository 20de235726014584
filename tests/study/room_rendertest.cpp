// The room drawn with OpenGL (Mesa under Xvfb) and read back: the program on
// air fills the screen, the screens picture shows the screens' colours,
// overlapping beams add up, and a projector's view is centred on its image.
#include "render/OffscreenSceneRenderer.h"
#include "render/SceneRenderer.h"
#include "study/ProgramFeed.h"
#include "study/StudyColors.h"
#include "study/StudyRoom.h"
#include "study/StudyScene.h"

#include "support/stage/StageRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::study;

namespace {

constexpr QSize kSize(640, 400);

// Where a point of the room lands in a picture of kSize (first row at the top).
QPoint pixelOf(QVector3D p, const render::SceneCamera& camera) {
    const QVector3D ndc = render::SceneRenderer::viewProjection(camera, double(kSize.width()) / kSize.height()).map(p);
    return QPoint(int((ndc.x() + 1) / 2 * kSize.width()), int((1 - ndc.y()) / 2 * kSize.height()));
}

int brightness(QColor c) { return c.red() + c.green() + c.blue(); }

struct Room {
    render::OffscreenSceneRenderer renderer;
    ProjectionStudy study;
    ScreenLayout layout;
    std::vector<OutputConfig> outputs;
    bool beams = false;
    uint64_t serial = 0;  // each picture its own: the node lists differ

    QImage draw(const View& view, const render::SceneTexture& wall = {},
                const std::function<bool(const render::SceneNode&)>& drop = {}) {
        StudyScene scene;
        scene.update(study, layout, outputs, std::nullopt, beams, false);
        std::vector<render::SceneNode> nodes = scene.nodes();
        nodes[StudyScene::kScreenNode].texture = wall;
        if (drop) std::erase_if(nodes, drop);
        return renderer.render(nodes, ++serial, camera(view), render::SceneLights{}, kSize);
    }
    render::SceneCamera camera(const View& view) { return *StudyCamera::pose(view, study, layout); }
    QVector3D wallPoint(double fx, double fy) {
        const RoomFigures f = roomFigures(study, layout.canvasWidth, layout.canvasHeight);
        return QVector3D(float((fx - 0.5) * f.wallWidth), float(f.wallBottom + (1 - fy) * f.wallHeight), 0);
    }
};

}  // namespace

TEST(StudyRoomPicture, TheProgramOnAirFillsTheScreen) {
    Room room;
    ASSERT_TRUE(room.renderer.isValid()) << room.renderer.errorText().toStdString();
    test::StageRig rig;
    rig.screens(1);
    rig.engine->go(test::StageRig::colour("#ff0000"));
    ProgramFeed feed(*rig.engine, rig.services(), makeGLFeedTextures());
    feed.start(QSizeF(rig.engine->layout().canvasWidth, rig.engine->layout().canvasHeight));
    ASSERT_NE(feed.texture(), 0u);
    ASSERT_TRUE(feed.drawNow());
    room.layout = rig.engine->layout();
    render::SceneTexture wall;
    wall.texture = feed.texture();
    const QImage img = room.draw(AudienceView{}, wall);
    ASSERT_FALSE(img.isNull());
    const auto cam = room.camera(AudienceView{});
    for (auto [fx, fy] : {std::pair{0.5, 0.5}, {0.1, 0.1}, {0.9, 0.15}, {0.1, 0.85}, {0.85, 0.8}}) {
        const QColor c = img.pixelColor(pixelOf(room.wallPoint(fx, fy), cam));
        EXPECT_GT(c.red(), 200) << fx << "," << fy;
        EXPECT_LT(c.green(), 60) << fx << "," << fy;
    }
    // Beside the screen: the dark back wall.
    const QColor beside = img.pixelColor(pixelOf(room.wallPoint(1.15, 0.5) + QVector3D(0, 0, -0.03f), cam));
    EXPECT_LT(beside.red(), 60);

    // The canvas's top at the screen's top: a cue on a screen over the top half only
    // (probed beside the performer).
    ScreenLayout topHalf;
    StageScreen top;
    top.frame = NormRect{0, 0, 1, 0.5};
    topHalf.screens = {top};
    rig.engine->setLayout(topHalf);
    rig.engine->go(test::StageRig::colour("#00ff00", {top.id}));
    ASSERT_TRUE(feed.drawNow());
    const QImage halves = room.draw(AudienceView{}, wall);
    EXPECT_GT(halves.pixelColor(pixelOf(room.wallPoint(0.2, 0.2), cam)).green(), 200);
    EXPECT_LT(halves.pixelColor(pixelOf(room.wallPoint(0.2, 0.8), cam)).green(), 60);
}

TEST(StudyRoomPicture, TheScreensPictureShowsTheScreensColours) {
    Room room;
    ASSERT_TRUE(room.renderer.isValid());
    room.layout.screens = {StageScreen(QStringLiteral("A"), {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}}, 0),
                           StageScreen(QStringLiteral("B"), {{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}, 1)};
    render::SceneTexture wall;
    wall.image = screensImage(room.layout);
    const QImage img = room.draw(AudienceView{}, wall);
    const auto cam = room.camera(AudienceView{});
    for (int i = 0; i < 2; ++i) {
        const QColor want = room.layout.screens[size_t(i)].color();
        // A quarter down from the top, clear of the names.
        const QColor got = img.pixelColor(pixelOf(room.wallPoint(0.25 + 0.5 * i, 0.2), cam));
        const double g = 0.12 * 255 * 0.55;
        EXPECT_NEAR(got.red(), g + want.red() * 0.45, 14) << i;
        EXPECT_NEAR(got.green(), g + want.green() * 0.45, 14) << i;
        EXPECT_NEAR(got.blue(), g + want.blue() * 0.45, 14) << i;
    }
}

TEST(StudyRoomPicture, OverlappingBeamsAreBrighterThanEither) {
    Room room;
    ASSERT_TRUE(room.renderer.isValid());
    room.beams = true;
    ProjectorSpec a, b;
    a.x = -1.5;
    b.x = 1.5;
    a.y = b.y = 4;
    b.colorIndex = 1;
    room.study.projectors = {a, b};
    const auto cam = room.camera(AudienceView{});
    // On the wall where both images lie, above the performer's head.
    const QPoint both = pixelOf(QVector3D(0, 3.5f, 0), cam);
    const auto without = [](const char* name) {
        return [name](const render::SceneNode& n) { return n.name == QLatin1String(name); };
    };
    const int together = brightness(room.draw(AudienceView{}).pixelColor(both));
    const int onlyA = brightness(room.draw(AudienceView{}, {}, without("beam 2")).pixelColor(both));
    const int onlyB = brightness(room.draw(AudienceView{}, {}, without("beam 1")).pixelColor(both));
    room.beams = false;
    const int none = brightness(room.draw(AudienceView{}).pixelColor(both));
    EXPECT_GT(onlyA, none) << both.x() << "," << both.y();
    EXPECT_GT(onlyB, none);
    EXPECT_GT(together, onlyA);
    EXPECT_GT(together, onlyB);
}

TEST(StudyRoomPicture, TheViewFromAProjectorIsCentredOnItsImage) {
    Room room;
    ASSERT_TRUE(room.renderer.isValid());
    ProjectorSpec p;
    p.x = 1;
    p.y = 3.5;
    p.z = 9;
    room.study.projectors = {p};
    const QImage img = room.draw(ProjectorView{p.id});
    // The image outline in the projector's colour: its box around the centre,
    // 1/1.2 of the picture's height.
    // Not selected: at alpha 0.8 over the screen's grey.
    const QColor own = StudyColors::color(0);
    const auto mix = [](int v) { return int(0.8 * v + 0.2 * 0.15 * 255); };
    const QColor c(mix(own.red()), mix(own.green()), mix(own.blue()));
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor px = img.pixelColor(x, y);
            if (std::abs(px.red() - c.red()) < 25 && std::abs(px.green() - c.green()) < 25 &&
                std::abs(px.blue() - c.blue()) < 25)
                box = box.united(QRect(x, y, 1, 1));
        }
    ASSERT_FALSE(box.isEmpty());
    EXPECT_NEAR(box.center().x(), kSize.width() / 2.0, 3);
    EXPECT_NEAR(box.center().y(), kSize.height() / 2.0, 3);
    EXPECT_NEAR(box.height(), kSize.height() / 1.2, 4);
}
