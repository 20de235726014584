// The guided stage setup's model: the pages a plan needs, going on and back,
// the checks that keep the operator on a page, the default displays and the
// texts of the pages.
#include "layout/setup/StageWizardModel.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace zevor;
using Step = StageWizardModel::Step;
using Combine = StageSetupPlan::Combine;

namespace {

// Each display gets the same 1920 × 1080 size, so the choice texts differ only by name and by the
// mark of the main display. Leaving out the last argument makes an external display.
ScreenInfo display(uint32_t id, const char* name, bool main = false) {
    return ScreenInfo{id, QString::fromUtf8(name), QSize(1920, 1080), main};
}

// The ids 1, 10 and 11 are what the tests below look for in the plan's displays. 1 is the
// computer's own display, 10 and 11 the external ones in list order.
const std::vector<ScreenInfo> mainOnly = {display(1, "eDP-1", true)};
const std::vector<ScreenInfo> twoExternal = {display(1, "eDP-1", true), display(10, "HDMI-1"), display(11, "HDMI-2")};

// Turns steps into the same type that list() builds from literals, so a whole page order can be
// checked in one comparison.
std::vector<QString> names(const std::vector<Step>& steps) {
    std::vector<QString> v;
    for (Step s : steps) v.push_back(StageWizardModel::stepName(s));
    return v;
}

std::vector<QString> list(std::initializer_list<const char*> l) {
    std::vector<QString> v;
    for (const char* s : l) v.push_back(QString::fromUtf8(s));
    return v;
}

}  // namespace

// The default plan has a single projector, so there is no combine page and the progress counts
// four pages. The displays stay empty because no list of screens has been handed to the model yet.
TEST(StageWizardModel, StartsOnTheScreensPageOfTheDefaultPlan) {
    const StageWizardModel m;
    EXPECT_EQ(m.step(), Step::screens);
    EXPECT_FALSE(m.customResolution());
    ASSERT_EQ(m.plan().canvases.size(), 1u);
    EXPECT_EQ(m.plan().canvases[0].name, QStringLiteral("Fondale"));
    EXPECT_EQ(m.plan().canvases[0].projectors, 1);
    EXPECT_EQ(m.plan().projectorWidth, 1920);
    EXPECT_EQ(m.plan().projectorHeight, 1080);
    EXPECT_TRUE(m.plan().displays.empty());
    EXPECT_EQ(m.progressText(), QStringLiteral("Passo 1 di 4"));
    EXPECT_EQ(m.backLabel(), QStringLiteral("Annulla"));
    EXPECT_EQ(m.countText(), QStringLiteral("1 schermo · 1 proiettore in tutto"));
}

// The page list is worked out from the plan as it stands, so a change on the screens page adds or
// drops the combine page at once. One screen with two projectors is enough to add it: four pages
// become five.
TEST(StageWizardModel, PagesFollowTheProjectorCounts) {
    StageWizardModel m;
    EXPECT_EQ(names(m.steps()), list({"screens", "resolution", "displays", "summary"}));
    m.changeProjectors(0, +1);
    EXPECT_EQ(names(m.steps()), list({"screens", "combine", "resolution", "displays", "summary"}));
    EXPECT_EQ(m.progressText(), QStringLiteral("Passo 1 di 5"));
    m.advance(mainOnly);
    EXPECT_EQ(m.step(), Step::combine);
    EXPECT_EQ(m.progressText(), QStringLiteral("Passo 2 di 5"));
    EXPECT_EQ(m.backLabel(), QStringLiteral("Indietro"));

    // Back, every screen to one projector: on from the screens page skips combine.
    EXPECT_TRUE(m.back());
    // The plan is back to one projector, so resolution moves up from the third page to the second,
    // and the total falls back to four.
    m.changeProjectors(0, -1);
    m.advance(mainOnly);
    EXPECT_EQ(m.step(), Step::resolution);
    EXPECT_EQ(m.progressText(), QStringLiteral("Passo 2 di 4"));

    // Through to the summary; advance stops there.
    m.advance(mainOnly);
    m.advance(mainOnly);
    EXPECT_EQ(m.step(), Step::summary);
    m.advance(mainOnly);
    EXPECT_EQ(m.step(), Step::summary);

    // Back walks the list and gives false on the first page.
    int backs = 0;
    while (m.back()) ++backs;
    // Four pages make three moves from the summary to the first page. The fourth call gives false,
    // which ends the loop, and leaves the step on screens.
    EXPECT_EQ(backs, 3);
    EXPECT_EQ(m.step(), Step::screens);
}

// A name counts as blank when it holds only spaces and tabs. Blanks around a real name do no harm,
// and a lone newline passes.
TEST(StageWizardModel, BlankNamesKeepTheOperatorOnTheScreensPage) {
    struct Case {
        const char* name;
        bool blocks;
    };
    const Case cases[] = {{"", true}, {"   ", true}, {"\t ", true}, {"  Fondale ", false}, {"\n", false}, {"LED", false}};
    for (const auto& c : cases) {
        StageWizardModel m;
        // The blank name goes to a second screen while the first keeps its good one, so the check
        // has to look past the first entry.
        m.addCanvas();
        m.setName(1, QString::fromUtf8(c.name));
        EXPECT_EQ(m.problem().has_value(), c.blocks) << '"' << c.name << '"';
        EXPECT_EQ(m.nextEnabled(), !c.blocks);
        if (c.blocks) {
            EXPECT_EQ(*m.problem(), QStringLiteral("Dai un nome a ogni schermo"));
        }
        m.advance(mainOnly);
        // Both screens have one projector, so a good name leads straight to resolution with no
        // combine page between.
        EXPECT_EQ(m.step(), c.blocks ? Step::screens : Step::resolution) << c.name;
    }
}

TEST(StageWizardModel, FreeSizeFieldsTakeWholeNumbersFrom16To16384Only) {
    // In Italian the comma marks decimals and the dot groups thousands, so "1920,5" and "1.920"
    // could both be read as numbers by a locale-aware parser. The table demands that both are
    // refused. The default locale holds for the whole process, so it is set back at the end for
    // the tests that follow.
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    struct Case {
        const char* width;
        const char* height;
        bool valid;
    };
    // Both ends of the range are allowed: 16 and 16384 pass, 15 and 16385 do not. One bad field is
    // enough to refuse the pair, and blanks around the digits are ignored.
    const Case cases[] = {
        {"1920", "1080", true}, {"16", "16384", true},  {"15", "1080", false},   {"1920", "16385", false},
        {"0", "1080", false},   {"-1920", "1080", false}, {"1920,5", "1080", false}, {"1.920", "1080", false},
        {"", "1080", false},    {"abc", "1080", false},  {" 2560 ", "1600", true},
    };
    for (const auto& c : cases) {
        StageWizardModel m;
        // One step is enough to reach the resolution page, because the default plan has no combine
        // page.
        m.advance(mainOnly);
        ASSERT_EQ(m.step(), Step::resolution);
        m.chooseCustom();
        m.setSizeText(QString::fromUtf8(c.width), QString::fromUtf8(c.height));
        EXPECT_EQ(!m.problem(), c.valid) << c.width << " × " << c.height;
        if (!c.valid) {
            EXPECT_EQ(*m.problem(), QStringLiteral("Larghezza e altezza: numeri interi da 16 a 16384"));
            // The plan keeps the last good size: nothing degenerate reaches it.
            EXPECT_EQ(m.plan().projectorWidth, 1920);
            EXPECT_EQ(m.plan().projectorHeight, 1080);
            m.advance(mainOnly);
            EXPECT_EQ(m.step(), Step::resolution) << "Avanti and Return do nothing";
        }
        // A preset clears the fields' problem.
        m.choosePreset(0);
        // This holds after the refused texts too: once a preset is chosen, what was typed no
        // longer counts.
        EXPECT_FALSE(m.problem());
    }
    QLocale::setDefault(QLocale::c());
}

// The cards and the free fields write the same plan size. Choosing the custom card starts the
// fields from the size in the plan, and a valid pair typed there goes into the plan at once.
TEST(StageWizardModel, ResolutionCardsAndTheCustomFields) {
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    StageWizardModel m;
    EXPECT_EQ(m.selectedPreset(), 0);
    m.choosePreset(2);
    EXPECT_EQ(m.plan().projectorWidth, 3840);
    EXPECT_EQ(m.selectedPreset(), 2);
    m.choosePreset(0);
    m.chooseCustom();
    EXPECT_TRUE(m.customResolution());
    EXPECT_EQ(m.widthText(), QStringLiteral("1920"));
    EXPECT_EQ(m.heightText(), QStringLiteral("1080"));
    // The plan still holds 1920 × 1080, the size of preset 0, so the selection can't be judged
    // from the size alone: the custom choice comes first.
    EXPECT_EQ(m.selectedPreset(), std::nullopt) << "no preset while the custom card is chosen";
    m.setSizeText(QStringLiteral("12000"), QStringLiteral("1200"));
    EXPECT_EQ(m.plan().projectorWidth, 12000);
    // Italian formatting could write 12.000, and the field check refuses a dot, so the model would
    // reject its own text.
    EXPECT_EQ(m.widthText(), QStringLiteral("12000")) << "no grouping separator";
    m.chooseCustom();
    EXPECT_EQ(m.widthText(), QStringLiteral("12000"));
    m.choosePreset(1);
    EXPECT_FALSE(m.customResolution());
    EXPECT_EQ(m.plan().projectorHeight, 1200);
    QLocale::setDefault(QLocale::c());
}

// External displays are handed out in list order, one to each projector, and the main display is
// never given by default. Projectors left over get nullopt: three projectors on displays 10 and 11
// give 10, 11, nullopt.
TEST(StageWizardModel, DefaultDisplaysTable) {
    struct Case {
        const char* what;
        std::vector<ScreenInfo> screens;
        int projectors;
        std::vector<std::optional<uint32_t>> expected;
    };
    const Case cases[] = {
        {"no displays", {}, 2, {std::nullopt, std::nullopt}},
        {"main only", mainOnly, 2, {std::nullopt, std::nullopt}},
        {"one external", {display(1, "eDP-1", true), display(10, "HDMI-1")}, 2, {10u, std::nullopt}},
        {"two external, three projectors", twoExternal, 3, {10u, 11u, std::nullopt}},
        {"main listed last", {display(10, "HDMI-1"), display(1, "eDP-1", true)}, 1, {10u}},
    };
    for (const auto& c : cases) {
        StageWizardModel m;
        // The count starts at 1 because the default screen already has one projector.
        for (int i = 1; i < c.projectors; ++i) m.changeProjectors(0, +1);
        m.prepareDisplays(c.screens);
        EXPECT_EQ(m.plan().displays, c.expected) << c.what;
    }
}

TEST(StageWizardModel, PicksSurviveUnlessTheProjectorCountChanges) {
    StageWizardModel m;
    m.changeProjectors(0, +1);
    m.advance(twoExternal);  // combine
    m.advance(twoExternal);  // resolution
    m.advance(twoExternal);  // displays
    ASSERT_EQ(m.step(), Step::displays);
    EXPECT_EQ(m.plan().displays, (std::vector<std::optional<uint32_t>>{10u, 11u}));
    // Both picks differ from the defaults: a window instead of display 10, and the main display,
    // which the defaults never give. Any new assignment would therefore show.
    m.setDisplay(0, std::nullopt);
    m.setDisplay(1, 1u);
    m.back();  // resolution
    // This enters the displays page again. The plan still has two projectors and two entries, so
    // the picks stay.
    m.advance(twoExternal);
    EXPECT_EQ(m.plan().displays, (std::vector<std::optional<uint32_t>>{std::nullopt, 1u})) << "picks kept";

    // A new display after a refresh is listed but given to nobody.
    auto more = twoExternal;
    more.push_back(display(12, "DP-1"));
    // Four displays and the window entry make five choices.
    EXPECT_EQ(StageWizardModel::displayChoices(more).size(), 5u);
    EXPECT_EQ(m.plan().displays, (std::vector<std::optional<uint32_t>>{std::nullopt, 1u}));

    // Back to the screens page, one more projector: a fresh assignment.
    while (m.back()) {}
    // Three projectors no longer match the two stored entries, so the old picks are dropped and
    // the defaults are given again.
    m.changeProjectors(0, +1);
    // This step only leads to the combine page, yet the assignment is already renewed: it doesn't
    // wait for the displays page.
    m.advance(more);
    EXPECT_EQ(m.plan().displays, (std::vector<std::optional<uint32_t>>{10u, 11u, 12u}));
}

// Reading outside the list, below zero as well, gives nullopt. Writing past the end makes the list
// longer and fills the gap with nullopt, so index 3 on an empty list gives four entries. Writing
// to a negative index changes nothing.
TEST(StageWizardModel, DisplayAccessPastTheEnd) {
    StageWizardModel m;
    EXPECT_EQ(m.display(0), std::nullopt);
    EXPECT_EQ(m.display(5), std::nullopt);
    EXPECT_EQ(m.display(-1), std::nullopt);
    m.setDisplay(3, 42u);
    EXPECT_EQ(m.plan().displays, (std::vector<std::optional<uint32_t>>{std::nullopt, std::nullopt, std::nullopt, 42u}));
    EXPECT_EQ(m.display(3), 42u);
    m.setDisplay(-2, 7u);
    EXPECT_EQ(m.plan().displays.size(), 4u);
}

TEST(StageWizardModel, DisplayChoicesAndTheNote) {
    // The window entry comes first, so the display at position i in the screen list is choice i +
    // 1.
    const auto choices = StageWizardModel::displayChoices(twoExternal);
    ASSERT_EQ(choices.size(), 4u);
    EXPECT_EQ(choices[0], QStringLiteral("In finestra (prove)"));
    EXPECT_EQ(choices[1], QStringLiteral("eDP-1 — 1920×1080 (principale)"));
    EXPECT_EQ(choices[2], QStringLiteral("HDMI-1 — 1920×1080"));
    EXPECT_EQ(StageWizardModel::displaysNote(mainOnly),
              QStringLiteral("Ora c'è collegato solo lo schermo del computer: i proiettori si apriranno in finestra."));
    // An empty list reads the same as the main display alone: what counts for the note is whether
    // there is an external display.
    EXPECT_EQ(StageWizardModel::displaysNote({}), StageWizardModel::displaysNote(mainOnly));
    EXPECT_EQ(StageWizardModel::displaysNote(twoExternal), std::nullopt);
}

TEST(StageWizardModel, ScreensPageLimits) {
    StageWizardModel m;
    EXPECT_FALSE(m.minusEnabled(0));
    EXPECT_FALSE(m.removeEnabled());
    m.removeCanvas(0);
    EXPECT_EQ(m.plan().canvases.size(), 1u) << "one screen always remains";
    m.changeProjectors(0, -1);
    EXPECT_EQ(m.plan().canvases[0].projectors, 1);

    m.addCanvas();
    EXPECT_EQ(m.plan().canvases[1].name, QStringLiteral("LED centrale"));
    // The limit of 16 is for the whole plan. The first screen holds 1, so the second stops at 15
    // and the remaining presses do nothing.
    for (int i = 0; i < 20; ++i) m.changeProjectors(1, +1);
    EXPECT_EQ(m.projectorTotal(), 16);
    EXPECT_FALSE(m.plusEnabled());
    // A new screen brings a projector of its own, which would make 17.
    m.addCanvas();
    EXPECT_EQ(m.plan().canvases.size(), 2u) << "no screen past 16 projectors";
    m.changeProjectors(0, +1);
    EXPECT_EQ(m.plan().canvases[0].projectors, 1);
    m.changeProjectors(1, -1);
    EXPECT_TRUE(m.plusEnabled());
    EXPECT_EQ(m.countText(), QStringLiteral("2 schermi · 15 proiettori in tutto"));
    EXPECT_TRUE(m.removeEnabled());
    // Removing the first screen moves the second to index 0, and it keeps its name.
    m.removeCanvas(0);
    EXPECT_EQ(m.plan().canvases[0].name, QStringLiteral("LED centrale"));

    // Count text of two screens of two projectors each.
    StageWizardModel two;
    two.changeProjectors(0, +1);
    two.addCanvas();
    two.changeProjectors(1, +1);
    EXPECT_EQ(two.countText(), QStringLiteral("2 schermi · 4 proiettori in tutto"));
}

TEST(StageWizardModel, PaletteFollowsThePositionModuloEight) {
    StageWizardModel m;
    // Nine more screens make ten, enough to go past the eight colours: position 8 gives 8 mod 8 =
    // 0. An id that is not in the plan gets 0 as well.
    for (int i = 0; i < 9; ++i) m.addCanvas();
    ASSERT_EQ(m.plan().canvases.size(), 10u);
    EXPECT_EQ(m.paletteIndex(m.plan().canvases[0].id), 0);
    EXPECT_EQ(m.paletteIndex(m.plan().canvases[7].id), 7);
    EXPECT_EQ(m.paletteIndex(m.plan().canvases[8].id), 0) << "the ninth screen takes the first colour again";
    EXPECT_EQ(m.paletteIndex(QUuid::createUuid()), 0);
}

TEST(StageWizardModel, OverlapTextsAndTheDescriptionTable) {
    using C = StageSetupPlan::Canvas;
    struct Case {
        C canvas;
        const char* description;
    };
    // A count of 0 reads as one projector, and with one projector the way of combining is left
    // out. The overlap is cut to a whole number, 12.7 to 12, and stacked projectors show none.
    const Case cases[] = {
        {C(QStringLiteral("A"), 1, Combine::horizontal, 15), "1 proiettore"},
        {C(QStringLiteral("A"), 0, Combine::stacked, 15), "1 proiettore"},
        {C(QStringLiteral("A"), 2, Combine::horizontal, 12.7), "2 proiettori affiancati, sovrapposizione 12 %"},
        {C(QStringLiteral("A"), 3, Combine::vertical, 0), "3 proiettori uno sopra l'altro, sovrapposizione 0 %"},
        {C(QStringLiteral("A"), 2, Combine::stacked, 30), "2 proiettori sovrapposti (più luce)"},
    };
    for (const auto& c : cases) EXPECT_EQ(StageWizardModel::describe(c.canvas), QString::fromUtf8(c.description));

    EXPECT_TRUE(StageWizardModel::overlapNote(C(QStringLiteral("A"), 2, Combine::horizontal, 0)).startsWith(QStringLiteral("Senza sovrapposizione")));
    EXPECT_TRUE(StageWizardModel::overlapNote(C(QStringLiteral("A"), 2, Combine::horizontal, 1)).startsWith(QStringLiteral("La zona sovrapposta")));

    StageWizardModel m;
    m.changeProjectors(0, +1);
    // The overlap is set while the projectors are stacked, where it isn't shown, and must still be
    // there after the change to side by side.
    m.setCombine(0, Combine::stacked);
    m.setOverlap(0, 23.4);
    m.setCombine(0, Combine::horizontal);
    EXPECT_EQ(StageWizardModel::overlapText(m.plan().canvases[0]), QStringLiteral("23 %")) << "kept while stacked";
    m.setOverlap(0, 99);
    // 99 is brought down to 40, the largest overlap the model keeps.
    EXPECT_EQ(m.plan().canvases[0].overlap, 40);
}

TEST(StageWizardModel, SummaryLinesAndTheReplacementWarning) {
    StageWizardModel m;
    m.changeProjectors(0, +1);
    m.addCanvas();
    m.setName(1, QStringLiteral("Sipario"));
    const auto lines = m.summaryLines();
    ASSERT_EQ(lines.size(), 2u);
    // Two pictures of 1920 share 15 % of one width, 288 pixels: 3840 - 288 = 3552. The height
    // stays that of one projector.
    EXPECT_EQ(lines[0], QStringLiteral("Fondale — 2 proiettori affiancati, sovrapposizione 15 % · 3552 × 1080 px"));
    EXPECT_EQ(lines[1], QStringLiteral("Sipario — 1 proiettore · 1920 × 1080 px"));

    ScreenLayout empty;
    // Cleared by hand, so the checks don't depend on what a new ScreenLayout holds.
    empty.screens.clear();
    ScreenLayout one = empty;
    one.screens.push_back(StageScreen{});
    // With no screens in the layout, 0 and 1 give no warning and 2 does. A layout that already
    // holds a screen gives one even with 1.
    EXPECT_EQ(StageWizardModel::warning(empty, 1), std::nullopt);
    EXPECT_EQ(StageWizardModel::warning(empty, 0), std::nullopt);
    EXPECT_TRUE(StageWizardModel::warning(empty, 2));
    EXPECT_TRUE(StageWizardModel::warning(one, 1));
}

// create() gives a result only on the summary page, with no problem open, and only the first time.
// After that created() stays true and further calls give nullopt.
TEST(StageWizardModel, CreateBuildsOnceAndOnlyWithoutAProblem) {
    StageWizardModel m;
    EXPECT_EQ(m.create(), std::nullopt) << "not off the summary page";
    m.changeProjectors(0, +1);
    // Two projectors bring in the combine page, so four steps are needed from screens to summary.
    for (int i = 0; i < 4; ++i) m.advance(twoExternal);
    ASSERT_EQ(m.step(), Step::summary);
    const auto built = m.create();
    ASSERT_TRUE(built);
    EXPECT_EQ(built->layout.canvasWidth, 3552);
    ASSERT_EQ(built->outputs.size(), 2u);
    // The first projector got display 10, the first external one, from the defaults given on the
    // way.
    EXPECT_EQ(built->outputs[0].displayID, 10u);
    EXPECT_EQ(m.create(), std::nullopt) << "a second Return builds nothing";
    EXPECT_TRUE(m.created());

    // 16 projectors of 4K side by side: the summary shows the canvas problem and creates nothing.
    StageWizardModel wide;
    for (int i = 0; i < 15; ++i) wide.changeProjectors(0, +1);
    wide.advance(mainOnly);
    wide.advance(mainOnly);
    // Preset 2 is 3840 wide. With the default 15 % overlap each further projector adds 3264
    // pixels: 3840 + 15 × 3264 = 52800. The problem doesn't hold back the pages before the
    // summary.
    wide.choosePreset(2);
    wide.advance(mainOnly);
    wide.advance(mainOnly);
    ASSERT_EQ(wide.step(), Step::summary);
    ASSERT_TRUE(wide.problem());
    EXPECT_TRUE(wide.problem()->startsWith(QStringLiteral("La tela verrebbe di ")));
    EXPECT_EQ(wide.create(), std::nullopt);
    EXPECT_FALSE(wide.created());
}
