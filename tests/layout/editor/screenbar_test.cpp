// The tiles of the "SCHERMI" bar from the layout, the targets, the clips on
// air and the work mode.
#include "layout/editor/ScreenBarModel.h"

#include <gtest/gtest.h>

using namespace zevor;

namespace {

// The id is left as StageScreen sets it; tests read it back from the layout to build targets and
// clips.
StageScreen screen(const char* name, NormRect frame, bool enabled = true) {
    StageScreen s;
    s.name = QString::fromUtf8(name);
    s.frame = frame;
    s.enabled = enabled;
    return s;
}

// An empty screens list means the clip belongs to the tile for all screens, and an empty number
// gives a cue that has nothing to show in the texts.
ClipState clip(const char* number, std::vector<QUuid> screens, bool fadingOut = false) {
    ClipState c;
    c.cue.number = QString::fromUtf8(number);
    c.screens = std::move(screens);
    c.fadingOut = fadingOut;
    return c;
}

}  // namespace

TEST(ScreenBarTiles, SizesFollowTheAspectWithinTheirBounds) {
    // The thumbnail is 56 high and as wide as the aspect asks, held between 30 and 200: 0.25 gives
    // 14, so 30; 5 gives 280, so 200. NaN counts as 16:9. The tile is as wide as its thumbnail but
    // at least 110.
    struct Case {
        double aspect, thumb, tile;
    } cases[] = {{0.25, 30, 110}, {5, 200, 200}, {16.0 / 9, 56 * 16.0 / 9, 110}, {2.5, 140, 140}, {NAN, 56 * 16.0 / 9, 110}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(screenBar::thumbnailWidth(c.aspect), c.thumb) << c.aspect;
        EXPECT_DOUBLE_EQ(screenBar::tileWidth(screenBar::thumbnailWidth(c.aspect)), c.tile) << c.aspect;
    }
    // A screen's aspect is measured in canvas pixels.
    ScreenLayout l;
    // On a square canvas the two frames are 250 x 1000 and 1000 x 200 pixels, aspects 0.25 and 5,
    // which hit both bounds.
    l.canvasWidth = 1000;
    l.canvasHeight = 1000;
    l.screens = {screen("Alto", {0, 0, 0.25, 1}), screen("Largo", {0, 0, 1, 0.2})};
    const auto bar = screenBar::make(l, {}, {}, WorkMode::program);
    // Two screens give three tiles: tile 0 stands for all screens, so screen i is at tile i + 1.
    ASSERT_EQ(bar.tiles.size(), 3u);
    EXPECT_EQ(bar.tiles[1].thumbnailWidth, 30);
    EXPECT_EQ(bar.tiles[2].thumbnailWidth, 200);
    EXPECT_EQ(bar.tiles[2].tileWidth, 200);
}

TEST(ScreenBarTiles, TargetsOnAirTextsAndTheOffVeil) {
    ScreenLayout l;
    l.screens = {screen("Sinistra", {0, 0, 0.5, 1}), screen("Destra", {0.5, 0, 0.5, 1}, false)};
    const QUuid left = l.screens[0].id, right = l.screens[1].id;
    const std::vector<ClipState> clips = {clip("3", {left}), clip("9", {}), clip("", {left}), clip("7", {left, right}),
                                          clip("5", {left}, true)};

    auto bar = screenBar::make(l, {}, clips, WorkMode::prepare);
    ASSERT_EQ(bar.tiles.size(), 3u);
    // No targets at all means every screen, so the first tile is marked.
    EXPECT_TRUE(bar.tiles[0].isTarget);
    EXPECT_FALSE(bar.tiles[1].isTarget);
    EXPECT_EQ(bar.tiles[0].name, QStringLiteral("Tutti gli schermi"));
    // Only the clip without a screens list counts here; "7" names both screens and still goes
    // under their own tiles.
    EXPECT_EQ(bar.tiles[0].help, QStringLiteral("In onda: 9"));
    // The clip without a number is skipped, and so is "9", which is shown under the first tile
    // only.
    EXPECT_EQ(bar.tiles[1].help, QStringLiteral("In onda: 3, 7"));  // the one fading out is left out
    EXPECT_TRUE(bar.tiles[1].dot);
    // A screen that is off still lists what would play on it.
    EXPECT_EQ(bar.tiles[2].help, QStringLiteral("In onda: 7"));
    EXPECT_TRUE(bar.tiles[2].off);
    EXPECT_FALSE(bar.tiles[1].off);
    EXPECT_EQ(bar.tiles[2].eyeHelp, QStringLiteral("Riaccendi lo schermo"));
    EXPECT_EQ(bar.tiles[1].eyeHelp, QStringLiteral("Spegni lo schermo (nero)"));
    EXPECT_TRUE(bar.tiles[0].eyeHelp.isEmpty());
    EXPECT_EQ(bar.tiles[0].color, QColor(Qt::white));
    EXPECT_EQ(bar.tiles[1].color, l.screens[0].color());

    // The only clip on this screen has no number, so there is nothing to name: the text is "Nero"
    // and the dot stays away.
    bar = screenBar::make(l, {right}, {clip("", {right})}, WorkMode::program);
    EXPECT_FALSE(bar.tiles[0].isTarget);
    EXPECT_TRUE(bar.tiles[2].isTarget);
    EXPECT_EQ(bar.tiles[2].help, QStringLiteral("Nero"));
    EXPECT_FALSE(bar.tiles[2].dot);
}

TEST(ScreenBarTiles, TheAddButtonIsAbsentInLiveOnly) {
    ScreenLayout empty;
    for (WorkMode m : kAllWorkModes) {
        const auto bar = screenBar::make(empty, {}, {}, m);
        // The tile for all screens is there even when the layout is empty.
        EXPECT_EQ(bar.tiles.size(), 1u);
        EXPECT_EQ(bar.addButton, m != WorkMode::live);
    }
}
