// The media library window on the offscreen platform: empty state, grid,
// chips, selection, adding, the live refusal, menus, drag payload and the
// thumbnails arriving.

#include "shell/Theme.h"
#include "control/ControllerRig.h"
#include "media/library/MediaLibrary.h"
#include "media/library/ThumbnailMaking.h"
#include "media/views/LibraryView.h"
#include "media/views/ThumbnailCache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

namespace zevor::media {
namespace {

using test::HeldWork;

// Makes the parent folders too, so a test can name a new category simply by its path. The opaque
// blue is the exact colour that a later test looks for in a drawn tile.
QString picture(const QString& path, QSize size, bool alpha = false) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(255, 0, 0, 100) : QColor(40, 90, 200));
    image.save(path);
    return path;
}

// One library window with everything it needs, over a temporary folder. Members are destroyed in
// reverse order, so the view goes before the cache and the library it refers to, and those before
// the held work and the rig. The desktop callbacks capture `this`, so the object must stay where
// it was built.
struct Window {
    test::Rig rig;
    QTemporaryDir dir;
    // Scans and thumbnails are held separately: a test can finish the scan and still look at tiles
    // whose pictures are pending.
    HeldWork scans;
    HeldWork thumbs;
    std::unique_ptr<MediaLibrary> library;
    std::unique_ptr<ThumbnailCache> cache;
    std::unique_ptr<LibraryView> view;
    QStringList opened, revealed;
    // What the folder panel answers; empty stands for a cancelled panel.
    std::optional<QString> chosen;
    QString folder;

    // With `withFiles` false the folder exists but is empty, and a test can fill it before the
    // first scan runs.
    explicit Window(bool withFiles = true) {
        folder = dir.path() + "/Loop";
        QDir().mkpath(folder);
        if (withFiles) {
            // Two files in one category, one transparent file in another and one file directly in
            // the folder. The expected orders, chip counts and cue layers in the tests all rest on
            // these four.
            picture(folder + "/Tunnel/a.png", {1920, 1080});
            picture(folder + "/Tunnel/b.png", {3840, 2160});
            picture(folder + "/Astratti/c.png", {640, 360}, true);
            picture(folder + "/d.png", {1080, 1920});
        }
        rig.make();
        // Set before the library is built, so the folder counts as one the user added and can be
        // removed again.
        rig.settings.setValue(kLibraryFoldersKey, QStringList{folder});
        LibraryPlaces places;
        // Kept inside the temporary folder, so the user's real movies folder plays no part.
        places.moviesRoot = dir.path() + "/Video";
        library = std::make_unique<MediaLibrary>(rig.settings, scans, places);
        cache = std::make_unique<ThumbnailCache>(thumbs);
        LibraryDesktop desktop;
        desktop.openFolder = [this](const QString& f) { opened << f; };
        desktop.reveal = [this](const QString& f) { revealed << f; };
        desktop.chooseFolder = [this] { return chosen; };
        view = std::make_unique<LibraryView>(*rig.controller, *library, *cache, desktop);
        // A fixed size decides how many tiles are in view, and the pixel positions checked in one
        // of the tests need it.
        view->resize(900, 600);
    }
    ShowController& show() { return *rig.controller; }
    // Showing the view queues the first scan, finishAll runs it, and the event pass lets the view
    // make its tiles, which doesn't happen in the pass that stores the list. Tests of the states
    // in between call these steps themselves.
    void open() {
        view->show();
        scans.finishAll();
        QApplication::processEvents();
    }
    LibraryTile* tile(const char* rel) { return view->tileFor(folder + "/" + QString::fromUtf8(rel)); }
    // Compares the whole label and returns null when none matches, so a button whose text carries
    // a count is only found under its current text.
    QPushButton* button(const QString& text) {
        for (auto* b : view->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // The chosen chip is marked with a star, as in "Tunnel 2*", so one list comparison checks
    // order, counts and choice together.
    QStringList chipTitles() {
        QStringList out;
        for (auto* c : view->chips()) out << c->text() + (c->property("chosen").toBool() ? "*" : "");
        return out;
    }
    // Lists the tiles made so far; in a long library that is fewer than the items.
    QStringList tileNames() {
        QStringList out;
        for (auto* t : view->tiles()) out << t->item().name;
        return out;
    }
    // File names only, in cue order; a cue without a file gives an empty string.
    QStringList cuePaths() {
        QStringList out;
        for (const Cue& c : show().cues()) out << QFileInfo(c.filePath.value_or("")).fileName();
        return out;
    }
};

// Sends the event straight to the widget's centre, without the window system, so the handlers have
// run when this returns. The held buttons are those after the event, hence none on a release.
void mouse(QWidget* w, QEvent::Type type, Qt::KeyboardModifiers mods) {
    const QPointF at = QRectF(w->rect()).center();
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, held, mods);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, Qt::KeyboardModifiers mods = {}) {
    mouse(w, QEvent::MouseButtonPress, mods);
    mouse(w, QEvent::MouseButtonRelease, mods);
}

// The order in which Qt delivers a real double click: a full click first, then the double-click
// press and its release. The handlers for a single click therefore run as well.
void doubleClick(QWidget* w) {
    click(w);
    mouse(w, QEvent::MouseButtonDblClick, {});
    mouse(w, QEvent::MouseButtonRelease, {});
}

void pressReturn(QWidget* w) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Walks through the window without files: scan running, nothing found, then a folder added from
// the empty state. It calls show() itself because open() would finish the scan before its first
// state could be checked.
TEST(LibraryWindowEmpty, DuringTheFirstScanOnlyTheTitleThenTheExplanationAndItsButtons) {
    Window w(false);
    w.view->show();
    ASSERT_EQ(w.scans.jobs.size(), 1u) << "showing the window starts the first scan";
    EXPECT_TRUE(w.view->showsEmptyState());
    QStringList titles;
    // Only labels that would be visible with the view count, so the explanation, hidden during the
    // scan, is left out. The same collection after the scan finds two texts.
    for (auto* l : w.view->emptyState()->findChildren<QLabel*>())
        if (l->isVisibleTo(w.view.get()) && !l->text().isEmpty()) titles << l->text();
    EXPECT_EQ(titles, QStringList{"Lettura della libreria…"});
    EXPECT_EQ(w.view->statusLabel()->text(), "Lettura della libreria…");
    EXPECT_FALSE(w.view->rereadButton()->isEnabled());

    w.scans.finishAll();
    titles.clear();
    for (auto* l : w.view->emptyState()->findChildren<QLabel*>())
        if (l->isVisibleTo(w.view.get()) && !l->text().isEmpty()) titles << l->text();
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0], "Libreria vuota");
    EXPECT_TRUE(titles[1].startsWith("La libreria inclusa in KIVO Zevor non si trova"));
    EXPECT_TRUE(titles[1].contains("«Dorbel Libreria media» in Filmati"));
    EXPECT_EQ(w.view->statusLabel()->text(), "0 media · trascina nella griglia o doppio clic per aggiungere");
    for (const char* b : {"Apri Filmati", "Aggiungi cartella…", "Rileggi"})
        EXPECT_TRUE(w.button(b) && w.button(b)->isVisibleTo(w.view.get())) << b;

    click(w.button("Apri Filmati"));
    EXPECT_EQ(w.opened, QStringList{w.dir.path() + "/Video"});
    // A cancelled panel changes nothing; a chosen folder is added and scanned.
    click(w.button("Aggiungi cartella…"));
    // `chosen` is still empty here, so the panel was cancelled and no scan may have been queued.
    EXPECT_TRUE(w.scans.jobs.empty());
    const QString mine = w.dir.path() + "/miei";
    // The file is written before the folder is chosen, so it is there for the scan that follows.
    picture(mine + "/x.png", {10, 10});
    w.chosen = mine;
    click(w.button("Aggiungi cartella…"));
    EXPECT_EQ(w.library->addedFolders(), QStringList({w.folder, mine}));
    w.scans.finishAll();
    EXPECT_FALSE(w.view->showsEmptyState());
    EXPECT_EQ(w.tileNames(), QStringList{"x"});
}

// Checks the first list, then the time during a rescan, when the old tiles stay usable and only
// the footer and the button change.
TEST(LibraryWindowGrid, TilesInLibraryOrderAndARescanKeepsThemWhileTheFooterSaysSo) {
    Window w;
    w.open();
    // The file outside any category comes first, then the categories by name: Astratti with c,
    // Tunnel with a and b.
    EXPECT_EQ(w.tileNames(), QStringList({"d", "c", "a", "b"}));
    EXPECT_EQ(w.view->statusLabel()->text(), "4 media · trascina nella griglia o doppio clic per aggiungere");
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 4*", "Altro 1", "Astratti 1", "Tunnel 2"}));
    EXPECT_EQ(w.tile("Astratti/c.png")->toolTip(), "Trasparente: va sulla linea Sovraimpressioni");
    EXPECT_EQ(w.tile("Tunnel/a.png")->toolTip(), "a.png");

    click(w.view->rereadButton());
    ASSERT_EQ(w.scans.jobs.size(), 1u);
    EXPECT_EQ(w.tileNames().size(), 4);
    EXPECT_FALSE(w.view->showsEmptyState());
    EXPECT_EQ(w.view->statusLabel()->text(), "Lettura della libreria…");
    EXPECT_FALSE(w.view->rereadButton()->isEnabled());
    // The queued scan reads the disk only when finishAll runs it, so a file removed now is already
    // missing from its result.
    QFile::remove(w.folder + "/Tunnel/b.png");
    w.scans.finishAll();
    EXPECT_EQ(w.tileNames(), QStringList({"d", "c", "a"}));
    EXPECT_TRUE(w.view->rereadButton()->isEnabled());
}

// Search and chips act on the tiles alone. The chip counts and the footer go on describing the
// whole library.
TEST(LibraryWindowFilter, ChipsAndSearchNarrowTheGridButNotTheCounts) {
    Window w;
    w.open();
    // Neither a nor b contains these letters; both match through their category Tunnel, and case
    // doesn't matter.
    w.view->searchField()->setText("TUN");  // by category
    EXPECT_EQ(w.tileNames(), QStringList({"a", "b"}));
    w.view->searchField()->setText("C");  // by name
    EXPECT_EQ(w.tileNames(), QStringList({"c"}));
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 4*", "Altro 1", "Astratti 1", "Tunnel 2"}));
    EXPECT_EQ(w.view->statusLabel()->text().left(7), "4 media");
    w.view->searchField()->clear();
    // Chips follow the order of the titles above, so index 3 is Tunnel and index 0 is Tutti.
    click(w.view->chips()[3]);
    EXPECT_EQ(w.tileNames(), QStringList({"a", "b"}));
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 4", "Altro 1", "Astratti 1", "Tunnel 2*"}));
    // The chosen category goes away with a rescan: it stays chosen, empty, no chip lit.
    QFile::remove(w.folder + "/Tunnel/a.png");
    QFile::remove(w.folder + "/Tunnel/b.png");
    click(w.view->rereadButton());
    w.scans.finishAll();
    EXPECT_EQ(w.view->category(), QString("Tunnel"));
    EXPECT_TRUE(w.tileNames().isEmpty());
    // No tile is left under the chosen category, but the library still holds d and c; the empty
    // state belongs to an empty library, not to an empty filter.
    EXPECT_FALSE(w.view->showsEmptyState());
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 2", "Altro 1", "Astratti 1"}));
    click(w.view->chips()[0]);
    EXPECT_EQ(w.tileNames(), QStringList({"d", "c"}));
}

// Follows one selection through plain clicks, Ctrl clicks and a filter, then adds it and checks
// the order and the layers of the new cues.
TEST(LibraryWindowSelection, ClicksSelectTheButtonCountsAndAddsInLibraryOrderHiddenOnesToo) {
    Window w;
    w.open();
    EXPECT_FALSE(w.view->addButton()->isEnabled());
    EXPECT_EQ(w.view->addButton()->text(), "Aggiungi allo show");
    click(w.tile("Tunnel/b.png"));
    click(w.tile("Tunnel/a.png"));
    EXPECT_EQ(w.view->selection().size(), 1u) << "a plain click selects one alone";
    EXPECT_TRUE(w.tile("Tunnel/a.png")->isSelected());
    EXPECT_FALSE(w.tile("Tunnel/b.png")->isSelected());
    // With a single item the button keeps its general text; a number appears from two on.
    EXPECT_EQ(w.view->addButton()->text(), "Aggiungi allo show");
    click(w.tile("d.png"), Qt::ControlModifier);
    click(w.tile("Astratti/c.png"), Qt::ControlModifier);
    EXPECT_EQ(w.view->addButton()->text(), "Aggiungi 3 media");
    // A Ctrl click on a selected tile takes it out again, so the count goes 3, 2 and, with the
    // next click, back to 3.
    click(w.tile("Astratti/c.png"), Qt::ControlModifier);
    EXPECT_EQ(w.view->addButton()->text(), "Aggiungi 2 media");
    click(w.tile("Astratti/c.png"), Qt::ControlModifier);
    // Hidden by the filter, still selected and still added.
    click(w.view->chips()[3]);
    // The Tunnel chip leaves only a and b on screen, yet d and c are still counted with a.
    EXPECT_EQ(w.view->addButton()->text(), "Aggiungi 3 media");
    const size_t before = w.show().cues().size();
    pressReturn(w.view.get());
    ASSERT_EQ(w.show().cues().size(), before + 3);
    // The clicks came in the order a, d, c; the cues follow the library's order instead.
    EXPECT_EQ(w.cuePaths().mid(int(before)), QStringList({"d.png", "c.png", "a.png"}));
    // The transparent one went on the overlay line, the others on the main line.
    for (const Cue& c : w.show().cues()) {
        const QString name = QFileInfo(*c.filePath).fileName();
        EXPECT_EQ(c.layer, name == "c.png" ? CueLayer::overlay : CueLayer::main) << name.toStdString();
    }
    EXPECT_EQ(w.view->selection().size(), 3u) << "adding keeps the selection";
}

// Adds by double click and by menu while programming, then tries the same ways in live mode, where
// the number of cues must stay at 2.
TEST(LibraryWindowAdding, DoubleClickAndTheMenuAddAndLiveRefusesEveryWay) {
    Window w;
    w.open();
    doubleClick(w.tile("Tunnel/a.png"));
    // One cue, although a double click contains two presses.
    EXPECT_EQ(w.cuePaths(), QStringList{"a.png"});

    // Made without a parent, so the test owns the menu and deletes it.
    std::unique_ptr<QMenu> menu(w.tile("d.png")->makeMenu(nullptr));
    QStringList entries;
    for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "—" : a->text());
    EXPECT_EQ(entries, QStringList({"Aggiungi allo show", "Aggiungi sulla linea", "—", "Mostra nella cartella"}));
    QMenu* lines = menu->actions()[1]->menu();
    ASSERT_TRUE(lines);
    QStringList lineNames;
    for (QAction* a : lines->actions()) lineNames << a->text();
    EXPECT_EQ(lineNames, QStringList({"Sovraimpressioni", "Finestre", "Principale", "Sfondo"}));
    // Index 3 is "Sfondo" in the list just checked, which must give the background layer.
    lines->actions()[3]->trigger();
    ASSERT_EQ(w.show().cues().size(), 2u);
    EXPECT_EQ(w.show().cues()[1].layer, CueLayer::background);
    menu->actions()[3]->trigger();
    EXPECT_EQ(w.revealed, QStringList{w.folder + "/d.png"});

    w.show().setWorkMode(WorkMode::live);
    click(w.tile("Tunnel/b.png"));
    EXPECT_FALSE(w.view->addButton()->isEnabled());
    // Return, the double click and two menu entries each try to add b; the single count after them
    // covers all four attempts.
    pressReturn(w.view.get());
    doubleClick(w.tile("Tunnel/b.png"));
    std::unique_ptr<QMenu> liveMenu(w.tile("Tunnel/b.png")->makeMenu(nullptr));
    liveMenu->actions()[0]->trigger();
    liveMenu->actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(w.show().cues().size(), 2u);
    w.show().setWorkMode(WorkMode::program);
    // The tile clicked in live mode is still selected, so going back to programming is enough to
    // enable the button.
    EXPECT_TRUE(w.view->addButton()->isEnabled());
}

// The file's path travels in the drag data as a URL. For the thumbnail, grab() stands in for
// painting: drawing a tile is what asks for its picture.
TEST(LibraryWindowTiles, ADragCarriesTheFileAndThumbnailsArriveOnThePictures) {
    Window w;
    w.open();
    std::unique_ptr<QMimeData> data(LibraryTile::dragData(w.tile("Tunnel/a.png")->item()));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0].toLocalFile(), w.folder + "/Tunnel/a.png");

    LibraryTile* tile = w.tile("Tunnel/a.png");
    tile->grab();
    EXPECT_FALSE(tile->showsThumbnail());
    ASSERT_FALSE(w.thumbs.jobs.empty());
    // The number of jobs after the first drawing; a second drawing while they are pending must not
    // add one.
    const size_t asked = w.thumbs.jobs.size();
    tile->grab();
    EXPECT_EQ(w.thumbs.jobs.size(), asked) << "a picture being made is not asked for again";
    w.thumbs.finishAll();
    // The finished picture reaches the tile through the event loop, and the next drawing shows it.
    QApplication::processEvents();
    tile->grab();
    EXPECT_TRUE(tile->showsThumbnail());
    EXPECT_TRUE(w.cache->has(libraryThumbnailKey(w.folder + "/Tunnel/a.png")));
}

// Finishes all requested thumbnails in one go, then checks both ways of drawing: the screen, which
// may take several event passes, and a grab, which must be complete at once.
TEST(LibraryWindowTiles, APageOfThumbnailsArrivingAtOnceEndsDrawnOnScreenAndInAGrab) {
    Window w(false);
    for (int i = 0; i < 40; ++i) picture(w.folder + QStringLiteral("/Cat/f%1.png").arg(i), {64, 36});
    w.open();
    QApplication::processEvents();  // the first on-screen paint asks for every visible picture
    ASSERT_FALSE(w.thumbs.jobs.empty());
    w.thumbs.finishAll();
    const auto tiles = w.view->tiles();
    // A tile scrolled out of the viewport has an empty visible region, so only those on screen are
    // checked.
    auto visibleTiles = [&] {
        std::vector<LibraryTile*> out;
        for (LibraryTile* t : tiles)
            if (!t->visibleRegion().isEmpty()) out.push_back(t);
        return out;
    };
    ASSERT_GT(visibleTiles().size(), 4u);
    // Tiles drawn over later passes: each visible one ends showing its picture.
    for (int pass = 0; pass < 200; ++pass) {
        // Computed again in each pass. The loop gives up after 200 passes without failing; the
        // checks after it report each tile that still lacks its picture.
        const auto seen = visibleTiles();
        if (std::all_of(seen.begin(), seen.end(), [](LibraryTile* t) { return t->showsThumbnail(); })) break;
        QApplication::processEvents();
    }
    for (LibraryTile* t : visibleTiles()) EXPECT_TRUE(t->showsThumbnail()) << t->item().name.toStdString();
    // A grab draws every tile at once: the picture's blue, not a placeholder.
    LibraryTile* last = visibleTiles().back();
    const QImage shot = last->grab().toImage();
    // The middle of a 16:9 picture at the top of the tile: its height is width × 9 / 16, and half
    // of that is width × 9 / 32. A tile 160 wide is read at (80, 45). The picture is one flat
    // colour, so scaling leaves it exact.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.width() * 9 / 32).rgb(), QColor(40, 90, 200).rgb());
}

// Covers a folder the user added: it can be opened and taken out. Taking out the last one leaves
// nothing to list, which brings the empty state back.
TEST(LibraryWindowFolders, OpenForEveryFolderAndRemoveForTheAddedOnes) {
    Window w;
    w.open();
    std::unique_ptr<QMenu> menu(w.view->makeFoldersMenu(nullptr));
    QStringList entries;
    for (QAction* a : menu->actions()) entries << (a->isSeparator() ? "—" : a->text());
    // The actions are used by position below, and separators count: 0 opens the folder, 2 removes
    // it.
    EXPECT_EQ(entries, QStringList({"Apri «Loop»", "—", "Togli «Loop»", "—", "Aggiungi cartella…"}));
    menu->actions()[0]->trigger();
    EXPECT_EQ(w.opened, QStringList{w.folder});
    menu->actions()[2]->trigger();
    EXPECT_TRUE(w.library->addedFolders().isEmpty());
    w.scans.finishAll();
    EXPECT_TRUE(w.view->showsEmptyState());
}

// With 300 items in a 600 pixel high window, only the tiles near the view may exist; scrolling to
// the end makes the rest that are needed.
TEST(LibraryWindowTiles, ALongLibraryMakesTilesNearTheViewOnlyAndMoreAsItScrolls) {
    Window w(false);
    for (int i = 0; i < 300; ++i) picture(w.folder + QStringLiteral("/Cat/f%1.png").arg(i), {8, 8});
    w.open();
    ASSERT_FALSE(w.view->showsEmptyState());
    const size_t first = w.view->tiles().size();
    EXPECT_GT(first, 0u);
    EXPECT_LT(first, 100u);
    EXPECT_EQ(w.view->tiles().front()->item().name, "f0");
    auto* area = w.view->findChildren<QScrollArea*>().back();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const auto tiles = w.view->tiles();
    // This also shows that names sort by number: in plain text order f99 would come last, not
    // f299.
    EXPECT_EQ(tiles.back()->item().name, "f299") << "the last row is made once it is scrolled to";
    EXPECT_TRUE(tiles.back()->isVisible());
    // Selection reaches tiles made later.
    click(tiles.back());
    area->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(w.view->selection().size(), 1u);
    // Looked up by path after scrolling away instead of through the old pointer, so it holds
    // whether or not the tile was kept.
    EXPECT_TRUE(w.tile("Cat/f299.png")->isSelected());
}

// Compares button addresses before and after a rescan, since titles alone couldn't tell a kept
// button from one made anew.
TEST(LibraryWindowChips, ARescanGivesTheSameChipsTheirNewCountsAndMakesOrDropsOnlyThoseOfCategoriesThatComeOrGo) {
    Window w;
    w.open();
    click(w.view->chips()[3]);
    const std::vector<QPushButton*> before = w.view->chips();
    ASSERT_EQ(before.size(), 4u);
    picture(w.folder + "/Tunnel/e.png", {640, 360});
    click(w.view->rereadButton());
    w.scans.finishAll();
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 5", "Altro 1", "Astratti 1", "Tunnel 3*"}));
    EXPECT_EQ(w.view->chips(), before) << "new counts, same buttons";

    // A category comes and one goes: only those chips are made and dropped.
    QPointer<QPushButton> gone = before[2];
    // Astratti loses its only file and Neve gets its first. Both sit at index 2, so the chips
    // around them should keep their places and their buttons.
    QFile::remove(w.folder + "/Astratti/c.png");
    picture(w.folder + "/Neve/f.png", {640, 360});
    click(w.view->rereadButton());
    w.scans.finishAll();
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 5", "Altro 1", "Neve 1", "Tunnel 3*"}));
    const std::vector<QPushButton*> after = w.view->chips();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[3], before[3]);
    EXPECT_TRUE(std::find(before.begin(), before.end(), after[2]) == before.end());
    // A button may still wait for its deferred deletion here; then it must at least be hidden.
    EXPECT_TRUE(!gone || !gone->isVisible()) << "a dropped chip is not left on screen";
    // processEvents alone doesn't carry out deleteLater at this level, so these events are sent by
    // hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    // On screen in the same order, from left to right, and each one works.
    auto leftToRight = [&] {
        // Compares neighbours: a chip that is hidden, or not to the right of the one before it,
        // breaks the order. A new chip may only get its place when the layout runs, so this is
        // polled for up to 10 s.
        for (size_t i = 1; i < after.size(); ++i)
            if (!after[i]->isVisible() || after[i]->x() <= after[i - 1]->x()) return false;
        return true;
    };
    QElapsedTimer clock;
    clock.start();
    while (!leftToRight() && clock.elapsed() < 10000) QApplication::processEvents();
    EXPECT_TRUE(leftToRight());
    click(after[2]);
    EXPECT_EQ(w.tileNames(), QStringList{"f"});
    EXPECT_EQ(w.chipTitles(), QStringList({"Tutti 5", "Altro 1", "Neve 1*", "Tunnel 3"}));
}

// Replaces the list twice while tiles are still being made in event passes: 300 files, then 200,
// then 250. In the end the widgets must match the last list only.
TEST(LibraryWindowTiles, ListsArrivingWhileTheLastOnesTilesAreStillBeingMadeEndWithTheNewestInPlace) {
    Window w(false);
    for (int i = 0; i < 300; ++i) picture(w.folder + QStringLiteral("/Cat/f%1.png").arg(i), {8, 8});
    w.view->show();
    // Searches the real child widgets instead of asking the view for its list, so a tile left over
    // from an older list would be found too.
    auto madeTiles = [&] { return w.view->findChildren<LibraryTile*>(); };
    // Runs the event loop until the condition holds or 10 s have passed, and returns the
    // condition's final value. Deferred deletions are sent as well, otherwise replaced tiles would
    // still be found as children.
    auto pumpUntil = [&](auto done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return done();
    };
    w.scans.finishAll();
    EXPECT_TRUE(madeTiles().isEmpty()) << "storing the list draws no tile in the same pass";
    EXPECT_TRUE(w.view->tilesWaiting());
    {
        // Meanwhile the rows in view show where the tiles go, as tiles not yet drawn.
        QWidget* grid = w.view->findChildren<QScrollArea*>().back()->widget();
        const QImage shot = w.view->grab().toImage();
        // Points in grid coordinates, mapped to the grabbed view. They lie inside places where
        // tiles will come, while (5, 5) lies in the 12 pixel margin before the first tile and must
        // show the background.
        for (const QPoint at : {QPoint(40, 40), QPoint(40, 300), QPoint(500, 40)})
            EXPECT_EQ(shot.pixelColor(grid->mapTo(w.view.get(), at)).rgb(), Theme::panel.rgb()) << at.x() << "," << at.y();
        EXPECT_EQ(shot.pixelColor(grid->mapTo(w.view.get(), QPoint(5, 5))).rgb(), Theme::background.rgb());
    }
    // The footer counts the items of the list, not the tiles, none of which exists yet.
    EXPECT_EQ(w.view->statusLabel()->text().left(9), "300 media");

    // A second list before any tile was made.
    for (int i = 0; i < 100; ++i) QFile::remove(w.folder + QStringLiteral("/Cat/f%1.png").arg(i));
    click(w.view->rereadButton());
    w.scans.finishAll();
    ASSERT_TRUE(pumpUntil([&] { return !madeTiles().isEmpty(); }));
    // A third one once the rows in view are made: new files in front.
    for (int i = 0; i < 50; ++i) picture(w.folder + QStringLiteral("/Cat/e%1.png").arg(i), {8, 8});
    // The e files sort before every f, so each item that stays moves 50 places and a tile left
    // where it was would be wrong.
    click(w.view->rereadButton());
    w.scans.finishAll();
    ASSERT_TRUE(pumpUntil([&] { return !w.view->tilesWaiting(); }));

    // Items e0 to e49, then f100 to f299: 250 names in numeric order, where the index is also the
    // place in the grid.
    QStringList expected;
    for (int i = 0; i < 50; ++i) expected << QStringLiteral("e%1").arg(i);
    for (int i = 100; i < 300; ++i) expected << QStringLiteral("f%1").arg(i);
    const QList<LibraryTile*> made = madeTiles();
    ASSERT_GT(made.size(), 8);
    // The grid's pitch, read from the first tiles.
    std::map<QString, LibraryTile*> byName;
    // emplace refuses a name that is already there, so two tiles for one item fail here.
    for (LibraryTile* t : made) EXPECT_TRUE(byName.emplace(t->item().name, t).second) << "one tile per item";
    ASSERT_TRUE(byName.count("e0") && byName.count("e1"));
    const QPoint origin = byName["e0"]->pos();
    EXPECT_EQ(origin, QPoint(12, 12));
    const int dx = byName["e1"]->x() - origin.x();
    // Starts at 1 because e0 is in the first row; the count goes on as long as the next tile has
    // the same y.
    int cols = 1;
    while (byName.count(expected[cols]) && byName[expected[cols]]->y() == origin.y()) ++cols;
    // The first tile of the second row must exist, as it gives the row distance.
    ASSERT_TRUE(byName.count(expected[cols]));
    const int dy = byName[expected[cols]]->y() - origin.y();
    // Every tile at its item's place in the newest list, none left from older ones.
    for (LibraryTile* t : made) {
        const int i = int(expected.indexOf(t->item().name));
        ASSERT_GE(i, 0) << t->item().name.toStdString() << " is not in the newest list";
        // Column from the remainder, row from the whole division: with 5 columns, item 7 belongs
        // in column 2 of row 1.
        EXPECT_EQ(t->pos(), origin + QPoint(i % cols * dx, i / cols * dy)) << t->item().name.toStdString();
    }
    // The rows in view are all there, from the first item on.
    const int seenRows = w.view->findChildren<QScrollArea*>().back()->viewport()->height() / dy;
    // The division drops a row that is only partly in view, so just the full rows are required.
    for (int i = 0; i < seenRows * cols; ++i) EXPECT_TRUE(byName.count(expected[i])) << expected[i].toStdString();
    // The view's own list and the child widgets agree in number, so no tile is left that the view
    // has forgotten.
    EXPECT_EQ(int(w.tileNames().size()), int(made.size()));
    EXPECT_EQ(w.view->statusLabel()->text().left(9), "250 media");
}

TEST(LibraryWindowPicture, AScreenshotOfTheWindowIsWritten) {
    Window w;
    w.open();
    click(w.tile("Tunnel/a.png"));
    // Finishes the thumbnails asked for so far, so the picture shows them instead of placeholders.
    w.thumbs.finishAll();
    QApplication::processEvents();
    const QImage shot = w.view->grab().toImage();
    EXPECT_FALSE(shot.isNull());
#ifdef ZEVOR_ARTEFACTS
    // The file is written only in builds that define a folder for it; elsewhere the test just
    // checks that the window can be drawn.
    QDir().mkpath(ZEVOR_ARTEFACTS);
    EXPECT_TRUE(shot.save(QStringLiteral(ZEVOR_ARTEFACTS) + "/library-window.png"));
#endif
}

}  // namespace
}  // namespace zevor::media
