/*
 * Checks the rules behind the surface and mask lists and the nudge pad on plain values, with no
 * controller or engine. Presets become named surfaces and masks whose number comes from the list
 * they are about to join, so callers pass the current list and append the result. The point rules
 * yield an index and a position first and change the list in a second call, which checks the index
 * again. Canvas positions and pixel steps are turned into fractions of the picture that stay
 * finite for empty sizes.
 */
#include "mapping/MappingItems.h"
#include "mapping/NudgeRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zevor;
namespace I = zevor::MappingItems;

// The number is one more than the count of existing names that begin with the base, and the bare
// base is used when there are none. "Centro 2" and "Centro 3" make two, so the next is "Centro 3"
// again: gaps are not filled and names may repeat. The comparison respects case and looks only at
// the beginning.
TEST(MappingItems, PresetNamesAreNumberedByPrefix) {
    struct Case {
        const char* what;
        QString base;
        QStringList existing;
        QString name;
    } cases[] = {
        {"first", "Centro", {}, "Centro"},
        {"second", "Centro", {"Centro"}, "Centro 2"},
        {"third", "Centro", {"Centro", "Centro 2"}, "Centro 3"},
        {"after deleting the first of three", "Centro", {"Centro 2", "Centro 3"}, "Centro 3"},
        {"renamed beginning with the base", "Destra", {"Destra del palco"}, "Destra 2"},
        {"case matters", "Destra", {"destra"}, "Destra"},
        {"prefix only, not inside", "Maschera", {"La Maschera"}, "Maschera"},
        {"other names do not count", "Fascia alta", {"Fascia bassa", "Fascia alta"}, "Fascia alta 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(I::numberedName(c.base, c.existing), c.name) << c.what;
}

// Corners run clockwise from the top left. They are compared with a tolerance here, whereas the
// mask presets further down are compared exactly.
TEST(MappingItems, SurfacePresetsAddNumberedRectangles) {
    struct Case {
        const char* item;
        QString name;
        std::vector<NormPoint> corners;
    } cases[] = {
        {"Metà sinistra", "Sinistra", {{0.05, 0.1}, {0.45, 0.1}, {0.45, 0.9}, {0.05, 0.9}}},
        {"Metà destra", "Destra", {{0.55, 0.1}, {0.95, 0.1}, {0.95, 0.9}, {0.55, 0.9}}},
        {"Al centro", "Centro", {{0.3, 0.25}, {0.7, 0.25}, {0.7, 0.75}, {0.3, 0.75}}},
        {"Schermo intero", "Superficie", unitSquare()},
    };
    for (const auto& c : cases) {
        const auto* preset = I::surfacePresetNamed(QString::fromUtf8(c.item));
        ASSERT_TRUE(preset) << c.item;
        // With an empty list the preset gives its bare name, without a number.
        const MappingSurface s = I::surfaceFromPreset(*preset, {});
        EXPECT_EQ(s.name, c.name);
        ASSERT_EQ(s.corners.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(s.corners[i].x, c.corners[i].x, 1e-12) << c.item;
            EXPECT_NEAR(s.corners[i].y, c.corners[i].y, 1e-12) << c.item;
        }
        EXPECT_EQ(s.warp, Warp{});
    }
    // Three "Al centro": Centro, Centro 2, Centro 3, each with a fresh id.
    const auto* centre = I::surfacePresetNamed(QStringLiteral("Al centro"));
    std::vector<MappingSurface> list;
    // The growing list is passed in each time; with an empty one all three would be called
    // "Centro".
    for (int i = 0; i < 3; ++i) list.push_back(I::surfaceFromPreset(*centre, list));
    EXPECT_EQ(list[2].name, QStringLiteral("Centro 3"));
    EXPECT_NE(list[0].id, list[1].id);
    EXPECT_FALSE(I::surfacePresetNamed(QStringLiteral("Tutto")));
}

// The result is the box around the corners, listed clockwise from the top left whatever the order
// of the input. An empty list has no box and gives an empty list, not a rectangle at zero.
TEST(MappingItems, ResetToRectangleTakesTheBoundingBox) {
    struct Case {
        const char* what;
        std::vector<NormPoint> corners, rect;
    } cases[] = {
        {"skewed",
         {{0.25, 0.5}, {0.75, 0.25}, {0.875, 0.75}, {0.125, 0.625}},
         {{0.125, 0.25}, {0.875, 0.25}, {0.875, 0.75}, {0.125, 0.75}}},
        {"already a rectangle", unitSquare(), unitSquare()},
        {"empty list stays empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(I::boundingRectangle(c.corners), c.rect) << c.what;
}

// Cues without a surface or with another one do not count. The word stays "cue" for any number, so
// there is no plural to choose.
TEST(MappingItems, CueCountsAsShown) {
    const QUuid s = QUuid::createUuid(), other = QUuid::createUuid();
    struct Case {
        std::vector<std::optional<QUuid>> cues;
        QString text;
    } cases[] = {
        {{}, "0 cue"},
        {{s, std::nullopt, other}, "1 cue"},
        {{s, s, s, other}, "3 cue"},
    };
    for (const auto& c : cases) EXPECT_EQ(I::cueCountText(I::cueCount(s, c.cues)), c.text);
}

// In double arithmetic 0.35 + 0.3 is 0.6499999999999999 and not 0.65. The points are compared with
// ==, so a preset written with the rounded literal would fail here.
TEST(MappingItems, MaskPresetsAreExactDoubleSums) {
    struct Case {
        const char* item;
        QString name;
        std::vector<NormPoint> points;
    } cases[] = {
        {"Rettangolo al centro",
         "Maschera",
         {{0.35, 0.35}, {0.6499999999999999, 0.35}, {0.6499999999999999, 0.6499999999999999},
          {0.35, 0.6499999999999999}}},
        {"Fascia in alto", "Fascia alta", {{0, 0}, {1, 0}, {1, 0.12}, {0, 0.12}}},
        {"Fascia in basso", "Fascia bassa", {{0, 0.88}, {1, 0.88}, {1, 1}, {0, 1}}},
        {"Lato sinistro", "Lato sinistro", {{0, 0}, {0.1, 0}, {0.1, 1}, {0, 1}}},
        {"Lato destro", "Lato destro", {{0.9, 0}, {1, 0}, {1, 1}, {0.9, 1}}},
    };
    for (const auto& c : cases) {
        const auto* preset = I::maskPresetNamed(QString::fromUtf8(c.item));
        ASSERT_TRUE(preset) << c.item;
        const MappingMask m = I::maskFromPreset(*preset, {});
        EXPECT_EQ(m.name, c.name);
        EXPECT_TRUE(m.enabled);
        EXPECT_EQ(m.points, c.points) << c.item << " (exact, not rounded)";
    }
    // Guards the expectation above: it shows that the long literals are needed and are not a slip.
    EXPECT_NE(0.35 + 0.3, 0.65);

    // Maschera, Maschera 2; the first deleted, the next counts one name.
    const auto* centre = I::maskPresetNamed(QStringLiteral("Rettangolo al centro"));
    std::vector<MappingMask> list;
    list.push_back(I::maskFromPreset(*centre, list));
    list.push_back(I::maskFromPreset(*centre, list));
    EXPECT_EQ(list[1].name, QStringLiteral("Maschera 2"));
    // Only "Maschera 2" is left. One name begins with the base, so the next mask is number 2 once
    // more.
    list.erase(list.begin());
    EXPECT_EQ(I::maskFromPreset(*centre, list).name, QStringLiteral("Maschera 2"));
}

TEST(MappingItems, MaskPointIndexRules) {
    const std::vector<NormPoint> right{{0.9, 0}, {1, 0}, {1, 1}, {0.9, 1}};
    // The new point is the midpoint between the selected point and the next, and goes right behind
    // the selected one. After the last point the edge closes to the first: (0.9, 1) and (0.9, 0)
    // give (0.9, 0.5) at index 4. A selection past the end, such as 7, is treated as the last
    // point.
    struct Add {
        const char* what;
        std::vector<NormPoint> points;
        int selected;
        int index;
        NormPoint point;
    } adds[] = {
        {"after point 2 of Lato destro", right, 1, 2, {1, 0.5}},
        {"after the last: midpoint back to the first, at the end", right, 3, 4, {0.9, 0.5}},
        {"selection past a shorter mask works on the last", right, 7, 4, {0.9, 0.5}},
        {"one point: its own midpoint", {{0.2, 0.4}}, 0, 1, {0.2, 0.4}},
    };
    for (const auto& c : adds) {
        auto pts = c.points;
        const auto ins = I::maskMidpointAfter(pts, c.selected);
        ASSERT_TRUE(ins) << c.what;
        EXPECT_EQ(ins->index, c.index) << c.what;
        I::insert(pts, *ins);
        ASSERT_EQ(pts.size(), c.points.size() + 1) << c.what;
        EXPECT_EQ(pts[size_t(c.index)], c.point) << c.what;
    }
    // A mask without points has no edge to split.
    EXPECT_FALSE(I::maskMidpointAfter({}, 0));
    // An insertion beyond the stored list changes nothing.
    auto three = std::vector<NormPoint>(right.begin(), right.begin() + 3);
    // An index equal to the size appends, as the rows with index 4 above show. 5 on three points
    // lies beyond that and is ignored.
    I::insert(three, {5, {0.5, 0.5}});
    EXPECT_EQ(three.size(), 3u);

    // A removal needs at least four points and an index inside the list; otherwise the points stay
    // as they are. The count cannot exceed 4 here, since the points are taken from the four of the
    // right band.
    struct Remove {
        const char* what;
        size_t count;
        int selected;
        size_t left;
        int removed;  // index that went, −1 none
    } removes[] = {
        {"three-point mask keeps its points", 3, 0, 3, -1},
        {"four points, first selected", 4, 0, 3, 0},
        {"four points, third selected", 4, 2, 3, 2},
        {"index past the end", 4, 4, 4, -1},
        {"negative index", 4, -1, 4, -1},
    };
    for (const auto& c : removes) {
        auto pts = std::vector<NormPoint>(right.begin(), right.begin() + long(c.count));
        EXPECT_EQ(I::canRemovePoint(pts.size()), c.count >= 4) << c.what;
        I::removePoint(pts, c.selected);
        EXPECT_EQ(pts.size(), c.left) << c.what;
        if (c.removed >= 0) {
            // Comparing the remaining points, not just their number, proves that the right one
            // went.
            auto want = std::vector<NormPoint>(right.begin(), right.begin() + long(c.count));
            want.erase(want.begin() + c.removed);
            EXPECT_EQ(pts, want) << c.what;
        }
    }
    EXPECT_EQ(I::pointCountText(1), QStringLiteral("1 punti"));
    EXPECT_EQ(I::pointCountText(4), QStringLiteral("4 punti"));
}

// The position is divided by the canvas size and clamped to 0…1. Comparisons with NaN are false,
// so a plain clamp would let it through; it is turned into 0 on its own. That also covers a canvas
// of zero width, where 0/0 is NaN.
TEST(MappingItems, CanvasLocationsAreClampedAndNaNIsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double x, y, w, h;
        NormPoint p;
    } cases[] = {
        {"inside", 200, 100, 800, 400, {0.25, 0.25}},
        {"left of and below the canvas", -30, 900, 800, 400, {0, 1}},
        {"not a number", nan, 50, 800, 400, {0, 0.125}},
        {"zero width gives 0/0", 0, 100, 0, 400, {0, 0.25}},
        {"infinite location", inf, -inf, 800, 400, {1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(I::canvasToPoint(c.x, c.y, c.w, c.h), c.p) << c.what;
}

// The step is direction times pixels divided by the side of the output, and a side below 1 counts
// as 1. So 5 px to the left on a width of −10 gives −5 instead of 0.5, and a size of 0 × 0 never
// divides by zero.
TEST(NudgeRules, PixelStepsBecomeFractionsOfTheOutput) {
    namespace N = zevor::NudgeRules;
    struct Case {
        const char* what;
        int dx, dy, pixels;
        QSize size;
        NormPoint step;
    } cases[] = {
        {"5 px right on 1920 × 1080", 1, 0, 5, {1920, 1080}, {5.0 / 1920, 0}},
        {"5 px down on 1920 × 1080", 0, 1, 5, {1920, 1080}, {0, 5.0 / 1080}},
        {"20 px up-left on 4K", -1, -1, 20, {3840, 2160}, {-20.0 / 3840, -20.0 / 2160}},
        {"a display without size counts one pixel", 1, 1, 1, {0, 0}, {1, 1}},
        {"negative sides count one pixel", -1, 0, 5, {-10, 1080}, {-5, 0}},
    };
    for (const auto& c : cases) {
        const NormPoint s = N::normalisedStep(c.dx, c.dy, c.pixels, c.size);
        EXPECT_DOUBLE_EQ(s.x, c.step.x) << c.what;
        EXPECT_DOUBLE_EQ(s.y, c.step.y) << c.what;
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y)) << c.what;
    }
    EXPECT_NEAR(N::normalisedStep(1, 0, 5, {1920, 1080}).x, 0.0026042, 1e-7);
    // The sum is −0.01 and 1.01 before clamping, so a point in the bottom left corner stays
    // exactly where it is.
    EXPECT_EQ(N::moved({0, 1}, {-0.01, 0.01}), (NormPoint{0, 1}));
    EXPECT_EQ(N::helpText(20), QStringLiteral("Sposta di 20 px"));
}
