// Editing outputs, mapping and the stage layout; adding stage screens;
// control monitors and the pane captions; display cards; the document split;
// the show audio device.
#include "ControllerRig.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// All test displays are 1920×1080, so expected positions and sizes below follow from that alone.
ScreenInfo display(uint32_t id, const char* name, bool main = false) {
    return ScreenInfo{id, QString::fromLatin1(name), QSize(1920, 1080), main};
}

// Compares whole strings, arguments included: "removeScreen" alone would not match a recorded
// "removeScreen <id>".
size_t count(const std::vector<std::string>& calls, const std::string& what) {
    return size_t(std::count(calls.begin(), calls.end(), what));
}

}  // namespace

TEST(LayoutEditing, OutputChangesStoreOnlyRealChangesAndRefreshWindowsForDisplayNameOrWindowed) {
    Rig r;
    auto& c = r.withCues(0);
    // The output is switched on before the calls are forgotten, so the showOutputs counts below
    // start from zero.
    c.storeOutputVisible(true);
    const QUuid id = r.engine.outputs().front().id;
    r.forget();
    // An edit that leaves the value as it was must not mark the show as changed, whether it writes
    // the same value back or does nothing.
    c.updateOutput(id, [](OutputConfig& o) { o.flipH = o.flipH; });
    c.updateMapping(std::nullopt, [](OutputMapping&) {});
    EXPECT_FALSE(c.isDirty());
    // Without an id the mapping edit goes to the first output. It marks the show as changed but
    // needs no new windows, so showOutputs is not called.
    c.updateMapping(std::nullopt, [](OutputMapping& m) { m.corners[0] = {0.1, 0.1}; });
    EXPECT_TRUE(c.isDirty());
    EXPECT_EQ(r.engine.outputs().front().mapping.corners[0], (NormPoint{0.1, 0.1}));
    EXPECT_EQ(count(r.windows.calls, "showOutputs"), 0u);
    c.updateOutput(id, [](OutputConfig& o) { o.name = QStringLiteral("Fondale"); });
    EXPECT_EQ(count(r.windows.calls, "showOutputs"), 1u);
    // An id that no output has is ignored: the count stays at the one call made by the rename.
    c.updateOutput(QUuid::createUuid(), [](OutputConfig& o) { o.name = QStringLiteral("x"); });
    EXPECT_EQ(count(r.windows.calls, "showOutputs"), 1u);
}

TEST(LayoutEditing, AddingAndRemovingOutputs) {
    Rig r;
    r.displays.set({display(1, "eDP-1", true), display(2, "HDMI-1"), display(3, "HDMI-2")});
    auto& c = r.withCues(0);
    auto outs = r.engine.outputs();
    // Display 2 is now taken and display 1 is the computer's main one, which leaves only display 3
    // for the next output.
    outs.front().displayID = 2;
    r.engine.setOutputs(outs);
    const QUuid second = c.addOutput();
    EXPECT_EQ(r.engine.outputs()[1].displayID, 3u);
    EXPECT_EQ(r.engine.outputs()[1].name, QStringLiteral("Uscita 2"));
    // The main display is not offered even though no output uses it, so the third output starts in
    // a window with no display.
    c.addOutput();
    EXPECT_TRUE(r.engine.outputs()[2].windowed);  // no free display left
    EXPECT_FALSE(r.engine.outputs()[2].displayID);

    // Removing an output frees the cues that played on its surfaces.
    MappingSurface surface;
    c.updateMapping(second, [&](OutputMapping& m) { m.surfaces = {surface}; });
    auto cues = std::vector<Cue>{Rig::cue("1")};
    // The cue points at a surface that belongs to the second output and goes away with it.
    cues[0].surfaceID = surface.id;
    c.setCues(cues);
    c.removeOutput(second);
    EXPECT_EQ(r.engine.outputs().size(), 2u);
    EXPECT_FALSE(r.at(0).surfaceID);
    // After the removal, index 1 holds what was the third output. Taking it out leaves one, and
    // removing that one is refused.
    c.removeOutput(r.engine.outputs()[1].id);
    c.removeOutput(r.engine.outputs()[0].id);  // the last one stays
    EXPECT_EQ(r.engine.outputs().size(), 1u);

    // Choosing a display stores its name along with its id. An id that is not connected, such as
    // 77, is still kept, but the name is cleared so that it does not describe another display.
    c.setDisplay(2u, r.engine.outputs()[0].id);
    EXPECT_EQ(r.engine.outputs()[0].displayName, QStringLiteral("HDMI-1"));
    c.setDisplay(77u, r.engine.outputs()[0].id);
    EXPECT_EQ(r.engine.outputs()[0].displayID, 77u);
    EXPECT_FALSE(r.engine.outputs()[0].displayName);
}

TEST(LayoutEditing, RemovedScreensLeaveTheEngineAndTheTopLevelCues) {
    Rig r;
    auto& c = r.withCues(0);
    StageScreen left, right;
    // Both screens must be in the layout first, because a removal is found by comparing the layout
    // before and after the edit.
    c.updateLayout([&](ScreenLayout& l) { l.screens = {left, right}; });
    Cue alone = Rig::cue("1"), both = Rig::cue("2"), comp = Rig::cue("3", CueKind::composition);
    alone.screenIDs = {left.id};
    both.screenIDs = {left.id, right.id};
    Cue element = Rig::cue("");
    element.screenIDs = {left.id};
    comp.elements = {element};
    c.setCues({alone, both, comp});
    r.forget();
    // Erases the left screen. The cue that played only there ends up with an empty list, and the
    // one on both keeps the right screen.
    c.updateLayout([&](ScreenLayout& l) { l.screens.erase(l.screens.begin()); });
    EXPECT_EQ(count(r.engine.calls, "removeScreen " + json::uuidText(left.id).toStdString()), 1u);
    EXPECT_TRUE(r.at(0).screenIDs.empty());
    EXPECT_EQ(r.at(1).screenIDs, std::vector<QUuid>{right.id});
    // Elements inside a composition are not touched: they keep the id of the removed screen.
    EXPECT_EQ(r.at(2).elements[0].screenIDs, std::vector<QUuid>{left.id});
    c.setIsDirty(false);
    c.updateScreen(QUuid::createUuid(), [](StageScreen& s) { s.name = QStringLiteral("x"); });
    EXPECT_FALSE(c.isDirty());
}

TEST(LayoutEditing, TheFirstStageScreenKeepsTheOutputsAndTheirMapping) {
    Rig r;
    auto& c = r.withCues(0);
    OutputConfig first = r.engine.outputs().front();
    // A corner moved off its default and a surface used by a cue show whether the output was
    // really kept or rebuilt with the same name.
    first.mapping.corners[3] = {0.05, 0.95};
    MappingSurface surface;
    first.mapping.surfaces = {surface};
    OutputConfig second;
    second.name = QStringLiteral("Secondo");
    r.engine.setOutputs({first, second});
    Cue onSurface = Rig::cue("1");
    onSurface.surfaceID = surface.id;
    c.setCues({onSurface});

    // The stage has no screens yet, so the two existing outputs serve as the first two projectors
    // and only the third is created, in a window.
    c.addStageScreen(QStringLiteral("Fondale"), 3, ShowController::Combine::horizontal, 10);
    const auto& outs = r.engine.outputs();
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].id, first.id);
    EXPECT_EQ(outs[0].mapping, first.mapping);
    EXPECT_EQ(outs[1].name, QStringLiteral("Secondo"));
    EXPECT_TRUE(outs[2].windowed);
    EXPECT_EQ(outs[2].name, QStringLiteral("Fondale — destra"));
    // Kept outputs take the blend of the projector at their place.
    const double o = 0.1;
    // The four numbers are the left, right, top and bottom edge. Ten percent becomes 0.1, and the
    // middle projector blends on both sides because it has a neighbour on each.
    const EdgeBlend edges[] = {{true, 0, o, 0, 0}, {true, o, o, 0, 0}, {true, o, 0, 0, 0}};
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(outs[k].blend, edges[k]) << k;
    EXPECT_EQ(r.at(0).surfaceID, surface.id);
    const ScreenLayout& l = r.engine.layout();
    EXPECT_EQ(l.canvasWidth, 5376);  // three 1920 projectors, 10 % overlap
    EXPECT_EQ(l.canvasHeight, 1080);
    ASSERT_EQ(l.screens.size(), 1u);
    // The second projector starts one overlap before the end of the first: 1920 - 192 = 1728
    // pixels, divided by the canvas width because regions are fractions.
    EXPECT_NEAR(outs[1].region.x, (1920 - 192) / 5376.0, 1e-9);

    // A second screen goes to the right; what was there keeps its pixels.
    c.addStageScreen(QStringLiteral("Lato"), 1, ShowController::Combine::horizontal, 0);
    // Now the stage has a screen, so the new one is added at the right edge without overlap, with
    // an output of its own: 5376 + 1920 = 7296.
    EXPECT_EQ(r.engine.layout().canvasWidth, 5376 + 1920);
    EXPECT_EQ(r.engine.layout().screens.size(), 2u);
    EXPECT_EQ(r.engine.layout().screens[1].colorIndex, 1);
    EXPECT_NEAR(r.engine.layout().screens[1].frame.x, 5376.0 / (5376 + 1920), 1e-9);
    EXPECT_EQ(r.engine.outputs().size(), 4u);
    // The canvas grew, so the stored fraction had to shrink for the first output to cover the same
    // 1920 pixels.
    EXPECT_NEAR(r.engine.outputs()[0].region.width * (5376 + 1920), 1920, 1e-6);
}

TEST(LayoutEditing, AddedScreensGoRightOfTheStageWithTheirProjectorsNamedAndBlended) {
    using C = ShowController::Combine;
    struct NewOutput {
        const char* name;
        NormRect pixels;  // on the grown canvas
        EdgeBlend blend;
    };
    struct Case {
        const char* what;
        // Size of the stage before the screen is added. The old screen fills it, so its expected
        // size in pixels is the same.
        double stageWidth, stageHeight;
        int projectors;
        C combine;
        double overlap;
        double width, height;  // grown canvas
        std::vector<NewOutput> outputs;
    };
    const EdgeBlend none;
    const double w = 1920, h = 1080;
    // Overlap is a percentage of the projector's side along the row: 15 % of 1920 is 288, so two
    // side by side span 3840 - 288 = 3552. Vertically 15 % of 1080 is 162, which gives 2160 - 162
    // = 1998. Stacked projectors share one region and get no blend. On a stage 720 high a
    // projector is 1280 wide, so the canvas is 1000 + 1280 = 2280.
    const Case cases[] = {
        {"two side by side", 1920, 1080, 2, C::horizontal, 15, 1920 + 3552, 1080,
         {{"Lato — sinistra", {1920, 0, w, h}, {true, 0, 0.15, 0, 0}},
          {"Lato — destra", {1920 + w - 288, 0, w, h}, {true, 0.15, 0, 0, 0}}}},
        {"two above each other grow the canvas down", 1920, 1080, 2, C::vertical, 15, 3840, 1998,
         {{"Lato — sopra", {1920, 0, w, h}, {true, 0, 0, 0, 0.15}},
          {"Lato — sotto", {1920, h - 162, w, h}, {true, 0, 0, 0.15, 0}}}},
        {"stacked", 1920, 1080, 2, C::stacked, 15, 3840, 1080,
         {{"Lato 1", {1920, 0, w, h}, none}, {"Lato 2", {1920, 0, w, h}, none}}},
        {"no projectors count as one", 1920, 1080, 0, C::horizontal, 15, 3840, 1080,
         {{"Lato", {1920, 0, w, h}, none}}},
        {"edge to edge is not blended", 1920, 1080, 2, C::horizontal, 0, 5760, 1080,
         {{"Lato — sinistra", {1920, 0, w, h}, none}, {"Lato — destra", {3840, 0, w, h}, none}}},
        {"projectors take the stage's height", 1000, 720, 1, C::horizontal, 15, 2280, 720,
         {{"Lato", {1000, 0, 1280, 720}, none}}},
    };
    for (const auto& k : cases) {
        Rig r;
        auto& c = r.withCues(0);
        StageScreen old;
        OutputConfig first = r.engine.outputs().front();
        // A blend that none of the new projectors has, so any rewrite of the existing output would
        // be noticed.
        first.blend = {true, 0.2, 0, 0, 0};
        r.engine.setOutputs({first});
        // The reference picture and the black setting have nothing to do with the new screen and
        // must come through the change as they are.
        c.updateLayout([&](ScreenLayout& l) {
            l.canvasWidth = k.stageWidth;
            l.canvasHeight = k.stageHeight;
            l.screens = {old};
            l.referencePath = QStringLiteral("/foto.png");
            l.blackOutsideScreens = false;
        });
        r.engine.setTargetScreens({old.id});
        // Clears the mark left by the setup, otherwise the last check of the case would pass
        // without the call under test.
        c.setIsDirty(false);
        r.forget();

        c.addStageScreen(QStringLiteral("Lato"), k.projectors, k.combine, k.overlap);
        const ScreenLayout& l = r.engine.layout();
        EXPECT_EQ(l.canvasWidth, k.width) << k.what;
        EXPECT_EQ(l.canvasHeight, k.height) << k.what;
        EXPECT_EQ(l.referencePath, QStringLiteral("/foto.png")) << k.what;
        EXPECT_FALSE(l.blackOutsideScreens) << k.what;
        ASSERT_EQ(l.screens.size(), 2u) << k.what;
        EXPECT_EQ(l.screens[0].id, old.id) << k.what;
        // Frames are fractions of the canvas. Multiplied by the grown size they must give the old
        // pixels, within rounding.
        EXPECT_NEAR(l.screens[0].frame.width * k.width, k.stageWidth, 1e-6) << k.what;
        EXPECT_NEAR(l.screens[0].frame.height * k.height, k.stageHeight, 1e-6) << k.what;
        EXPECT_EQ(l.screens[1].name, QStringLiteral("Lato")) << k.what;
        EXPECT_EQ(l.screens[1].colorIndex, 1) << k.what;
        EXPECT_NEAR(l.screens[1].frame.x * k.width, k.stageWidth, 1e-6) << k.what;
        EXPECT_EQ(l.screens[1].frame.y, 0) << k.what;
        // Adding a screen does not make it a target: the operator's choice stays on the old one.
        EXPECT_EQ(r.engine.targetScreens(), std::vector<QUuid>{old.id}) << k.what;

        const auto& outs = r.engine.outputs();
        // Stops the test before the loop below can index past the end. Index 0 is the output that
        // was already there, so the new ones start at 1.
        ASSERT_EQ(outs.size(), 1 + k.outputs.size()) << k.what;
        EXPECT_EQ(outs[0].blend, first.blend) << k.what;  // an output of another screen keeps its blend
        EXPECT_NEAR(outs[0].region.width * k.width, k.stageWidth, 1e-6) << k.what;
        for (size_t i = 0; i < k.outputs.size(); ++i) {
            const OutputConfig& o = outs[1 + i];
            const NewOutput& e = k.outputs[i];
            EXPECT_EQ(o.name, QString::fromUtf8(e.name)) << k.what;
            EXPECT_NEAR(o.region.x * k.width, e.pixels.x, 1e-6) << k.what << " " << i;
            EXPECT_NEAR(o.region.y * k.height, e.pixels.y, 1e-6) << k.what << " " << i;
            EXPECT_NEAR(o.region.width * k.width, e.pixels.width, 1e-6) << k.what << " " << i;
            EXPECT_NEAR(o.region.height * k.height, e.pixels.height, 1e-6) << k.what << " " << i;
            EXPECT_EQ(o.blend, e.blend) << k.what << " " << i;
            // New projectors are not put on a display by themselves, even a free one.
            EXPECT_TRUE(o.windowed) << k.what;
            EXPECT_FALSE(o.displayID) << k.what;
        }
        EXPECT_TRUE(c.isDirty()) << k.what;
    }
}

TEST(LayoutEditing, AScreenThatWouldPassTheCanvasLimitIsRefused) {
    Rig r;
    auto& c = r.withCues(0);
    c.storeOutputVisible(true);
    // An empty stage: nine projectors side by side are 17280 wide.
    const ScreenLayout empty = r.engine.layout();
    const auto outputs = r.engine.outputs();
    c.setIsDirty(false);
    r.forget();
    // 9 × 1920 = 17280 passes the limit of 16384 per side, while eight projectors would make
    // 15360.
    c.addStageScreen(QStringLiteral("Fondale"), 9, ShowController::Combine::horizontal, 0);
    EXPECT_EQ(r.engine.layout(), empty);
    EXPECT_EQ(r.engine.outputs(), outputs);
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(count(r.windows.calls, "showOutputs"), 0u);
    ASSERT_TRUE(c.message());
    EXPECT_TRUE(c.message()->startsWith(QStringLiteral("La tela verrebbe di 17280 × 1080 px: al massimo 16384 per lato.")))
        << c.message()->toStdString();

    // On a stage with a screen the grown stage counts: sixteen projectors
    // above each other next to it would make it 3840 × 17280.
    c.setMessage(std::nullopt);
    // With the old message cleared, the check further down can only see the text of the second
    // refusal.
    c.addStageScreen(QStringLiteral("Fondale"), 1, ShowController::Combine::horizontal, 0);
    ASSERT_EQ(r.engine.layout().screens.size(), 1u);
    const ScreenLayout one = r.engine.layout();
    const auto oneOutputs = r.engine.outputs();
    c.setIsDirty(false);
    // Here the height is what breaks the limit: 16 × 1080 = 17280, next to a width of only 1920 +
    // 1920 = 3840.
    c.addStageScreen(QStringLiteral("Torre"), 16, ShowController::Combine::vertical, 0);
    EXPECT_EQ(r.engine.layout(), one);
    EXPECT_EQ(r.engine.outputs(), oneOutputs);
    EXPECT_FALSE(c.isDirty());
    ASSERT_TRUE(c.message());
    EXPECT_TRUE(c.message()->contains(QStringLiteral("3840 × 17280 px"))) << c.message()->toStdString();
    // Fifteen fit (16200).
    c.addStageScreen(QStringLiteral("Torre"), 15, ShowController::Combine::vertical, 0);
    // 15 × 1080 = 16200 is under the limit, and the refusal before it does not stand in the way of
    // a new try.
    EXPECT_EQ(r.engine.layout().canvasHeight, 16200);
}

TEST(Monitors, NewMonitorsTakeAFreeDisplayAndCountedNames) {
    Rig r;
    r.displays.set({display(1, "A", true), display(2, "B"), display(3, "C")});
    auto& c = r.withCues(0);
    auto outs = r.engine.outputs();
    // The output holds display 2 and display 1 is the main one, so the first monitor gets display
    // 3 and the second finds none free and opens in a window.
    outs.front().displayID = 2;
    outs.front().windowed = false;
    r.engine.setOutputs(outs);
    const QUuid m1 = c.addMonitor();
    EXPECT_EQ(c.monitors()[0].displayID, 3u);
    EXPECT_FALSE(c.monitors()[0].windowed);
    const QUuid m2 = c.addMonitor();
    EXPECT_TRUE(c.monitors()[1].windowed);
    c.addMonitor();
    EXPECT_EQ(c.monitors()[2].name, QStringLiteral("Monitor di zided 3"));
    // The number in the name is the length of the list plus one. Two monitors are left after the
    // removal, so the next is again 3. The first monitor carries no number.
    c.removeMonitor(m2);
    c.addMonitor();
    EXPECT_EQ(c.monitors()[2].name, QStringLiteral("Monitor di zided 3"));
    EXPECT_EQ(c.monitors()[0].name, QStringLiteral("Monitor di zided"));

    c.setIsDirty(false);
    // The monitor is already full screen, so this changes nothing and the show stays unmarked.
    c.updateMonitor(m1, [](ControlMonitor& m) { m.windowed = false; });
    EXPECT_FALSE(c.isDirty());
    c.updateMonitor(m1, [](ControlMonitor& m) { m.windowed = true; });
    // Both fields change in one edit, and the display name is then looked up from the new id.
    c.updateMonitor(m1, [](ControlMonitor& m) {
        m.windowed = false;
        m.displayID = 3;
    });
    EXPECT_EQ(c.monitors()[0].displayID, 3u);
    EXPECT_EQ(c.monitors()[0].displayName, QStringLiteral("C"));
    EXPECT_TRUE(c.isDirty());
}

TEST(Monitors, CaptionsOfThePreviewAndProgram) {
    Rig r;
    auto& c = r.withCues(2);
    // With no standby the caption depends on the series setting: switched off it asks for a cue,
    // switched on it says the list has ended.
    EXPECT_EQ(c.previewTitle(), QStringLiteral("PREVIEW — scegli un cue"));
    c.setAdvanceInSeries(true);
    EXPECT_EQ(c.previewTitle(), QStringLiteral("PREVIEW — fine lista"));
    EXPECT_EQ(c.programTitle(std::nullopt), QStringLiteral("PROGRAM — nero"));
    c.setSelection(r.at(0).id);
    EXPECT_EQ(c.previewTitle(), QStringLiteral("PREVIEW 1 · Cue 1"));
    // Fired straight on the engine while cue 1 is in standby: the program caption follows what is
    // on air, not the selection.
    r.engine.go(r.at(1));
    EXPECT_EQ(c.programTitle(std::nullopt), QStringLiteral("PROGRAM  2 · Cue 2"));
}

TEST(Identify, CardsForEveryDisplayAndWindowedOutput) {
    Rig r;
    r.displays.set({display(1, "eDP-1", true), display(2, "Proiettore")});
    auto& c = r.withCues(0);
    // Three ways to be tied to a display: a by its id, b only by its name, and w with an id that
    // does not count because it plays in a window.
    OutputConfig a, b, w;
    a.name = QStringLiteral("Sinistra");
    a.displayID = 2;
    b.name = QStringLiteral("Destra");
    b.displayName = QStringLiteral("Proiettore");
    w.name = QStringLiteral("Prova");
    w.windowed = true;
    w.displayID = 2;
    r.engine.setOutputs({a, b, w});
    const auto cards = c.identificationCards({{w.id, QRect(10, 10, 640, 360)}});
    // One card for each of the two displays, then one for the windowed output at the frame passed
    // in.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(cards[0].number, QStringLiteral("–"));
    EXPECT_EQ(cards[0].detail,
              QStringLiteral("Schermo principale del computer · Nessuna uscita di KIVO Zevor su questo schermo"));
    EXPECT_EQ(cards[0].displayID, 1u);
    EXPECT_EQ(cards[0].displayFrame, QRect(0, 0, 1920, 1080));
    // A display without outputs gets a smaller card in its middle, inset by 537 and 270 pixels, so
    // 846 × 540. One with outputs is covered whole, as the next card shows.
    EXPECT_EQ(cards[0].frame, QRect(537, 270, 1920 - 2 * 537, 1080 - 2 * 270));
    // The numbers are places in the output list. Outputs 1 and 2 share the display, so one card
    // names both.
    EXPECT_EQ(cards[1].number, QStringLiteral("1+2"));
    EXPECT_EQ(cards[1].title, QStringLiteral("Sinistra · Destra"));
    EXPECT_EQ(cards[1].subtitle, QStringLiteral("Proiettore — 1920×1080"));
    EXPECT_EQ(cards[1].detail, QStringLiteral("Uscita spenta: l'immagine andrà qui quando accendi l'uscita"));
    EXPECT_EQ(cards[1].frame, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(cards[1].displayID, 2u);
    EXPECT_EQ(cards[1].displayFrame, QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(cards[2].subtitle, QStringLiteral("Uscita in finestra"));
    EXPECT_EQ(cards[2].number, QStringLiteral("3"));
    // The windowed output has display 2 stored, yet its card belongs to no display.
    EXPECT_FALSE(cards[2].displayID);
    c.identifyScreens();
    EXPECT_EQ(r.logTexts(QStringLiteral("Uscite")).back(), QStringLiteral("Identifica schermi: 2 display, 3 uscite"));
}

TEST(DocumentSplit, OneCuePerPageNumberedAfterTheHighest) {
    Rig r;
    auto& c = r.withCues(0);
    Cue doc = Rig::cue("7", CueKind::image);
    doc.name = QStringLiteral("Slide");
    // The upper-case extension checks that a document is recognised whatever the case of its
    // ending.
    doc.filePath = QStringLiteral("/doc/presentazione.PDF");
    Cue high = Rig::cue("10");
    high.followCueID = doc.id;
    Cue image = Rig::cue("11", CueKind::image);
    image.filePath = QStringLiteral("/doc/foto.png");
    c.setCues({doc, high, image});
    // The page count comes from this function, so the paths need not exist.
    const auto pages = [](const QString& p) { return p.endsWith(QStringLiteral(".PDF")) ? 3 : 1; };
    c.setSelection(r.at(2).id);
    c.splitDocumentPages(pages);  // not a document
    EXPECT_EQ(c.cues().size(), 3u);
    c.setSelection(r.at(0).id);
    c.splitDocumentPages(pages);
    // One document becomes three pages, so 3 - 1 + 3 = 5 cues, with the pages in the place of the
    // original.
    ASSERT_EQ(c.cues().size(), 5u);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(r.at(p - 1).name, QStringLiteral("Slide – pag. ") + QString::number(p));
        EXPECT_EQ(r.at(p - 1).page, p);
        EXPECT_FALSE(r.at(p - 1).pageAdvance);
    }
    // The first page keeps the document's number. The others count on from the highest in the
    // list, 11, and so cannot clash with a cue further down.
    EXPECT_EQ(r.at(0).number, QStringLiteral("7"));
    EXPECT_EQ(r.at(1).number, QStringLiteral("12"));
    EXPECT_EQ(r.at(2).number, QStringLiteral("13"));
    EXPECT_EQ(c.selection(), r.at(0).id);
    EXPECT_EQ(r.at(3).followCueID, r.at(0).id);  // the follow-on names the first page now
    EXPECT_EQ(c.message(), QStringLiteral("Creati 3 cue, uno per pagina."));
}

TEST(ShowAudio, DeviceNamesAndEveryChoiceMarksTheShow) {
    Rig r;
    r.audio.set({AudioOutputDevice{QStringLiteral("usb"), QStringLiteral("Scheda USB"), 2}}, QStringLiteral("Altoparlanti"));
    auto& c = r.withCues(0);
    // No device id means the system output, shown with the name of the current default.
    EXPECT_EQ(c.audioDeviceName(std::nullopt), QStringLiteral("Uscita di sistema (Altoparlanti)"));
    EXPECT_EQ(c.audioDeviceName(QStringLiteral("usb")), QStringLiteral("Scheda USB"));
    EXPECT_EQ(c.audioDeviceName(QStringLiteral("via")), QStringLiteral("Non collegato (via)"));
    // Unlike the output edits, this marks the show without comparing: choosing the system output
    // counts as a choice too.
    c.setShowAudioDeviceUID(std::nullopt);
    EXPECT_TRUE(c.isDirty());
    // A device that is not connected can still be stored. It keeps its id and is only reported as
    // unavailable.
    c.setShowAudioDeviceUID(QStringLiteral("via"));
    EXPECT_EQ(c.showAudioDeviceUID(), QStringLiteral("via"));
    EXPECT_FALSE(c.isAudioDeviceAvailable(QStringLiteral("via")));
    r.audio.set({}, std::nullopt);
    EXPECT_EQ(c.audioDeviceName(std::nullopt), QStringLiteral("Uscita di sistema"));
}

TEST(LayoutEditing, AStageSetupReplacesTheStageAndFreesTheCues) {
    Rig r;
    r.displays.set({display(1, "eDP-1", true), display(2, "HDMI-1")});
    auto& c = r.withCues(0);
    StageScreen old;
    c.updateLayout([&](ScreenLayout& l) {
        l.screens = {old};
        l.referencePath = QStringLiteral("/foto/palco.jpg");
    });
    Cue q = Rig::cue("1");
    q.screenIDs = {old.id};
    // No output has this surface, and the new stage does not bring it either, so the cue has to
    // let go of it.
    q.surfaceID = QUuid::createUuid();
    c.setCues({q});
    ScreenLayout built;
    built.canvasWidth = 3840;
    StageScreen a;
    built.screens = {a};
    OutputConfig o1, o2;
    o1.displayID = 2;
    // A name that does not match display 2 and a display 9 that is not connected: names passed in
    // are not believed but looked up again from the id.
    o1.displayName = QStringLiteral("vecchio nome");
    o2.displayID = 9;
    o2.displayName = QStringLiteral("altro");
    c.applyStageSetup(built, {o1, o2});
    EXPECT_EQ(r.engine.layout().screens, built.screens);
    EXPECT_EQ(r.engine.layout().canvasWidth, 3840);
    // The new layout brings no reference picture, so the one from the old stage is carried over.
    EXPECT_EQ(r.engine.layout().referencePath, QStringLiteral("/foto/palco.jpg"));
    ASSERT_EQ(r.engine.outputs().size(), 2u);
    EXPECT_EQ(r.engine.outputs()[0].displayName, QStringLiteral("HDMI-1"));
    EXPECT_FALSE(r.engine.outputs()[1].displayName);
    EXPECT_TRUE(r.at(0).screenIDs.empty());
    EXPECT_FALSE(r.at(0).surfaceID);
    // The replaced screen is also taken out of the engine, once, as when it is erased by an edit.
    EXPECT_EQ(count(r.engine.calls, "removeScreen " + json::uuidText(old.id).toStdString()), 1u);
}

TEST(LayoutEditing, ShowScreenPutsTheScreensFrameOnOneOutputAndIgnoresUnknownIds) {
    Rig r;
    auto& c = r.withCues(0);
    // A second output is needed to show that only the one named gets the screen's frame.
    c.addOutput();
    StageScreen s;
    s.frame = {0.25, 0.5, 0.5, 0.25};
    c.updateLayout([&](ScreenLayout& l) { l.screens = {s}; });
    const auto before = r.engine.outputs();
    c.setIsDirty(false);

    // Either id being unknown is enough to drop the command, with no output changed and the show
    // not marked.
    c.showScreen(QUuid::createUuid(), before[1].id);
    c.showScreen(s.id, QUuid::createUuid());
    EXPECT_EQ(r.engine.outputs(), before);
    EXPECT_FALSE(c.isDirty());

    c.showScreen(s.id, before[1].id);
    // Screen frame and output region use the same fractions of the canvas, so the frame is taken
    // over without conversion.
    EXPECT_EQ(r.engine.outputs()[1].region, s.frame);
    EXPECT_EQ(r.engine.outputs()[0].region, before[0].region);
    EXPECT_TRUE(c.isDirty());
}
