// The projector side of the mapping window without widgets: the display
// picker, the shared-display warning, the canvas portion, the blend rows,
// the region write and the tiling of the canvas across the outputs.

#include "control/ControllerRig.h"
#include "mapping/ProjectorLogic.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

using namespace projector;

// An empty display means that none is assigned. The name is the same for each output built here,
// so the display tests differ only in display and window mode.
OutputConfig out(std::optional<uint32_t> display, bool windowed) {
    OutputConfig o(QStringLiteral("U"));
    o.displayID = display;
    o.windowed = windowed;
    return o;
}

// The count covers the full-screen outputs whose display equals that of the edited one, the edited
// one included when it is full screen itself. Having no display counts as a shared value too,
// which is why two outputs without one give 2. A windowed output is not counted, but when it is
// the edited one it still sees the others: on display 7 with two full-screen neighbours it gives
// 2.
TEST(ProjectorSection, SharedDisplayWarningCountsFullScreenOutputsOnTheSameDisplay) {
    struct Case {
        const char* name;
        std::vector<OutputConfig> outputs;
        size_t edited;
        int count;
    } cases[] = {
        {"two without display, not windowed", {out({}, false), out({}, false)}, 0, 2},
        {"two windowed on one display", {out(7, true), out(7, true)}, 0, 0},
        {"three on A, two windowed", {out(7, true), out(7, true), out(7, false)}, 0, 1},
        {"edited windowed, two others share", {out(7, true), out(7, false), out(7, false)}, 0, 2},
        {"different displays", {out(7, false), out(8, false)}, 1, 1},
        {"display and none", {out(7, false), out({}, false)}, 1, 1},
    };
    for (const auto& c : cases) {
        const auto& edited = c.outputs[c.edited];
        EXPECT_EQ(sharedDisplayCount(c.outputs, edited), c.count) << c.name;
        // A count of 1 is a lone full-screen output and needs no warning, so the text appears from
        // 2 upwards.
        EXPECT_EQ(sharedDisplayWarning(c.outputs, edited).has_value(), c.count >= 2) << c.name;
    }
    EXPECT_EQ(*sharedDisplayWarning({out({}, false), out({}, false)}, out({}, false)),
              QStringLiteral("Più uscite sullo stesso display: a tutto schermo va solo la prima, le altre in finestra."));
}

// The row is hidden for the whole canvas, with a small tolerance: an offset of 0.00009 still
// counts as whole, while 0.0002 brings the row back even though it rounds to 100% × 100%. Rounding
// is to the nearest percent with halves going up, so 0.335 is 33.5 and shows 34%. A huge width
// such as 1e300 must still give a bounded number.
TEST(ProjectorSection, CanvasPortionSummaryRoundsHalvesUp) {
    struct Case {
        NormRect region;
        bool advanced;
        std::optional<QString> row;
    } cases[] = {
        {{0, 0, 1, 1}, false, std::nullopt},
        {{0.00009, -0.00009, 1.00009, 0.99991}, false, std::nullopt},
        {{0.0002, 0, 1, 1}, false, QStringLiteral("100% × 100%")},
        {{0.5, 0, 0.5, 1}, false, QStringLiteral("50% × 100%")},
        {{0, 0, 0.55, 1}, false, QStringLiteral("55% × 100%")},
        {{0, 0, 0.335, 1}, false, QStringLiteral("34% × 100%")},
        {{0, 0, 1e300, 1}, false, QStringLiteral("1000000000000000% × 100%")},
        {{0, 0.5, 1, 0.5}, false, QStringLiteral("100% × 50%")},
        {{0.5, 0, 0.5, 1}, true, std::nullopt},  // numbers edited below instead
    };
    for (const auto& c : cases)
        EXPECT_EQ(portionRow(c.region, c.advanced), c.row)
            << c.region.x << " " << c.region.y << " " << c.region.width << " " << c.region.height;
}

TEST(ProjectorSection, DisplayPickerEntriesAndSelection) {
    // The ids 11 and 22 are far from the list positions, so mixing up an id with an index would
    // fail here.
    const std::vector<ScreenInfo> screens{{11, QStringLiteral("DELL U2720Q"), {3840, 2160}, true},
                                          {22, QStringLiteral("HDMI-1"), {1920, 1080}, false}};
    // Entry 0 is the choice of no display, so the screen at position i sits at entry i + 1. The
    // selection and the lookup below both depend on this shift: display 22 is at position 1 and
    // therefore at entry 2.
    EXPECT_EQ(displayEntries(screens),
              (QStringList{QStringLiteral("Nessuno"), QStringLiteral("DELL U2720Q — 3840×2160 (principale)"),
                           QStringLiteral("HDMI-1 — 1920×1080")}));
    EXPECT_EQ(displayEntryIndex(out({}, false), screens), 0);
    EXPECT_EQ(displayEntryIndex(out(22, false), screens), 2);
    EXPECT_EQ(displayEntryIndex(out(99, false), screens), -1);  // not connected: nothing selected
    EXPECT_EQ(displayOfEntry(0, screens), std::nullopt);
    EXPECT_EQ(displayOfEntry(1, screens), 11u);
    // Two screens fill entries 0 to 2. An index past the end reads as no display, the same answer
    // as entry 0.
    EXPECT_EQ(displayOfEntry(3, screens), std::nullopt);
}

TEST(ProjectorSection, WritesGoThroughTheControllerAndStoreOnlyChanges) {
    test::Rig rig;
    auto& c = rig.make();
    rig.displays.set({{11, QStringLiteral("HDMI-1"), {1920, 1080}, false}});
    // The controller was made before the screen list was set, so it has to reread the screens
    // before c.screens() can turn entry 1 into display 11.
    c.refreshScreens();
    // The output starts on a display that is not connected, with a remembered name that matches no
    // screen, so a leftover of either value would show after the next writes.
    OutputConfig o = out(99, false);
    o.displayName = QStringLiteral("Vecchio");
    rig.engine.setOutputs({o});
    c.setIsDirty(false);

    setName(c, o.id, QStringLiteral("  Sala "));  // as typed
    EXPECT_EQ(rig.engine.outputs()[0].name, QStringLiteral("  Sala "));
    // Choosing a display stores its id and its name together, and choosing entry 0 clears both, so
    // a name never outlives the display it belonged to here.
    c.setDisplay(displayOfEntry(1, c.screens()), o.id);
    EXPECT_EQ(rig.engine.outputs()[0].displayID, 11u);
    EXPECT_EQ(rig.engine.outputs()[0].displayName, QStringLiteral("HDMI-1"));
    c.setDisplay(displayOfEntry(0, c.screens()), o.id);
    EXPECT_EQ(rig.engine.outputs()[0].displayID, std::nullopt);
    EXPECT_EQ(rig.engine.outputs()[0].displayName, std::nullopt);

    // The writes above changed the output, so the flag is cleared first. The next three writes
    // repeat stored values and must leave it clear.
    c.setIsDirty(false);
    setFlip(c, o.id, true, false);  // already so
    setWindowed(c, o.id, false);
    setBlend(c, o.id, BlendField::left, 0);
    EXPECT_FALSE(c.isDirty());
    // Flipping on and then off ends at the starting value, yet the show stays dirty: the flag
    // records that a write changed something, not that the result differs from the saved state.
    setFlip(c, o.id, true, true);
    setFlip(c, o.id, true, false);
    EXPECT_FALSE(rig.engine.outputs()[0].flipH);
    EXPECT_TRUE(c.isDirty());
}

// A slider tick is half a percent and the slider covers 0 to 50 %, so 0.1 / 0.55 = 0.1818 lands on
// tick 36. Stored values outside that range pin the slider to its end, while the text keeps
// showing the real number: 0.564 gives tick 100 and 56.4%.
TEST(EdgeBlending, WidthSlidersAndTheirTexts) {
    struct Case {
        double stored;
        int ticks;
        const char* text;
    } cases[] = {
        {0, 0, "0.0%"},       {0.125, 25, "12.5%"}, {0.1 / 0.55, 36, "18.2%"},
        {0.5, 100, "50.0%"},  {0.564, 100, "56.4%"}, {0.9, 100, "90.0%"},
        {-0.1, 0, "-10.0%"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blendTicks(c.stored), c.ticks) << c.stored;
        EXPECT_EQ(blendText(c.stored), QString::fromUtf8(c.text)) << c.stored;
    }
    // Touching the slider snaps to a multiple of 0.5 %.
    EXPECT_DOUBLE_EQ(blendFraction(blendTicks(0.1 / 0.55)), 0.18);
    // Going through the slider brings an oversized width back into range: 0.9 becomes tick 100,
    // which is 0.5.
    EXPECT_LE(blendFraction(blendTicks(0.9)), 0.5);
    // 2.2 and 2.0 have to lie on a tick, otherwise a trip through the slider would shift them.
    EXPECT_DOUBLE_EQ(gammaOfTicks(gammaTicks(2.2)), 2.2);
    EXPECT_DOUBLE_EQ(curveOfTicks(curveTicks(2.0)), 2.0);
    // Gamma shows two decimals and curve one, with the separator of the given locale, hence the
    // Italian comma.
    EXPECT_EQ(gammaText(2.2, QLocale(QLocale::Italian)), QStringLiteral("2,20"));
    EXPECT_EQ(curveText(2.0, QLocale::c()), QStringLiteral("2.0"));
}

TEST(EdgeBlending, RowsFollowTheToggleAndTheAdvancedView) {
    const auto labels = [](const std::vector<BlendRow>& rows) {
        QStringList l;
        for (const auto& r : rows) l << r.label;
        return l;
    };
    EdgeBlend b;
    b.left = 0.3;
    EXPECT_TRUE(blendRows(b, true).empty());  // off: only the toggle, whatever the widths
    b.enabled = true;
    // The four edges come first and in this order in both views, and the advanced view only
    // appends to them. That is why row 0 below is the left edge, with 0.3 shown as 30.0%.
    const QStringList four{"Sinistra", "Destra", "Alto", "Basso"};
    EXPECT_EQ(labels(blendRows(b, false)), four);
    EXPECT_EQ(labels(blendRows(b, true)), four + QStringList({"Gamma", "Curva"}));
    EXPECT_EQ(blendRows(b, false)[0].text, QStringLiteral("30.0%"));
}

// The size is limited to 0.02–1 before the position is limited to 0 up to 1 − size, so the region
// stays on the canvas. With x 0.8 and width 50 the width becomes 0.5 first, and x then drops to
// 0.5. In the other order x would be checked against the old width and the region would run over
// the edge. An input that is not a number changes nothing.
TEST(CanvasPortion, RegionWriteClampsTheSizeFirst) {
    using F = RegionField;
    struct Case {
        const char* name;
        NormRect before;
        F field;
        double percent;
        NormRect after;
    } cases[] = {
        {"width 1 → 0.02", {0, 0, 1, 1}, F::width, 1, {0, 0, 0.02, 1}},
        {"width 150 → 1, x to 0", {0.3, 0, 0.5, 1}, F::width, 150, {0, 0, 1, 1}},
        {"x 0.8 given width 50", {0.8, 0, 0.2, 1}, F::width, 50, {0.5, 0, 0.5, 1}},
        {"x 90 with width 0.5", {0, 0, 0.5, 1}, F::x, 90, {0.5, 0, 0.5, 1}},
        {"negative x", {0.2, 0, 0.5, 1}, F::x, -10, {0, 0, 0.5, 1}},
        {"y 100 with height 0.5", {0, 0, 1, 0.5}, F::y, 100, {0, 0.5, 1, 0.5}},
        {"height 0", {0, 0.4, 1, 0.5}, F::height, 0, {0, 0.4, 1, 0.02}},
        {"not a number", {0.1, 0.1, 0.5, 0.5}, F::x, std::nan(""), {0.1, 0.1, 0.5, 0.5}},
    };
    for (const auto& c : cases) {
        const NormRect r = regionWrite(c.before, c.field, c.percent);
        EXPECT_NEAR(r.x, c.after.x, 1e-12) << c.name;
        EXPECT_NEAR(r.y, c.after.y, 1e-12) << c.name;
        EXPECT_NEAR(r.width, c.after.width, 1e-12) << c.name;
        EXPECT_NEAR(r.height, c.after.height, 1e-12) << c.name;
    }
    // One decimal at most, dropped when it is zero.
    EXPECT_EQ(percentText(1.0 / 3, QLocale::c()), QStringLiteral("33.3"));
    EXPECT_EQ(percentText(0.5, QLocale::c()), QStringLiteral("50"));
}

TEST(CanvasPortion, QuickPortionsThenOneEntryPerScreen) {
    ScreenLayout layout;
    // Even an empty layout gives eight fixed portions. The size is asserted because the next lines
    // index into the list.
    ASSERT_EQ(portionEntries(layout).size(), 8u);
    EXPECT_EQ(portionEntries(layout)[4].title, QStringLiteral("Terzo centrale"));
    EXPECT_EQ(portionEntries(layout)[5].region, (NormRect{2.0 / 3, 0, 1.0 / 3, 1}));
    StageScreen a;
    a.name = QStringLiteral("Fondale");
    a.frame = {0.1, 0.2, 0.3, 0.4};
    StageScreen b;
    b.name = QStringLiteral("Spento");
    // A screen that is switched off still gets its entry. Screens follow the fixed portions in
    // layout order, starting at index 8.
    b.enabled = false;
    layout.screens = {a, b};
    const auto entries = portionEntries(layout);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[8].title, QStringLiteral("Schermo «Fondale»"));
    EXPECT_EQ(entries[8].region, a.frame);
    EXPECT_EQ(entries[9].title, QStringLiteral("Schermo «Spento»"));
}

// With overlap v as a fraction, n outputs of width w cover the canvas when n·w − (n − 1)·v = 1, so
// w = (1 + (n − 1)·v) / n. Three outputs at 10 % are 1.2 / 3 = 0.4 wide and start at 0, 0.3 and
// 0.6.
TEST(Tiling, RegionsAndBandsForSeveralOutputsAndOverlaps) {
    struct Case {
        int n;
        double overlap;
        double used;
        double width;
        // A fraction of the output's own width, not of the canvas: an overlap of 0.1 on an output
        // 0.4 wide is a band of 0.25.
        double band;
    } cases[] = {
        {2, 10, 10, 0.55, 0.1 / 0.55},
        {2, 0, 0, 0.5, 0},
        {2, 30, 30, 0.65, 0.3 / 0.65},
        {3, 10, 10, 0.4, 0.25},
        {3, 0, 0, 1.0 / 3, 0},
        {3, 25, 25, 0.5, 0.5},
        {4, 10, 10, 0.325, 0.1 / 0.325},
        {4, 20, 20, 0.4, 0.5},
    };
    for (const auto& c : cases) {
        const TilePlan plan = tilePlan(c.n, c.overlap);
        // Three outputs at 25 % and four at 20 % sit exactly on the limit, which must not be
        // reported as a reduction.
        EXPECT_FALSE(plan.reduced) << c.n << " " << c.overlap;
        EXPECT_DOUBLE_EQ(plan.overlapPercent, c.used);
        ASSERT_EQ(plan.tiles.size(), size_t(c.n));
        for (int k = 0; k < c.n; ++k) {
            const Tile& t = plan.tiles[size_t(k)];
            EXPECT_NEAR(t.region.x, k * (c.width - c.used / 100), 1e-12) << c.n << " " << k;
            EXPECT_EQ(t.region.y, 0);
            EXPECT_NEAR(t.region.width, c.width, 1e-12);
            EXPECT_EQ(t.region.height, 1);
            // Only edges with a neighbour get a band; the outer edges of the first and last output
            // stay at 0.
            EXPECT_NEAR(t.left, k > 0 ? c.band : 0, 1e-12) << c.n << " " << k;
            EXPECT_NEAR(t.right, k < c.n - 1 ? c.band : 0, 1e-12) << c.n << " " << k;
            EXPECT_EQ(t.enabled, c.band > 0);
        }
        // The last output ends at the canvas's right edge.
        EXPECT_NEAR(plan.tiles.back().region.x + plan.tiles.back().region.width, 1, 1e-12);
    }
}

// Over 100 ÷ (n + 1) % the first and the third projector would meet over the
// second: the overlap is lowered to that and the section says so.
TEST(Tiling, OverlapIsCappedBeforeThreeProjectorsLightOnePlace) {
    struct Case {
        int n;
        double asked;
        double cap;
        const char* note;
    } cases[] = {
        {3, 30, 25, "Sovrapposizione ridotta al 25 %: oltre, tre proiettori illuminerebbero la stessa zona."},
        {4, 30, 20, "Sovrapposizione ridotta al 20 %: oltre, tre proiettori illuminerebbero la stessa zona."},
        {4, 21, 20, "Sovrapposizione ridotta al 20 %: oltre, tre proiettori illuminerebbero la stessa zona."},
        {5, 30, 100.0 / 6, "Sovrapposizione ridotta al 16.7 %: oltre, tre proiettori illuminerebbero la stessa zona."},
    };
    for (const auto& c : cases) {
        const TilePlan plan = tilePlan(c.n, c.asked);
        EXPECT_TRUE(plan.reduced) << c.n;
        EXPECT_NEAR(plan.overlapPercent, c.cap, 1e-12) << c.n;
        // The locale is passed so that the decimal point in 16.7 does not depend on the machine
        // running the test.
        EXPECT_EQ(tilingNote(c.n, c.asked, QLocale::c()), QString::fromUtf8(c.note)) << c.n;
        // No point under three outputs: output k + 2 starts where output k ends, or later.
        for (size_t k = 0; k + 2 < plan.tiles.size(); ++k)
            EXPECT_GE(plan.tiles[k + 2].region.x, plan.tiles[k].region.x + plan.tiles[k].region.width - 1e-12);
        // The inner bands stay within what the width sliders show.
        for (const auto& t : plan.tiles) {
            // At the cap an output is twice as wide as the overlap, so its inner band is one half:
            // for three outputs 0.25 / 0.5. There is no tolerance here, so even a rounding error
            // above 0.5 fails.
            EXPECT_LE(t.left, 0.5);
            EXPECT_LE(t.right, 0.5);
        }
        EXPECT_NEAR(plan.tiles.back().region.x + plan.tiles.back().region.width, 1, 1e-12);
    }
    // Two outputs have no third one to meet, so 30 % passes without a note.
    EXPECT_FALSE(tilingNote(2, 30));
    EXPECT_FALSE(tilingNote(3, 25));
    EXPECT_EQ(overlapText(10), QStringLiteral("10%"));
}

TEST(Tiling, TilesEveryOutputKeepingTheRestAndASecondPressChangesNothing) {
    test::Rig rig;
    auto& c = rig.make();
    std::vector<OutputConfig> outs(3, OutputConfig(QStringLiteral("P")));
    // The vector is filled with copies of one output, id included, so each needs an id of its own
    // to be told apart.
    for (auto& o : outs) o.id = QUuid::createUuid();
    outs[1].blend.top = 0.2;
    outs[1].blend.gamma = 1.8;
    outs[1].region = {0, 0.25, 1, 0.5};
    outs[2].displayID = 5;
    rig.engine.setOutputs(outs);
    c.setIsDirty(false);

    tileOutputs(c, 10);
    const auto& o = rig.engine.outputs();
    EXPECT_NEAR(o[1].region.x, 0.3, 1e-12);
    EXPECT_EQ(o[1].region.y, 0);
    EXPECT_EQ(o[1].region.height, 1);
    EXPECT_NEAR(o[1].blend.left, 0.25, 1e-12);
    EXPECT_NEAR(o[1].blend.right, 0.25, 1e-12);
    // A tile spans the full canvas height, so the old top band is cleared along with the old
    // region. Gamma is not tied to an edge and is kept.
    EXPECT_EQ(o[1].blend.top, 0);
    EXPECT_EQ(o[1].blend.gamma, 1.8);
    EXPECT_TRUE(o[1].blend.enabled);
    EXPECT_EQ(o[2].displayID, 5u);
    EXPECT_TRUE(c.isDirty());

    c.setIsDirty(false);
    // A copy on purpose: a reference would compare the outputs with themselves after the second
    // press.
    const auto before = rig.engine.outputs();
    tileOutputs(c, 10);
    EXPECT_EQ(rig.engine.outputs(), before);
    EXPECT_FALSE(c.isDirty());

    tileOutputs(c, 0);
    for (const auto& out : rig.engine.outputs()) EXPECT_FALSE(out.blend.enabled);
}

}  // namespace
}  // namespace zevor
