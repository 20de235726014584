// The LED-wall section without widgets: numbers and their bounds, switching
// the map on, the menus, the automatic layout, the parts and the warning;
// and the pixel-map preview's rectangles.

#include "control/ControllerRig.h"
#include "mapping/LEDWallLogic.h"
#include "mapping/PixelMapPreview.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zevor {
namespace {

using namespace ledwall;

// An engine with a single output, and a controller over it that starts clean. rig must stay
// declared before c, whose initialiser calls rig.make(). The output member keeps the id by which
// the tests address the engine's copy.
struct LedRig {
    test::Rig rig;
    ShowController& c = rig.make();
    OutputConfig output{QStringLiteral("LED")};
    LedRig() {
        rig.engine.setOutputs({output});
        c.setIsDirty(false);
    }
    // Returns a copy: changing it has no effect until setMap() puts it back, and it must be read
    // again after an edit.
    PixelMap map() const { return rig.engine.outputs()[0].pixelMap; }
    // Writes straight to the engine, past LEDWallEditing, to prepare a state without the rules
    // under test.
    void setMap(const PixelMap& m) {
        auto o = rig.engine.outputs();
        o[0].pixelMap = m;
        rig.engine.setOutputs(o);
    }
    // Lists one display and ties the output to it by id. Both halves are needed for a display
    // size: the controller's refreshed screen list and the output's displayID.
    void connect(uint32_t id, QSize size) {
        rig.displays.set({{id, QStringLiteral("HDMI-1"), size, false}});
        c.refreshScreens();
        auto o = rig.engine.outputs();
        o[0].displayID = id;
        rig.engine.setOutputs(o);
    }
};

// Leaves the part's id as PixelSlice makes it; tests that need it read it from the result.
PixelSlice slice(const QString& name, PixelRect source, double x, double y) {
    PixelSlice s;
    s.name = name;
    s.source = source;
    s.x = x;
    s.y = y;
    return s;
}

// Both functions round to whole pixels, halves away from zero (12.5 to 13, −2.5 to −3), then
// limit. wholeValue() goes from 0 to 16384; sliceValue() goes down to −16384, since a part may lie
// left of or above the signal. NaN and infinity have no nearest pixel and give nothing, while a
// huge finite number such as 1e9 ends at the limit.
TEST(LEDWallNumbers, TypedValuesAreRoundedAndBounded) {
    struct Case {
        double typed;
        std::optional<double> whole;
        std::optional<double> slice;
    } cases[] = {
        {12.5, 13, 13},       {12.4, 12, 12},      {-3, 0, -3},
        {-2.5, 0, -3},        {16384, 16384, 16384}, {1e9, 16384, 16384},
        {-1e9, 0, -16384},    {std::nan(""), std::nullopt, std::nullopt},
        {INFINITY, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wholeValue(c.typed), c.whole) << c.typed;
        EXPECT_EQ(sliceValue(c.typed), c.slice) << c.typed;
    }
    // Comma and point both serve as the decimal mark, even in Italian, where the point usually
    // groups thousands.
    EXPECT_EQ(parseNumber(QStringLiteral("12,5"), QLocale(QLocale::Italian)), 12.5);
    EXPECT_EQ(parseNumber(QStringLiteral("12.5"), QLocale(QLocale::Italian)), 12.5);
    EXPECT_EQ(parseNumber(QStringLiteral("dodici")), std::nullopt);
    // No grouping mark: "1.920" would be read back by parseNumber() as 1.92.
    EXPECT_EQ(numberText(1920, QLocale(QLocale::Italian)), QStringLiteral("1920"));
}

// Runs the same bounds through LEDWallEditing and reads the result from the engine. The wall and
// the map's own fields use the range from 0, a part's position the signed one.
TEST(LEDWallNumbers, BindingsStoreThroughTheController) {
    LedRig r;
    LEDWallEditing led(r.c, r.output.id);
    PixelMap m = r.map();
    m.slices = {slice("A", {0, 0, 10, 10}, 0, 0)};
    r.setMap(m);
    // Parts are addressed by id, not by position, so the id is taken before the edits.
    const QUuid sid = m.slices[0].id;

    led.setWallValue(RectField::width, 12.5);
    led.setWallValue(RectField::x, -3);
    led.setValue(MapField::outputWidth, 99999);
    led.setValue(MapField::cabinetHeight, 127.5);
    led.setSliceValue(sid, SliceField::x, -2.5);
    led.setSliceValue(sid, SliceField::sourceWidth, 20000);
    led.setSliceValue(QUuid::createUuid(), SliceField::y, 5);  // no such part: nothing written
    led.setValue(MapField::outputHeight, std::nan(""));       // not a number: unchanged
    const PixelMap after = r.map();
    EXPECT_EQ(after.wall.width, 13);
    EXPECT_EQ(after.wall.x, 0);
    EXPECT_EQ(after.outputWidth, 16384);
    // Still the default height, as the NaN was dropped rather than stored or turned into 0.
    EXPECT_EQ(after.outputHeight, 1080);
    EXPECT_EQ(after.cabinetHeight, 128);
    EXPECT_EQ(after.slices[0].x, -3);
    EXPECT_EQ(after.slices[0].source.width, 16384);
    EXPECT_EQ(after.slices[0].y, 0);
    EXPECT_EQ(after.slices.size(), 1u);
}

// Switching on fills gaps and leaves what is there. An empty wall takes the canvas size, and the
// signal then takes the display's size if there is one. A wall already set keeps its signal too:
// the third case stays at 1920 beside a 3840 display. Parts are proposed only if there are none.
TEST(LEDWallSwitch, SwitchingOnFillsOnlyWhatIsMissing) {
    ScreenLayout canvas;  // 1920 × 1080
    struct Case {
        const char* name;
        PixelMap before;
        std::optional<QSize> display;
        PixelRect wall;
        double signalWidth;
        size_t slices;
    } cases[] = {
        {"empty wall, display 3840×2160", PixelMap{}, QSize(3840, 2160), {0, 0, 1920, 1080}, 3840, 1},
        {"empty wall, no display", PixelMap{}, std::nullopt, {0, 0, 1920, 1080}, 1920, 1},
        {"wall kept, signal kept",
         [] { PixelMap m; m.wall = {10, 0, 3000, 500}; return m; }(), QSize(3840, 2160), {10, 0, 3000, 500}, 1920, 2},
        {"slices kept",
         [] { PixelMap m; m.wall = {0, 0, 100, 100}; m.slices = {slice("X", {}, 0, 0), slice("Y", {}, 0, 0), slice("Z", {}, 0, 0)}; return m; }(),
         std::nullopt, {0, 0, 100, 100}, 1920, 3},
        {"fold proposes none",
         [] { PixelMap m; m.wall = {0, 0, 5000, 5000}; return m; }(), std::nullopt, {0, 0, 5000, 5000}, 1920, 0},
    };
    for (const auto& c : cases) {
        const PixelMap on = switched(c.before, true, canvas, c.display);
        EXPECT_TRUE(on.enabled) << c.name;
        EXPECT_EQ(on.wall, c.wall) << c.name;
        EXPECT_EQ(on.outputWidth, c.signalWidth) << c.name;
        EXPECT_EQ(on.slices.size(), c.slices) << c.name;
        // Off and on again keeps wall, signal and slices.
        const PixelMap off = switched(on, false, canvas, c.display);
        EXPECT_FALSE(off.enabled);
        PixelMap expectOff = on;
        expectOff.enabled = false;
        EXPECT_EQ(off, expectOff) << c.name;
        EXPECT_EQ(switched(off, true, canvas, c.display), on) << c.name;
    }
}

TEST(LEDWallSwitch, SwitchingOnAConnectedDisplaysOutputWritesNoNote) {
    LedRig r;
    // Connected before the switch, because the signal size is taken at that moment.
    r.connect(3, {3840, 2160});
    LEDWallEditing led(r.c, r.output.id);
    led.setEnabled(true);
    const PixelMap m = r.map();
    EXPECT_EQ(m.wall, (PixelRect{0, 0, 1920, 1080}));
    EXPECT_EQ(m.outputWidth, 3840);
    EXPECT_EQ(m.outputHeight, 2160);
    ASSERT_EQ(m.slices.size(), 1u);
    // The 1920 × 1080 wall fits uncut into a 3840 × 2160 signal, so one part covers it. Nothing
    // needs explaining: no note and no log entry.
    EXPECT_EQ(m.slices[0].source, m.wall);
    EXPECT_FALSE(led.foldNote());
    EXPECT_TRUE(r.rig.logTexts(QStringLiteral("LED")).empty());
}

TEST(LEDWallMenus, PresetsWallsAndButtons) {
    // Four fixed presets; a known display adds its own size as the last entry, leaving the others
    // in place.
    EXPECT_EQ(signalPresets(std::nullopt).size(), 4u);
    const auto withDisplay = signalPresets(QSize(2560, 1600));
    ASSERT_EQ(withDisplay.size(), 5u);
    EXPECT_EQ(withDisplay[4].title, QStringLiteral("Come il display (2560×1600)"));
    EXPECT_EQ(withDisplay[3].title, QStringLiteral("DCI 4K 4096×2160"));
    EXPECT_EQ(withDisplay[3].width, 4096);

    LedRig r;
    EXPECT_EQ(displaySize(&r.rig.engine.outputs()[0], r.c.screens()), std::nullopt);  // no display
    r.connect(3, {3840, 2160});
    EXPECT_EQ(displaySize(&r.rig.engine.outputs()[0], r.c.screens()), QSize(3840, 2160));
    // The output keeps its displayID here, but the screen list no longer has that id, so the size
    // is unknown again instead of the last one seen.
    r.rig.displays.set({});
    r.c.refreshScreens();
    EXPECT_EQ(displaySize(&r.rig.engine.outputs()[0], r.c.screens()), std::nullopt);  // not connected

    ScreenLayout layout;
    layout.canvasWidth = 3000;
    layout.canvasHeight = 1000;
    StageScreen s;
    s.name = QStringLiteral("Wall");
    // The frame is in fractions of the canvas. On 3000 × 1000 the left edge is 0.1 × 3000 = 300
    // and the width 0.50025 × 3000 = 1500.75, rounded to 1501.
    s.frame = {0.1, 0, 0.50025, 0.5};
    layout.screens = {s};
    const auto walls = wallChoices(layout);
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(walls[0].title, QStringLiteral("Tela intera (3000×1000)"));
    EXPECT_EQ(walls[1].title, QStringLiteral("Schermo «Wall» (1501×500)"));
    EXPECT_EQ(walls[1].wall, (PixelRect{300, 0, 1501, 500}));

    struct Case {
        const char* name;
        double canvasW, canvasH;
        bool screens;
        PixelRect wall;
        bool shown;
    } cases[] = {
        {"canvas equals wall", 1920, 1080, false, {0, 0, 1920, 1080}, false},
        {"differs, no screens", 1920, 1080, false, {0, 0, 10, 10}, true},
        {"differs, with screens", 1920, 1080, true, {0, 0, 10, 10}, false},
    };
    // The button that sizes the canvas is offered when canvas and wall differ and the layout has
    // no screens; a single default screen is enough to hide it. Its place is between the first and
    // the last button, which stay where they are in all cases.
    for (const auto& c : cases) {
        ScreenLayout l;
        l.canvasWidth = c.canvasW;
        l.canvasHeight = c.canvasH;
        if (c.screens) l.screens = {StageScreen{}};
        PixelMap m;
        m.enabled = true;
        m.wall = c.wall;
        EXPECT_EQ(canvasButtonShown(l, m), c.shown) << c.name;
        EXPECT_EQ(buttons(l, m).contains(QStringLiteral("Tela grande come il wall")), c.shown) << c.name;
        EXPECT_EQ(buttons(l, m).first(), QStringLiteral("Disponi automaticamente"));
        EXPECT_EQ(buttons(l, m).last(), QStringLiteral("Aggiungi parte"));
    }
    // A wall less than a pixel wide counts as not chosen. Fractions are cut in the label, not
    // rounded: 5000.7 reads 5000.
    EXPECT_EQ(wallLabel({0, 0, 0.5, 100}), QStringLiteral("Scegli…"));
    EXPECT_EQ(wallLabel({0, 0, 5000.7, 1080}), QStringLiteral("5000×1080 px"));
    // A received show can hold any number: written, never converted out of range.
    EXPECT_EQ(wallLabel({0, 0, 1e300, 1080}), QStringLiteral("1000000000000000×1080 px"));
    PixelMap huge;
    huge.outputWidth = 1e300;
    EXPECT_EQ(PixelMapPreview::place(huge, {300, 150}).label, QStringLiteral("Segnale 1000000000000000×1080"));
}

TEST(LEDWallActions, AutomaticLayoutReplacesThePartsAndLogsItsNote) {
    LedRig r;
    LEDWallEditing led(r.c, r.output.id);
    PixelMap m;
    m.enabled = true;
    m.wall = {0, 0, 5000, 540};
    // The signal is 1920 wide by default and holds three whole cabinets of 500, so a part is 1500
    // wide rather than 1920, and 5000 px need four parts.
    m.cabinetWidth = 500;
    m.slices = {slice("Vecchia", {}, 0, 0)};
    r.setMap(m);
    led.autoFold();
    const auto after = r.map().slices;
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].source.width, 1500);  // cut on cabinet edges
    ASSERT_TRUE(led.foldNote());
    // The log holds exactly the note the section shows, once.
    EXPECT_EQ(r.rig.logTexts(QStringLiteral("LED")), std::vector<QString>{*led.foldNote()});

    // A fold that proposes nothing leaves the parts but still explains.
    led.setWall({0, 0, 0, 0});
    led.autoFold();
    EXPECT_EQ(r.map().slices, after);
    EXPECT_EQ(*led.foldNote(), QStringLiteral("Indica la grandezza del LED wall"));
    EXPECT_EQ(r.rig.logTexts(QStringLiteral("LED")).size(), 2u);

    // Choosing the wall stores it, then lays it out.
    led.chooseWall({QStringLiteral("Tela"), {0, 0, 1920, 1080}});
    ASSERT_EQ(r.map().slices.size(), 1u);
    EXPECT_EQ(r.map().slices[0].source, (PixelRect{0, 0, 1920, 1080}));
}

// The canvas takes the wall's size with each side kept between 16 and 16384; the wall's position
// plays no part. A width that is not a number ends at the lower limit, 16.
TEST(LEDWallActions, CanvasLikeTheWallStaysWithinCanvasBounds) {
    struct Case {
        PixelRect wall;
        QSizeF canvas;
    } cases[] = {
        {{40, 30, 10, 10}, {16, 16}},
        {{0, 0, 5000, 1080}, {5000, 1080}},
        {{0, 0, 20000, 1080}, {16384, 1080}},
        {{0, 0, NAN, 1080}, {16, 1080}},
    };
    for (const auto& c : cases) EXPECT_EQ(canvasLikeWall(c.wall), c.canvas) << c.wall.width;
    LedRig r;
    LEDWallEditing led(r.c, r.output.id);
    PixelMap m;
    m.wall = {40, 30, 10, 10};
    r.setMap(m);
    led.canvasLikeWall();
    EXPECT_EQ(r.rig.engine.layout().canvasWidth, 16);
    EXPECT_EQ(r.rig.engine.layout().canvasHeight, 16);
    // The wall moves to the canvas origin but keeps its own 10 × 10, although the canvas could not
    // go below 16.
    EXPECT_EQ(r.map().wall, (PixelRect{0, 0, 10, 10}));
}

// A new part starts at the wall's origin and is as large as the wall, but no larger than the
// signal: 5000 becomes 1920 and 2000 becomes 1080. It is placed at 0, 0 of the signal. An empty
// wall gives an empty part.
TEST(LEDWallActions, AddingAndRemovingParts) {
    struct Case {
        PixelRect wall;
        PixelRect source;
    } cases[] = {
        {{100, 0, 5000, 1080}, {100, 0, 1920, 1080}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{5, 6, 300, 2000}, {5, 6, 300, 1080}},
    };
    for (const auto& c : cases) {
        PixelMap m;
        m.wall = c.wall;
        const PixelSlice s = addedPart(m);
        EXPECT_EQ(s.source, c.source);
        EXPECT_EQ(s.x, 0);
        EXPECT_EQ(s.y, 0);
        EXPECT_EQ(s.name, QStringLiteral("Parte 1"));
    }
    LedRig r;
    LEDWallEditing led(r.c, r.output.id);
    led.addPart();
    led.addPart();
    const auto two = r.map().slices;
    EXPECT_EQ(two[1].name, QStringLiteral("Parte 2"));
    // The name is the number of parts plus one. Removing "Parte 1" leaves one part, so the next is
    // called "Parte 2" again; code that needs a certain part must go by id.
    led.removePart(two[0].id);
    led.addPart();
    const auto now = r.map().slices;
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].name, now[1].name);  // both "Parte 2", distinct by id
    EXPECT_NE(now[0].id, now[1].id);
}

TEST(LEDWallActions, AMissingOutputShowsTheDefaultMapAndWritesNothing) {
    LedRig r;
    // An id that belongs to no output, as when the output is removed while its section is open.
    // Reading falls back to the default map and edits are dropped instead of reaching another
    // output.
    LEDWallEditing led(r.c, QUuid::createUuid());
    EXPECT_EQ(led.map(), defaultMap());
    const auto before = r.rig.engine.outputs();
    led.setEnabled(true);
    led.addPart();
    led.canvasLikeWall();
    EXPECT_EQ(r.rig.engine.outputs(), before);
}

TEST(LEDWallWarning, OverflowingPartsAreNamed) {
    struct Case {
        const char* name;
        PixelSlice s;
        bool listed;
    } cases[] = {
        {"inside", slice("A", {0, 0, 1920, 1080}, 0, 0), false},
        {"x −1", slice("A", {0, 0, 10, 10}, -1, 0), true},
        {"y −1", slice("A", {0, 0, 10, 10}, 0, -1), true},
        {"right edge 0.5 beyond", slice("A", {0, 0, 100.5, 10}, 1820, 0), false},
        {"right edge 0.6 beyond", slice("A", {0, 0, 100.6, 10}, 1820, 0), true},
        {"bottom edge 0.6 beyond", slice("A", {0, 0, 10, 100.6}, 0, 980), true},
    };
    for (const auto& c : cases) {
        PixelMap m;
        m.slices = {c.s};
        EXPECT_EQ(overflowWarning(m).has_value(), c.listed) << c.name;
    }
    PixelMap m;
    m.slices = {slice("Alto", {0, 0, 10, 10}, -1, 0), slice("Ok", {0, 0, 10, 10}, 0, 0),
                slice("Basso", {0, 0, 10, 10}, 0, 2000)};
    // Names come in the order of the parts, joined by commas, without those that fit. The sentence
    // keeps its singular form for several names.
    EXPECT_EQ(overflowWarning(m), QStringLiteral("Alto, Basso esce dal segnale: il processore non la riceve."));
}

TEST(PixelMapPreviewPlace, SignalAndPartsAreScaledIntoTheView) {
    PixelMap m;
    m.outputWidth = 3840;
    m.outputHeight = 1080;
    auto p = PixelMapPreview::place(m, {300, 150});
    // The smaller of 300 / 3840 and 150 / 1080 is used, so the whole signal fits. The height is
    // then 1080 × 0.078125 = 84.375, and half of the remaining 65.625 goes above it: 32.8125.
    EXPECT_DOUBLE_EQ(p.scale, 300.0 / 3840);
    EXPECT_DOUBLE_EQ(p.signal.width(), 300);
    EXPECT_DOUBLE_EQ(p.signal.height(), 84.375);
    EXPECT_DOUBLE_EQ(p.signal.top(), 32.8125);
    EXPECT_TRUE(p.parts.empty());
    EXPECT_EQ(p.label, QStringLiteral("Segnale 3840×1080"));

    // A side of 0 counts as 1, which avoids a division by zero. The 1 × 1 signal becomes a square
    // of 150, centred at (300 − 150) / 2 = 75.
    m.outputWidth = 0;
    m.outputHeight = 0;
    p = PixelMapPreview::place(m, {300, 150});
    EXPECT_EQ(p.label, QStringLiteral("Segnale 1×1"));
    EXPECT_EQ(p.signal, QRectF(75, 0, 150, 150));

    // The scale is now 0.3 and the signal fills the view exactly, so a part of 100 × 50 becomes 30
    // × 15 and the third one starts at 200 × 0.3 = 60.
    m.outputWidth = 1000;
    m.outputHeight = 500;
    for (int i = 0; i < 9; ++i) m.slices.push_back(slice(QStringLiteral("P%1").arg(i), {0, 0, 100, 50}, i * 100, 0));
    // Lands at −60, outside the signal. The preview must not clip or move it, so that the user
    // sees what the warning is about.
    m.slices[1].x = -200;
    p = PixelMapPreview::place(m, {300, 150});
    ASSERT_EQ(p.parts.size(), 9u);
    EXPECT_EQ(p.parts[0].rect, QRectF(0, 0, 30, 15));
    EXPECT_EQ(p.parts[2].rect, QRectF(60, 0, 30, 15));
    EXPECT_LT(p.parts[1].rect.left(), p.signal.left());  // drawn where it falls
    // Colours go by the part's position in the list and repeat: the ninth part has the first one's
    // colour again.
    EXPECT_EQ(p.parts[8].color, p.parts[0].color);
    EXPECT_NE(p.parts[1].color, p.parts[0].color);
    EXPECT_EQ(p.parts[0].color, StageScreen::palette()[0]);
}

TEST(PixelMapPreviewPaint, BlackSignalColouredPartsAndGrayOutline) {
    PixelMap m;
    m.outputWidth = 200;
    m.outputHeight = 100;
    m.slices = {slice(QString(), {0, 0, 100, 100}, 100, 0)};
    // The scale is 2 and the signal fills the image. The part covers x from 200 to 400, so (100,
    // 100) is bare signal and (300, 100) the middle of the part.
    const QImage img = PixelMapPreview::image(m, {400, 200});
    EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::black));          // signal, no part
    EXPECT_EQ(img.pixelColor(5, 2).alpha(), 255);                     // inside the outline
    EXPECT_EQ(img.pixelColor(200, 0).alpha() > 0, true);
    const QColor part = img.pixelColor(300, 100);
    const QColor c = StageScreen::palette()[0];
    // The part is painted at 45 % over the black signal, which leaves 0.45 of each colour channel;
    // the 3 allows for rounding.
    EXPECT_NEAR(part.red(), c.red() * 0.45, 3);
    EXPECT_NEAR(part.blue(), c.blue() * 0.45, 3);
    m.slices.clear();
    // The height now sets the scale, still 2, so the signal is 200 wide and lies from 100 to 300.
    // The column at 10 is outside it and stays fully transparent.
    m.outputWidth = 100;  // narrower than the view: transparent at the sides
    EXPECT_EQ(PixelMapPreview::image(m, {400, 200}).pixelColor(10, 100).alpha(), 0);
}

}  // namespace
}  // namespace zevor
