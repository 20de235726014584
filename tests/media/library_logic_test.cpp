// The library window's rules: filter, chips, badges, texts, folder menu.

#include "media/library/LibraryLogic.h"
#include "media/views/PassBudget.h"

#include <gtest/gtest.h>

namespace zevor::media {
namespace {

// Builds an item in memory without touching the disk. The path comes from the category, the name
// and the video flag, so two items that agree in all three would also share a path. The default
// size of 0×0 and duration of 0 stand for values that are not known.
LibraryItem item(const char* category, const char* name, QSizeF size = {0, 0}, bool video = false, double duration = 0,
                 bool alpha = false) {
    LibraryItem i;
    i.folder = "/L";
    i.category = QString::fromUtf8(category);
    i.name = QString::fromUtf8(name);
    i.path = "/L/" + i.category + "/" + i.name + (video ? ".mp4" : ".png");
    i.size = size;
    i.isVideo = video;
    i.duration = duration;
    i.hasAlpha = alpha;
    return i;
}

QStringList names(const std::vector<LibraryItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.name;
    return out;
}

TEST(LibraryFilter, CategoryExactlyAndSearchInNameOrCategoryCaseIgnored) {
    // The fourth item's category differs from "Tunnel" by case alone, which tells the two rules
    // apart: the chosen category "Tunnel" leaves "verde" out, while the search "tun" finds it.
    // "onde blu" matches "BLU" in the middle of its name.
    const std::vector<LibraryItem> items{item("Tunnel", "Blu"), item("Tunnel", "rosso"), item("Astratti", "onde blu"),
                                         item("tunnel", "verde")};
    EXPECT_EQ(names(visibleLibraryItems(items, std::nullopt, "")), QStringList({"Blu", "rosso", "onde blu", "verde"}));
    EXPECT_EQ(names(visibleLibraryItems(items, QString("Tunnel"), "")), QStringList({"Blu", "rosso"}));
    EXPECT_EQ(names(visibleLibraryItems(items, std::nullopt, "BLU")), QStringList({"Blu", "onde blu"}));
    EXPECT_EQ(names(visibleLibraryItems(items, std::nullopt, "tun")), QStringList({"Blu", "rosso", "verde"}));
    EXPECT_EQ(names(visibleLibraryItems(items, QString("Tunnel"), "blu")), QStringList({"Blu"}));
    EXPECT_TRUE(visibleLibraryItems(items, QString("Sparita"), "").empty());
}

TEST(LibraryChips, AllThenEachCategoryWithItsCountOfTheWholeLibrary) {
    const std::vector<LibraryItem> items{item("Altro", "a"), item("Tunnel", "b"), item("Tunnel", "c")};
    const auto chips = libraryChips(items);
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].title, "Tutti 3");
    // The leading chip carries no category, the same nullopt that visibleLibraryItems takes as no
    // category filter.
    EXPECT_FALSE(chips[0].category);
    EXPECT_EQ(chips[1].title, "Altro 1");
    EXPECT_EQ(chips[2].title, "Tunnel 2");
    EXPECT_EQ(chips[2].category, QString("Tunnel"));
}

TEST(LibraryBadges, AlphaFourKVerticalAndDuration) {
    struct Case {
        LibraryItem item;
        QStringList badges;
    };
    // A tall 2160×3840 gets "4K" too, so the height counts as well as the width, while 3799×2000
    // just misses it. A duration gives a badge for a video above 0 and is cut to one decimal:
    // 12.34 becomes "12.3s" and 5 becomes "5.0s".
    const Case cases[] = {
        {item("A", "uhd", {3840, 2160}), {"4K"}},
        {item("A", "phone", {1080, 1920}), {"VERT"}},
        {item("A", "tall uhd", {2160, 3840}), {"4K", "VERT"}},
        {item("A", "almost", {3799, 2000}), {}},
        {item("A", "alpha", {100, 100}, false, 0, true), {"ALFA"}},
        {item("A", "clip", {1920, 1080}, true, 12.34), {"12.3s"}},
        {item("A", "still", {1920, 1080}, false, 12.34), {}},
        {item("A", "no length", {1920, 1080}, true, 0), {}},
        {item("A", "all", {2160, 3840}, true, 5, true), {"ALFA", "4K", "VERT", "5.0s"}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const auto& b : libraryBadges(c.item)) got << b.text;
        EXPECT_EQ(got, c.badges) << c.item.name.toStdString();
    }
    // Index 8 is the row named "all"; a row put in before it shifts the index. With its four
    // badges, the order alpha, 4K, vertical, duration is fixed, so [0] is alpha and [3] the
    // duration.
    const auto all = libraryBadges(cases[8].item);
    EXPECT_EQ(all[0].colour, BadgeColour::preview);
    EXPECT_TRUE(all[3].trailing);
    EXPECT_EQ(all[3].colour, BadgeColour::black);
}

TEST(LibraryTexts, DetailHelpButtonAndStatus) {
    EXPECT_EQ(libraryDetailLine(item("Tunnel", "a")), "Tunnel");
    // A fractional width is shown as a whole number: 1920.4 reads 1920. An item of size 0×0, as in
    // the line above, shows its category alone.
    EXPECT_EQ(libraryDetailLine(item("Tunnel", "a", {1920.4, 1080})), "Tunnel · 1920×1080");
    EXPECT_EQ(libraryTileHelp(item("Tunnel", "a")), "a.png");
    EXPECT_EQ(libraryTileHelp(item("Tunnel", "a", {1, 1}, false, 0, true)), "Trasparente: va sulla linea Sovraimpressioni");
    EXPECT_EQ(libraryAddButtonText(0), "Aggiungi allo show");
    // One item reads the same as none; the count appears for several.
    EXPECT_EQ(libraryAddButtonText(1), "Aggiungi allo show");
    EXPECT_EQ(libraryAddButtonText(3), "Aggiungi 3 media");
    EXPECT_EQ(libraryStatusText(true, 5), "Lettura della libreria…");
    EXPECT_EQ(libraryStatusText(false, 5), "5 media · trascina nella griglia o doppio clic per aggiungere");
}

TEST(LibrarySelection, SelectedItemsInLibraryOrderByIdentity) {
    std::vector<LibraryItem> items{item("A", "x"), item("A", "y"), item("B", "x")};
    // The ids come in reverse order, with one that no item has. The result follows the library's
    // order, and the unknown id is dropped. Both matches are named "x", so a lookup by name could
    // not tell them apart.
    const auto got = selectedLibraryItems(items, {items[2].id(), items[0].id(), "/gone\n/gone.png"});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].path, items[0].path);
    EXPECT_EQ(got[1].path, items[2].path);
}

TEST(LibraryDrawBudget, AlwaysOneDrawPerPassThenOnlyWithinTheBudget) {
    std::int64_t now = 0;
    // The clock is a lambda reading `now`, so the test moves time by assignment. The budget of
    // 4'000'000 is in the clock's own unit.
    PassBudget budget(4'000'000, [&now] { return now; });
    EXPECT_FALSE(budget.inPass());
    // A first draw after the budget was long spent elsewhere is still allowed.
    now = 50'000'000;
    EXPECT_TRUE(budget.mayDraw());
    EXPECT_TRUE(budget.inPass());
    struct Step {
        std::int64_t at;
        bool allowed;
    };
    // The pass began with the first mayDraw at 50'000'000, so its budget ends at 54'000'000: one
    // unit earlier is allowed, that moment itself is not. At 149'000'000 the pass is 99'000'000
    // old and still refuses.
    for (const Step& s : {Step{50'000'000, true}, Step{53'999'999, true}, Step{54'000'000, false}, Step{149'000'000, false}}) {
        now = s.at;
        EXPECT_EQ(budget.mayDraw(), s.allowed) << s.at;
    }
    budget.endPass();
    EXPECT_FALSE(budget.inPass());
    EXPECT_TRUE(budget.mayDraw()) << "the next pass starts its own budget";
    now += 3'000'000;
    EXPECT_TRUE(budget.mayDraw());
    // The pass began at 149'000'000, so the time is now 8'000'000 into it, twice the budget.
    now += 5'000'000;
    EXPECT_FALSE(budget.mayDraw());
    // Now 257'000'000, which is 108'000'000 after the pass began. The old pass is given up and a
    // new one starts here, so the draw 1'000'000 later falls within a fresh budget.
    now += 100'000'000;
    EXPECT_TRUE(budget.mayDraw()) << "a pass never ended is over once far older than its budget";
    now += 1'000'000;
    EXPECT_TRUE(budget.mayDraw());
}

TEST(LibraryFolderMenu, OpenForEveryFolderRemoveOnlyForTheAddedOnes) {
    using K = FolderMenuEntry::Kind;
    auto summary = [](const std::vector<FolderMenuEntry>& entries) {
        QStringList out;
        for (const auto& e : entries) out << (e.kind == K::separator ? QStringLiteral("—") : e.text);
        return out;
    };
    const auto bare = libraryFolderMenu({"/opt/share/Dorbel Libreria media"}, {});
    EXPECT_EQ(summary(bare), QStringList({"Apri «Dorbel Libreria media»", "—", "Aggiungi cartella…"}));
    // The stored text ends in a slash and the listed folder does not, yet they count as one
    // folder. The remove entry keeps the stored text, because MediaLibrary::removeFolder matches
    // by text; the open entry keeps the listed path.
    const auto added = libraryFolderMenu({"/opt/share/Dorbel Libreria media", "/home/u/Loop"}, {"/home/u/Loop/"});
    EXPECT_EQ(summary(added), QStringList({"Apri «Dorbel Libreria media»", "Apri «Loop»", "—", "Togli «Loop»", "—",
                                           "Aggiungi cartella…"}));
    EXPECT_EQ(added[3].path, "/home/u/Loop/");
    EXPECT_EQ(added[1].path, "/home/u/Loop");
}

}  // namespace
}  // namespace zevor::media
