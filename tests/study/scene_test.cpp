// The room's figures, items and rebuild rule, the cameras of each view and
// the requests' equality, against the numbers the study is planned with.
#include "study/StudyColors.h"
#include "study/StudyRequests.h"
#include "study/StudyRoom.h"
#include "study/StudyScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace zevor;
using namespace zevor::study;

namespace {

// The tests hand small studies to the room's functions and compare the results with figures worked
// out by hand. Most go through SceneInputs::of and StudyScene::build, then look nodes up by name;
// the camera tests ask StudyCamera::pose directly. Only the two update tests keep an object
// between calls, as they check what counts as a change.
ScreenLayout hd() { return ScreenLayout{}; }  // 1920 × 1080

// Only the lens position is set. The other defaults give an image 6.6667 m wide and 3.75 m high
// from 10 m away, which the expected numbers below rely on.
ProjectorSpec projector(double x, double y, double z) {
    ProjectorSpec p;
    p.x = x;
    p.y = y;
    p.z = z;
    return p;
}

// Null when no node has the name. The pointer reaches into the caller's vector, so the built list
// has to be kept in a variable first. Projector items are numbered from 1, as in "body 1".
const render::SceneNode* node(const std::vector<render::SceneNode>& nodes, const QString& name) {
    for (const auto& n : nodes)
        if (n.name == name) return &n;
    return nullptr;
}

// Each coordinate is compared by itself, with a tolerance wide enough for the float rounding of
// QVector3D.
void expectNear(QVector3D got, QVector3D want, double tol = 1e-4) {
    EXPECT_NEAR(got.x(), want.x(), tol);
    EXPECT_NEAR(got.y(), want.y(), tol);
    EXPECT_NEAR(got.z(), want.z(), tol);
}

}  // namespace

TEST(StudyRoom, DefaultRoomAndAProjectorAtTwenty) {
    ProjectionStudy study;
    RoomFigures f = roomFigures(study, 1920, 1080);
    EXPECT_NEAR(f.wallHeight, 5.625, 1e-9);
    EXPECT_DOUBLE_EQ(f.floorWidth, 16);
    EXPECT_DOUBLE_EQ(f.floorDepth, 16);
    EXPECT_DOUBLE_EQ(f.far, 8);

    const auto nodes = StudyScene::build(SceneInputs::of(study, hd(), {}, std::nullopt, true, true));
    const auto* wall = node(nodes, "backWall");
    ASSERT_TRUE(wall);
    // The screen's top is at 0.5 + 5.625 = 6.125 m, and the back wall goes 2 m higher.
    EXPECT_NEAR(wall->size.y(), 8.125, 1e-5);
    const auto* floor = node(nodes, "floor");
    ASSERT_TRUE(floor);
    expectNear(floor->size, {16, 0, 16});
    expectNear(floor->position, {0, 0, 6});  // from z −2 to z 14
    // The scale equals the floor's size in metres, so with repeat on the picture is laid once per
    // metre.
    EXPECT_EQ(floor->texture.transform, QVector4D(16, 16, 0, 0));
    EXPECT_TRUE(floor->texture.repeat);
    // The screen is also reached by index, for instance to give it a wall texture, so the constant
    // must follow its place in the list when nodes are added before it.
    EXPECT_EQ(nodes[StudyScene::kScreenNode].name, "screen");
    // Half the wall's height above its lower edge: 0.5 + 5.625 / 2 = 3.3125.
    expectNear(nodes[StudyScene::kScreenNode].position, {0, 3.3125, 0});

    auto audience = StudyCamera::pose(AudienceView{}, study, hd());
    ASSERT_TRUE(audience);
    expectNear(audience->position, {0, 1.2f, 11});
    expectNear(audience->target, {0, 3.3125f, 0});
    EXPECT_DOUBLE_EQ(audience->fieldOfView, 50);

    study.projectors.push_back(projector(0, 3, 20));
    // The figures are taken again because the room grows with its farthest projector: far goes
    // from 8 to 20 and the side camera then looks at z 10, half of it.
    f = roomFigures(study, 1920, 1080);
    EXPECT_DOUBLE_EQ(f.floorDepth, 27);
    EXPECT_DOUBLE_EQ(f.far, 20);
    auto top = StudyCamera::pose(TopView{}, study, hd());
    expectNear(top->position, {0, 26, 21});
    expectNear(top->target, {0, 0, 8});
    auto side = StudyCamera::pose(SideView{}, study, hd());
    expectNear(side->position, {25, 5.8125f, 10});
    expectNear(side->target, {0, 3.3125f, 10});
}

TEST(StudyRoom, DegenerateCanvasStaysFinite) {
    // Height 1 or less: the width is the aspect; the aspect never below 0.01.
    EXPECT_DOUBLE_EQ(canvasAspect(1920, 1), 1920);
    // A height of 0 takes the same path as 1, so nothing is divided by zero: the aspect is the
    // width, 0, raised to 0.01.
    EXPECT_DOUBLE_EQ(canvasAspect(0, 0), 0.01);
    EXPECT_DOUBLE_EQ(canvasAspect(1, 1000), 0.01);
    const RoomFigures f = roomFigures(ProjectionStudy{}, 0, 0);
    // The wall is 10 m wide, so the lowest aspect gives 10 / 0.01 = 1000 m rather than an infinite
    // height.
    EXPECT_DOUBLE_EQ(f.wallHeight, 1000);
    ScreenLayout thin;
    thin.canvasWidth = 1;
    thin.canvasHeight = 1000;
    // Held to 1600 on the longer side, not 1600 × 160000.
    EXPECT_EQ(screensImage(thin).size(), QSize(16, 1600));
    thin.canvasWidth = 1080;
    thin.canvasHeight = 1920;
    // A portrait canvas has its height as the longer side: 1600 × 1080/1920 = 900.
    EXPECT_EQ(screensImage(thin).size(), QSize(900, 1600));
    thin.canvasWidth = 100000;
    thin.canvasHeight = 10;
    // At an aspect of 10000 the height would be 0.16 pixels; it is held at 16, so the image is
    // never empty.
    EXPECT_EQ(screensImage(thin).height(), 16);
}

TEST(StudyRoom, ViewFromAProjector) {
    ProjectionStudy study;
    ProjectorSpec p = projector(1, 3, 10);
    // The shift is a fraction of the image's height and moves the image, not the lens: 0.1 × 3.75
    // = 0.375 m up. The camera stays at y 3 and looks at the image's centre, y 3.375.
    p.shiftV = 0.1;
    study.projectors.push_back(p);
    const auto pose = StudyCamera::pose(ProjectorView{p.id}, study, hd());
    ASSERT_TRUE(pose);
    expectNear(pose->position, {1, 3, 10});
    const WallRect image = p.image();
    EXPECT_NEAR(image.width, 6.6667, 1e-4);
    EXPECT_NEAR(image.height, 3.75, 1e-9);
    expectNear(pose->target, {1, float(3 + 0.375), 0});
    // The view takes in 1.2 times the image's height, so half of it is 0.6 × 3.75 = 2.25 m, and
    // over 10 m the tangent is 0.225.
    EXPECT_NEAR(pose->fieldOfView, 2 * std::atan(0.225) * 180 / M_PI, 1e-9);
    EXPECT_NEAR(pose->fieldOfView, 25.36, 0.01);

    // A lens on the wall: the distance is held at 0.1 for the field of view.
    study.projectors[0].z = 0;
    // The two limits differ: the image is computed from 0.05 m and is 0.01875 m high, while the
    // angle uses 0.1 m, which gives about 12.8°. Only the study's copy of the projector was moved;
    // p still supplies the id.
    const double h = study.projectors[0].image().height;  // from a distance held at 0.05
    EXPECT_NEAR(StudyCamera::pose(ProjectorView{p.id}, study, hd())->fieldOfView,
                2 * std::atan(0.6 * h / 0.1) * 180 / M_PI, 1e-9);
    // An id the study does not have gives no pose, so callers must test the result before using
    // it.
    EXPECT_FALSE(StudyCamera::pose(ProjectorView{QUuid::createUuid()}, study, hd()));
}

TEST(StudyRoom, DegenerateProjectorsStayFinite) {
    // Distance and throw ratio held at 0.05, pixel sizes at 1.
    ProjectorSpec p = projector(0, 3, 0);
    p.throwRatio = 0;
    p.pixelWidth = 0;
    p.pixelHeight = -3;
    const WallRect image = p.image();
    // Distance and throw ratio are both held at 0.05, so the width is 0.05 / 0.05 = 1; pixel sizes
    // of 1 × 1 make the image square.
    EXPECT_DOUBLE_EQ(image.width, 1);
    EXPECT_DOUBLE_EQ(image.height, 1);
    ProjectionStudy study;
    study.projectors = {p};
    const auto nodes = StudyScene::build(SceneInputs::of(study, hd(), {}, std::nullopt, true, true));
    for (const auto& n : nodes)
        for (const auto& v : n.vertices)
            ASSERT_TRUE(std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z())) << n.name.toStdString();
    EXPECT_FALSE(node(nodes, "shadow 1"));  // on the wall, in front of the performer
    EXPECT_TRUE(std::isfinite(StudyCamera::pose(ProjectorView{p.id}, study, hd())->fieldOfView));
}

TEST(StudyScene, ShadowCases) {
    ProjectionStudy study;
    // The performer stands 2 m from the wall, so a lens at 10 m enlarges by 10 / (10 − 2) = 1.25.
    // The width 0.5 becomes 0.625, and the head at 1.8 falls at 3 − 1.2 × 1.25 = 1.5. The image
    // begins at 3 − 1.875 = 1.125 and cuts off the rest, leaving a height of 0.375.
    const auto s = StudyScene::shadow(projector(0, 3, 10), study);
    ASSERT_TRUE(s);
    EXPECT_NEAR(s->x, -0.3125, 1e-9);
    EXPECT_NEAR(s->width, 0.625, 1e-9);
    EXPECT_NEAR(s->y, 1.125, 1e-9);
    EXPECT_NEAR(s->height, 0.375, 1e-9);
    // The study is filled by position, so these values depend on the order of its members.
    const auto nodes =
        StudyScene::build(SceneInputs::of(ProjectionStudy{study.wallWidth, study.wallBottom, 1, 2, 1.8, 8,
                                                          {projector(0, 3, 10)}},
                                          hd(), {}, std::nullopt, false, true));
    const auto* shadow = node(nodes, "shadow 1");
    ASSERT_TRUE(shadow);
    // The node is placed by its centre, unlike the rectangle above: 1.125 + 0.375 / 2 = 1.3125. It
    // lies 2 cm in front of the wall, so the two surfaces do not compete for depth.
    expectNear(shadow->position, {0, 1.3125f, 0.02f});
    EXPECT_DOUBLE_EQ(shadow->alpha, 0.65);
    EXPECT_FALSE(shadow->depthWrite);
    EXPECT_EQ(shadow->order, 5);

    struct Case {
        const char* what;
        ProjectorSpec p;
    };
    // From height 5 the image starts at 3.125 but the shadow ends at 5 − 3.2 × 1.25 = 1. From x 12
    // the shadow is centred at 12 − 12 × 1.25 = −3, while the image starts at about 8.67.
    const Case none[] = {
        {"shadow below a high image", projector(0, 5, 10)},
        {"lens just 5 cm behind the performer", projector(0, 3, 2.05)},
        {"lens in front of the performer", projector(0, 3, 1)},
        {"shadow beside the image", projector(12, 3, 10)},
    };
    for (const auto& c : none) EXPECT_FALSE(StudyScene::shadow(c.p, study)) << c.what;
    // Lower than the performer: the shadow reaches the image's top.
    const auto low = StudyScene::shadow(projector(0, 1, 10), study);
    ASSERT_TRUE(low);
    EXPECT_NEAR(low->top(), projector(0, 1, 10).image().top(), 1e-9);
}

TEST(StudyScene, DashedAndSolidOutlines) {
    // Points come in pairs, one pair per line: four solid edges give 8. A dashed edge is cut into
    // equal pieces of about 0.25 m, and every other piece is drawn, starting with the first.
    EXPECT_EQ(StudyScene::outline({0, 0, 2, 1}, 0.01, false).size(), 8u);
    // 0.3 m edges: one whole dash each.
    const auto shortEdges = StudyScene::outline({0, 0, 0.3, 0.3}, 0, true);
    ASSERT_EQ(shortEdges.size(), 8u);
    expectNear(shortEdges[0], {0, 0, 0});
    expectNear(shortEdges[1], {0.3f, 0, 0});
    // 1 m edges: four pieces, the first and the third drawn.
    const auto metre = StudyScene::outline({0, 0, 1, 1}, 0.008f, true);
    // Two dashes on each of four edges, with two points each, make 16.
    ASSERT_EQ(metre.size(), 16u);
    expectNear(metre[0], {0, 0, 0.008f});
    expectNear(metre[1], {0.25f, 0, 0.008f});
    expectNear(metre[2], {0.5f, 0, 0.008f});
    expectNear(metre[3], {0.75f, 0, 0.008f});
    // An odd count of pieces ends on a dash that stops at the corner.
    const auto odd = StudyScene::outline({0, 0, 0.75, 0.75}, 0, true);  // n = 3: pieces 0 and 2
    ASSERT_EQ(odd.size(), 16u);
    expectNear(odd[3], {0.75f, 0, 0});
}

TEST(StudyScene, ProjectorItems) {
    ProjectionStudy study;
    ProjectorSpec a = projector(-2, 3, 10);
    ProjectorSpec b = projector(2, 3, 12);
    b.colorIndex = -1;  // slot 5
    OutputConfig out;
    out.region = NormRect{0.5, 0.25, 0.5, 0.5};
    a.outputID = out.id;
    // An output id that matches nothing takes away only the portion; the projector's other items
    // are still built.
    b.outputID = QUuid::createUuid();  // no such output
    study.projectors = {a, b};
    const auto nodes = StudyScene::build(SceneInputs::of(study, hd(), {out}, a.id, true, true));

    const auto* body = node(nodes, "body 1");
    ASSERT_TRUE(body);
    // The lens is at z 10 and the body is 0.6 m deep, so its centre lies 0.3 m behind the lens,
    // away from the wall.
    expectNear(body->position, {-2, 3, 10.3f});
    EXPECT_EQ(body->color, StudyColors::color(0));  // selected: its own colour
    // A chamfered box: 6 faces, 12 bevels, 8 corners, every triangle facing
    // outwards (lit and culled the right way), 0.55 × 0.25 × 0.6 overall.
    ASSERT_EQ(body->vertices.size(), size_t(3 * (12 + 24 + 8)));
    QVector3D lo = body->vertices[0], hi = lo;
    for (size_t t = 0; t < body->vertices.size(); t += 3) {
        const QVector3D a = body->vertices[t], b = body->vertices[t + 1], c = body->vertices[t + 2];
        // The triangle's normal, taken from its winding, must point away from the body's centre.
        // This works because the box is convex, and a triangle without area fails as well, since
        // its product is 0.
        EXPECT_GT(QVector3D::dotProduct(QVector3D::crossProduct(b - a, c - a), (a + b + c) / 3 - body->position), 0);
        for (const QVector3D& p : {a, b, c}) {
            lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
            hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
        }
    }
    expectNear(hi - lo, {0.55f, 0.25f, 0.6f});
    expectNear(lo, {-2.275f, 2.875f, 10});  // its front face on the lens
    const auto* otherBody = node(nodes, "body 2");
    EXPECT_NE(otherBody->color, StudyColors::color(5));  // dimmed towards dark grey
    // The two shares, 0.55 and 0.45, add up to 1: 0.165 + 0.15 = 0.315.
    EXPECT_NEAR(otherBody->color.redF(), 0.3 * 0.55 + 0.45 / 3, 1e-3);
    expectNear(node(nodes, "lens 1")->position, {-2, 3, 9.98f});
    EXPECT_TRUE(node(nodes, "label 1")->billboard);

    EXPECT_DOUBLE_EQ(node(nodes, "image 1")->alpha, 1);
    EXPECT_DOUBLE_EQ(node(nodes, "image 2")->alpha, 0.8);
    EXPECT_NEAR(node(nodes, "image 1")->vertices[0].z(), 0.012, 1e-6);
    EXPECT_NEAR(node(nodes, "image 2")->vertices[0].z(), 0.022, 1e-6);
    // Indices outside the palette must wrap into its six slots. The remainder of a negative number
    // is negative in C++, so −1, −7 and −13 show whether the wrap handles that; all three belong
    // to slot 5.
    for (int i : {-13, -7, -1, 0, 5, 6, 11}) {
        EXPECT_GE(StudyScene::imageOutlineDepth(i), 0.012 - 1e-12) << i;
        EXPECT_LE(StudyScene::imageOutlineDepth(i), 0.022 + 1e-12) << i;
    }
    EXPECT_EQ(StudyColors::color(-1), StudyColors::color(5));
    EXPECT_EQ(StudyColors::color(6), StudyColors::color(0));

    const auto* beam = node(nodes, "beam 1");
    ASSERT_TRUE(beam);
    EXPECT_EQ(beam->vertices.size(), 12u);
    // Additive light without depth writes lets overlapping beams add up, whichever is drawn first,
    // and no beam hides what is behind it. Both sides are drawn because a camera can be inside a
    // beam.
    EXPECT_TRUE(beam->additive);
    EXPECT_FALSE(beam->depthWrite);
    EXPECT_TRUE(beam->doubleSided);
    EXPECT_DOUBLE_EQ(beam->alpha, 0.07);
    EXPECT_DOUBLE_EQ(node(nodes, "beam 2")->alpha, 0.035);
    EXPECT_EQ(beam->order, 10);
    EXPECT_DOUBLE_EQ(node(nodes, "beamEdges 2")->alpha, 0.4);

    // The output's portion: x from the centre line, y from the wall's bottom.
    const auto* portion = node(nodes, "portion 1");
    ASSERT_TRUE(portion);
    // The region is in fractions of the canvas. Its centre is at 0.75 across, (0.75 − 0.5) × 10 =
    // 2.5 m right of the middle, and at half the height, 3.3125 m up.
    expectNear(portion->position, {2.5f, float(0.5 + 0.5 * 5.625), 0.008f});
    expectNear(portion->size, {5, float(0.5 * 5.625), 0});
    // The portion's order comes after the beams' 10 and the shadow's 5.
    EXPECT_EQ(portion->order, 20);
    EXPECT_FALSE(node(nodes, "portion 2"));
    EXPECT_TRUE(node(nodes, "body 2"));

    // Without beams and shadows.
    const auto bare = StudyScene::build(SceneInputs::of(study, hd(), {out}, a.id, false, false));
    EXPECT_FALSE(node(bare, "beam 1"));
    EXPECT_FALSE(node(bare, "beamEdges 1"));
    EXPECT_FALSE(node(bare, "shadow 1"));
}

TEST(StudyScene, RebuildsExactlyWhenItsInputsChange) {
    ProjectionStudy study;
    study.projectors.push_back(projector(0, 3, 10));
    ScreenLayout layout;
    OutputConfig out;
    std::vector<OutputConfig> outputs{out};
    StudyScene scene;
    // The first update has nothing to compare with, so it builds.
    ASSERT_TRUE(scene.update(study, layout, outputs, std::nullopt, true, true));

    // Each row changes one of update's six arguments through a reference; its lambda names only
    // the one it touches.
    struct Case {
        const char* what;
        std::function<void(ProjectionStudy&, ScreenLayout&, std::vector<OutputConfig>&, std::optional<QUuid>&, bool&,
                           bool&)>
            change;
        bool rebuilds;
    };
    // Changes to the study rebuild, even gain and lumens. A layout's screens and photo do not,
    // because they appear in the wall picture and not in the nodes; an output's name does not
    // either.
    const Case cases[] = {
        {"nothing", [](auto&, auto&, auto&, auto&, auto&, auto&) {}, false},
        {"screen gain", [](auto& s, auto&, auto&, auto&, auto&, auto&) { s.screenGain = 2; }, true},
        {"a projector's lumens", [](auto& s, auto&, auto&, auto&, auto&, auto&) { s.projectors[0].lumens = 1; }, true},
        {"canvas height", [](auto&, auto& l, auto&, auto&, auto&, auto&) { l.canvasHeight = 1200; }, true},
        {"a screen of the layout", [](auto&, auto& l, auto&, auto&, auto&, auto&) { l.screens.emplace_back(); }, false},
        {"the reference photo", [](auto&, auto& l, auto&, auto&, auto&, auto&) { l.referencePath = "x.png"; }, false},
        {"an output's name", [](auto&, auto&, auto& o, auto&, auto&, auto&) { o[0].name = "Altro"; }, false},
        {"an output's region", [](auto&, auto&, auto& o, auto&, auto&, auto&) { o[0].region.width = 0.5; }, true},
        {"an output's id", [](auto&, auto&, auto& o, auto&, auto&, auto&) { o[0].id = QUuid::createUuid(); }, true},
        {"one more output", [](auto&, auto&, auto& o, auto&, auto&, auto&) { o.emplace_back(); }, true},
        {"the selection", [](auto& s, auto&, auto&, auto& sel, auto&, auto&) { sel = s.projectors[0].id; }, true},
        {"beams", [](auto&, auto&, auto&, auto&, auto& b, auto&) { b = false; }, true},
        {"shadows", [](auto&, auto&, auto&, auto&, auto&, auto& sh) { sh = false; }, true},
    };
    for (const auto& c : cases) {
        ProjectionStudy s = study;
        ScreenLayout l = layout;
        std::vector<OutputConfig> o = outputs;
        std::optional<QUuid> sel;
        bool beams = true, shadows = true;
        // Proves that the scene is back at the starting inputs, which needs the update at the end
        // of the previous round.
        ASSERT_FALSE(scene.update(study, layout, outputs, std::nullopt, true, true));
        const QString before = StudyScene::key(SceneInputs::of(study, layout, outputs, std::nullopt, true, true));
        c.change(s, l, o, sel, beams, shadows);
        const uint64_t serial = scene.serial();
        // The return value, the serial and the key have to agree. The key comes from a static
        // function on the inputs, so it can be compared without a scene.
        EXPECT_EQ(scene.update(s, l, o, sel, beams, shadows), c.rebuilds) << c.what;
        EXPECT_EQ(scene.serial() != serial, c.rebuilds) << c.what;
        EXPECT_EQ(StudyScene::key(SceneInputs::of(s, l, o, sel, beams, shadows)) != before, c.rebuilds) << c.what;
        scene.update(study, layout, outputs, std::nullopt, true, true);  // back
    }
}

TEST(StudyScene, ScreensPictureFollowsItsOwnFields) {
    ScreenLayout layout;
    ScreensPicture picture;
    // The first call draws even a default layout; the second finds the same fields and keeps the
    // picture.
    EXPECT_TRUE(picture.update(layout));
    EXPECT_FALSE(picture.update(layout));
    // Every screen off: a plain grey picture.
    StageScreen off;
    off.enabled = false;
    layout.screens = {off};
    ASSERT_TRUE(picture.update(layout));
    EXPECT_EQ(picture.image().size(), QSize(1600, 900));
    // The grey is 12 % of white: 0.12 × 255 = 30.6, rounded to 31.
    EXPECT_EQ(picture.image().pixel(800, 450), qRgb(31, 31, 31));
    // A red screen over the left half: its colour shows there, grey beyond.
    StageScreen left(QStringLiteral("Sinistra"), {{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}}, 0);
    layout.screens = {left};
    ASSERT_TRUE(picture.update(layout));
    const QColor inside = picture.image().pixelColor(100, 100);
    const QColor screen = left.color();
    // The screen's colour is laid over the grey at 45 %, so 55 % of the grey remains: 0.066 plus
    // 0.45 times the colour.
    EXPECT_NEAR(inside.redF(), 0.12 * 0.55 + screen.redF() * 0.45, 0.02);
    EXPECT_EQ(picture.image().pixel(1500, 100), qRgb(31, 31, 31));

    // The photo's path and a screen's name count here, although the same fields leave the scene's
    // nodes as they are.
    for (auto change : std::initializer_list<std::function<void(ScreenLayout&)>>{
             [](ScreenLayout& l) { l.referenceOpacity = 0.1; }, [](ScreenLayout& l) { l.blackOutsideScreens = false; },
             [](ScreenLayout& l) { l.referencePath = "foto.jpg"; }, [](ScreenLayout& l) { l.canvasWidth = 1280; },
             [](ScreenLayout& l) { l.screens[0].name = "Altro"; }}) {
        ScreenLayout changed = layout;
        change(changed);
        EXPECT_TRUE(picture.update(changed));
        EXPECT_FALSE(picture.update(changed));
    }
}

TEST(StudyRequests, EqualityAndTexts) {
    const CameraRequest a = CameraRequest::make(AudienceView{});
    const CameraRequest b = CameraRequest::make(AudienceView{});
    // Each make gives the request an identity of its own, so asking twice for the same view makes
    // two requests, while a copy stays equal. StudyOrbit relies on this to ignore a repeated
    // request but obey a new one.
    EXPECT_NE(a, b);
    const CameraRequest copy = a;
    EXPECT_EQ(copy, a);
    const QUuid token = QUuid::createUuid();
    // With a shared token only the view can make the difference, first by projector id, then by
    // kind of view. The extra parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_NE((CameraRequest{ProjectorView{QUuid::createUuid()}, token}),
              (CameraRequest{ProjectorView{QUuid::createUuid()}, token}));
    EXPECT_NE((CameraRequest{TopView{}, token}), (CameraRequest{SideView{}, token}));
    EXPECT_EQ(wallContentText(WallContent::program), "In onda");
    EXPECT_EQ(wallContentText(WallContent::screens), "Schermi");
    EXPECT_EQ(kWallContents[0], WallContent::program);
}
