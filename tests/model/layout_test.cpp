/*
 * Covers the stage layout model: reading and clamping the canvas, aspect ratios, screen outlines
 * and their editing, palette lookup, JSON round trips and presets. A screen's shape is held in
 * coordinates relative to its frame, and most outline tests follow points between that space and
 * the canvas. Computed coordinates are compared within 1e-12, while stored or copied values are
 * compared exactly.
 */
#include "model/ScreenLayout.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

using Pts = std::vector<NormPoint>;

void expectPoints(const Pts& a, const Pts& b) {
    // The size check must be fatal, because the loop indexes b by the length of a. It leaves only
    // this helper, so the calling test carries on afterwards.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-12) << i;
        EXPECT_NEAR(a[i].y, b[i].y, 1e-12) << i;
    }
}

void expectRect(const NormRect& a, const NormRect& b) {
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.width, b.width, 1e-12);
    EXPECT_NEAR(a.height, b.height, 1e-12);
}

}  // namespace

TEST(ScreenLayout, CanvasIsClampedOnReading) {
    struct Case {
        const char* json;
        double width, height;
    };
    // Absent keys take the defaults, and present values are held between 16 and 32768: 0 and -5
    // rise to 16, 1e12 drops to 32768. Fractions survive, as 3840.5 shows.
    const Case cases[] = {
        {"{}", 1920, 1080},
        {R"({"canvasWidth":0,"canvasHeight":-5})", 16, 16},
        {R"({"canvasWidth":1e12,"canvasHeight":3840.5})", 32768, 3840.5},
    };
    for (const auto& c : cases) {
        auto l = json::decode<ScreenLayout>(Json::parse(c.json), "layout");
        EXPECT_EQ(l.canvasWidth, c.width) << c.json;
        EXPECT_EQ(l.canvasHeight, c.height) << c.json;
    }
    auto empty = json::decode<ScreenLayout>(Json::parse("{}"), "layout");
    EXPECT_EQ(empty, ScreenLayout{});
    EXPECT_THROW(json::decode<ScreenLayout>(Json::parse(R"({"canvasWidth":"1920"})"), "layout"), DecodeError);
}

TEST(ScreenLayout, Aspect) {
    ScreenLayout l;
    EXPECT_DOUBLE_EQ(l.aspect(), 1920.0 / 1080);
    l.canvasWidth = 3840;
    StageScreen half;
    half.frame = {0, 0, 0.5, 1};
    StageScreen flat;
    flat.frame = {0, 0, 0.5, 0};
    l.screens = {half, flat};
    // A screen's aspect is the canvas aspect times its frame width over its frame height. For the
    // flat frame the zero height counts as 0.0001, giving about 17777.8 instead of infinity. An id
    // that matches no screen yields the plain canvas aspect.
    EXPECT_DOUBLE_EQ(l.aspect(half.id), 3840.0 / 1080 * 0.5);
    EXPECT_DOUBLE_EQ(l.aspect(flat.id), 3840.0 / 1080 * 0.5 / 0.0001);
    EXPECT_DOUBLE_EQ(l.aspect(QUuid::createUuid()), 3840.0 / 1080);
    l.canvasHeight = 0;  // set by hand: never divided by
    // A zero canvas height counts as 1, so the result is the width itself.
    EXPECT_DOUBLE_EQ(l.aspect(), 3840.0);
}

TEST(StageScreen, Outlines) {
    StageScreen s;
    s.frame = {0.2, 0.1, 0.4, 0.5};
    const Pts rect = {{0.2, 0.1}, {0.6, 0.1}, {0.6, 0.6}, {0.2, 0.6}};
    expectPoints(s.outline(), rect);
    // Two points enclose no area, so the outline falls back to the frame's rectangle.
    s.shape = Pts{{0, 0}, {1, 1}};
    expectPoints(s.outline(), rect);
    // Shape points scale with the frame: the third lands at x = 0.2 + 0.5 * 0.4 = 0.4 and y = 0.1
    // + 1 * 0.5 = 0.6.
    s.shape = Pts{{0, 0}, {1, 0}, {0.5, 1}};
    auto tri = s.outline();
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_NEAR(tri[2].x, 0.4, 1e-12);
    EXPECT_NEAR(tri[2].y, 0.6, 1e-12);
}

TEST(StageScreen, FromPolygon) {
    // The frame becomes the bounding box of the points, which are then stored relative to it: for
    // the third, (0.4 - 0.2) / 0.4 = 0.5 and (0.5 - 0.1) / 0.4 = 1.
    StageScreen tri("Triangolo", {{0.2, 0.1}, {0.6, 0.1}, {0.4, 0.5}}, 3);
    expectRect(tri.frame, {0.2, 0.1, 0.4, 0.4});
    ASSERT_TRUE(tri.shape);
    ASSERT_EQ(tri.shape->size(), 3u);
    EXPECT_NEAR((*tri.shape)[2].x, 0.5, 1e-12);
    EXPECT_NEAR((*tri.shape)[2].y, 1, 1e-12);
    EXPECT_EQ(tri.colorIndex, 3);
    EXPECT_TRUE(tri.enabled);

    // A horizontal line has no height, so the frame gets the minimum of 0.0001, which keeps
    // relative coordinates divisible.
    StageScreen line("Linea", {{0.1, 0.3}, {0.9, 0.3}}, 0);
    EXPECT_DOUBLE_EQ(line.frame.height, 0.0001);

    StageScreen none("Vuoto", {}, 0);
    EXPECT_EQ(none.frame, NormRect::full());
    ASSERT_TRUE(none.shape);
    EXPECT_TRUE(none.shape->empty());
}

TEST(StageScreen, SetOutlinePoint) {
    StageScreen s;
    s.name = "Fondale";
    s.locked = true;
    StageScreen unchanged = s;
    // A plain screen has four corners, indexed 0 to 3; an index outside them leaves the screen
    // untouched.
    s.setOutlinePoint(4, {0.5, 0.5});
    s.setOutlinePoint(-1, {0.5, 0.5});
    EXPECT_EQ(s, unchanged);

    // The first edit turns the rectangle into an explicit four-point shape, with x = -0.5 held at
    // 0. The other corners still span the whole canvas, so the frame stays full.
    s.setOutlinePoint(0, {-0.5, 0.2});
    EXPECT_EQ(s.frame, NormRect::full());
    ASSERT_TRUE(s.shape);
    EXPECT_EQ(*s.shape, (Pts{{0, 0.2}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(s.id, unchanged.id);
    EXPECT_EQ(s.name, "Fondale");
    EXPECT_TRUE(s.locked);

    // No point is left above y = 0.2, so the frame shrinks to start there with height 0.8.
    s.setOutlinePoint(1, {0.5, 0.5});
    expectRect(s.frame, {0, 0.2, 1, 0.8});
}

TEST(StageScreen, PaletteColours) {
    struct Case {
        int index;
        int entry;
    };
    // Indexes wrap modulo 8 in both directions. The % operator alone would give -1 for -1, whereas
    // entry 7 is expected.
    const Case cases[] = {{0, 0}, {8, 0}, {9, 1}, {-1, 7}, {-3, 5}, {-16, 0}};
    for (const auto& c : cases) {
        StageScreen s;
        s.colorIndex = c.index;
        EXPECT_EQ(s.color(), StageScreen::palette()[size_t(c.entry)]) << c.index;
    }
    const QColor first = StageScreen::palette()[0];
    EXPECT_NEAR(first.redF(), 0.25, 1e-4);
    EXPECT_NEAR(first.greenF(), 0.65, 1e-4);
    EXPECT_NEAR(first.blueF(), 1.0, 1e-4);
    EXPECT_EQ(first.alpha(), 255);
}

TEST(StageScreen, JsonDefaultsAndShape) {
    StageScreen a = json::decode<StageScreen>(Json::parse("{}"), "s");
    EXPECT_EQ(a.name, "Schermo");
    EXPECT_EQ(a.frame, NormRect::full());
    EXPECT_FALSE(a.id.isNull());
    EXPECT_FALSE(a.shape);

    Json j = a.toJson();
    EXPECT_FALSE(j.contains("shape"));
    EXPECT_EQ(json::decode<StageScreen>(j, "s"), a);

    StageScreen b("Sagoma", {{0.1, 0.1}, {0.5, 0.2}, {0.3, 0.7}}, -2);
    b.opacity = 0.5;
    b.feather = 0.02;
    EXPECT_EQ(json::decode<StageScreen>(b.toJson(), "s"), b);
}

TEST(ScreenLayout, Presets) {
    const auto& presets = ScreenLayout::presets();
    ASSERT_EQ(presets.size(), 5u);
    EXPECT_EQ(presets[1].name, "Tre schermi affiancati");
    EXPECT_EQ(presets[1].canvasWidth, 5760);
    // Compared exactly, so the preset has to hold the same double as 2.0 / 3.
    EXPECT_EQ(presets[1].screens[2].frame.x, 2.0 / 3);

    ScreenLayout l;
    l.referencePath = QStringLiteral("/palco.jpg");
    l.blackOutsideScreens = false;
    // Applying a preset replaces the canvas size and the screens; the two fields set just above
    // must survive it.
    l.applyPreset(presets[2]);
    EXPECT_EQ(l.canvasWidth, 5760);
    EXPECT_EQ(l.canvasHeight, 1620);
    ASSERT_EQ(l.screens.size(), 3u);
    EXPECT_EQ(l.screens[1].name, "LED centrale");
    EXPECT_EQ(l.screens[1].frame, (NormRect{0.25, 0.05, 0.5, 0.9}));
    EXPECT_EQ(l.screens[2].colorIndex, 2);
    EXPECT_NE(l.screens[0].id, l.screens[1].id);
    EXPECT_EQ(l.referencePath, QStringLiteral("/palco.jpg"));
    EXPECT_FALSE(l.blackOutsideScreens);
}
