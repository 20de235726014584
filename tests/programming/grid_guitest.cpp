// The input grid on the offscreen platform: rows, headers and cells in both
// arrangements, what the headers and the column buttons reach, the add cells.
#include "GridRig.h"

#include "shell/HeaderBar.h"
#include "shell/PanelButton.h"
#include "programming/Texts.h"
#include "programming/toolkit/Fields.h"
#include "render/FrameClock.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

QWidget* header(InputGrid& g, CueLayer l) { return g.row(l)->findChild<QWidget*>(QStringLiteral("header")); }
QString playingText(InputGrid& g, CueLayer l) { return header(g, l)->findChild<QLabel*>(QStringLiteral("playing"))->text(); }
PanelButton* stopButton(InputGrid& g, CueLayer l) { return header(g, l)->findChild<PanelButton*>(QStringLiteral("stopLine")); }
std::vector<PanelButton*> columnButtons(InputGrid& g) {
    std::vector<PanelButton*> out;
    for (int i = 0;; ++i) {
        auto* b = g.columnHeader()->findChild<PanelButton*>(QStringLiteral("column-") + QString::number(i));
        if (!b) return out;
        out.push_back(b);
    }
}
int addCells(QWidget* w) { return int(w->findChildren<AddCell*>().size()); }
QStringList menuTexts(QMenu& m) {
    QStringList out;
    for (auto* a : m.actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}
void trigger(QMenu& m, const QString& text) {
    for (auto* a : m.actions())
        if (a->text() == text) return a->trigger();
    ADD_FAILURE() << "no entry " << text.toStdString();
}

}  // namespace

TEST(InputGridLayout, AnEmptyShowHasFourRowsTopLineFirstEachWithItsAddCell) {
    GridRig r;
    auto& g = r.make();
    std::vector<QString> order;
    for (auto* row : g.findChildren<LayerRow*>()) order.push_back(label(row->layer()));
    EXPECT_EQ(order, (std::vector<QString>{"Sovraimpressioni", "Finestre", "Principale", "Sfondo"}));
    for (CueLayer l : gridLines()) {
        EXPECT_EQ(addCells(g.row(l)), 1);
        EXPECT_TRUE(g.row(l)->cells().empty());
        EXPECT_EQ(header(g, l)->findChild<QLabel*>(QStringLiteral("lineLabel"))->text(), label(l).toUpper());
        EXPECT_EQ(header(g, l)->findChild<QLabel*>(QStringLiteral("lineNumber"))->text(), QString::number(int(l)));
        EXPECT_EQ(header(g, l)->toolTip(), lineDescription(l));
    }
    EXPECT_EQ(g.columnHeader(), nullptr);

    r.c().setGridPlay(true);
    r.settle();
    ASSERT_NE(g.columnHeader(), nullptr);
    const auto buttons = columnButtons(g);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Colonna 1"));
    EXPECT_FALSE(buttons[0]->isEnabled());
    for (CueLayer l : gridLines()) {
        ASSERT_EQ(g.row(l)->cells().size(), 1u);
        EXPECT_EQ(addCells(g.row(l)->cells()[0]), 1);
    }
}

TEST(InputGridLayout, GridPlayShowsEveryColumnUpToOneEmptyPastTheHighest) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::main, 0), cueOn("2", CueLayer::overlay, 3), cueOn("3", CueLayer::main, 1)});
    auto& g = r.make();
    for (CueLayer l : gridLines()) EXPECT_EQ(g.row(l)->cells().size(), 5u) << label(l).toStdString();
    const auto buttons = columnButtons(g);
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_FALSE(buttons[2]->isEnabled());
    EXPECT_FALSE(buttons[4]->isEnabled());
    // The tiles sit in their cells; the other cells offer an add cell.
    EXPECT_EQ(r.tile("2")->parentWidget(), g.row(CueLayer::overlay)->cells()[3]);
    EXPECT_EQ(addCells(g.row(CueLayer::overlay)), 4);
    EXPECT_EQ(r.tile("3")->parentWidget(), g.row(CueLayer::main)->cells()[1]);

    // Off: each row packs its line's cues in list order before one add cell.
    r.c().setGridPlay(false);
    r.settle();
    EXPECT_TRUE(g.row(CueLayer::main)->cells().empty());
    EXPECT_EQ(addCells(g.row(CueLayer::main)), 1);
    EXPECT_LT(r.tile("1")->x(), r.tile("3")->x());
}

TEST(InputGridHeaders, NamesWhatPlaysAndStopsTheLine) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::overlay)});
    auto& g = r.make();
    EXPECT_EQ(playingText(g, CueLayer::main), gridTexts::nothingOnAir);
    EXPECT_FALSE(stopButton(g, CueLayer::main)->isEnabled());

    r.c().play(r.cue("1")->id, TransitionKind::cut);
    r.settle();
    EXPECT_EQ(playingText(g, CueLayer::main), QStringLiteral("Cue 1"));
    EXPECT_TRUE(stopButton(g, CueLayer::main)->isEnabled());
    EXPECT_EQ(playingText(g, CueLayer::overlay), gridTexts::nothingOnAir);

    r.rig.forget();
    stopButton(g, CueLayer::main)->click();
    r.settle();
    ASSERT_FALSE(r.rig.engine.calls.empty());
    EXPECT_EQ(r.rig.engine.calls.front().rfind("fadeOutLayer 2", 0), 0u) << r.rig.engine.calls.front();
    // Fading out: the header no longer names it, although the clip is still listed.
    ASSERT_FALSE(r.rig.engine.clipStates().empty());
    EXPECT_EQ(playingText(g, CueLayer::main), gridTexts::nothingOnAir);
    EXPECT_FALSE(stopButton(g, CueLayer::main)->isEnabled());
}

TEST(InputGridHeaders, OpacitySliderWritesTheEngineAndItsTipCutsToWholePercents) {
    const std::vector<std::pair<double, QString>> cases{{1.0, "100"}, {0.999, "99"}, {0.855, "85"},
                                                        {0.29, "29"},  {0.0, "0"},    {0.5, "50"}};
    for (const auto& [v, shown] : cases)
        EXPECT_EQ(GridActions::opacityTip(v), QStringLiteral("Opacità della linea: ") + shown + "%") << v;

    GridRig r;
    auto& g = r.make();
    auto* slider = header(g, CueLayer::windows)->findChild<DoubleSlider*>(QStringLiteral("lineOpacity"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->toolTip(), GridActions::opacityTip(1));
    slider->setSliderPosition(250);
    slider->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_NEAR(r.playback.layerOpacity(CueLayer::windows), 0.25, 1e-9);
    EXPECT_EQ(r.playback.opacity.count(CueLayer::main), 0u);
    // A change from elsewhere moves the slider without a rebuild.
    const int rebuilds = g.rebuildCount();
    r.playback.setLayerOpacity(CueLayer::windows, 0.8);
    EXPECT_EQ(slider->value(), 800);
    EXPECT_EQ(g.rebuildCount(), rebuilds);
}

TEST(InputGridColumns, AButtonIsActiveOnlyWhileTheWholeColumnIsOnAirAndFiresIt) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::main, 1), cueOn("2", CueLayer::overlay, 1), cueOn("3", CueLayer::main, 0)});
    auto& g = r.make();
    auto col2 = [&] { return columnButtons(g)[1]; };
    EXPECT_TRUE(col2()->isEnabled());
    EXPECT_FALSE(col2()->isActive());

    r.rig.forget();
    col2()->click();
    r.settle();
    int gos = 0;
    for (const auto& call : r.rig.engine.calls) gos += call.rfind("go ", 0) == 0;
    EXPECT_EQ(gos, 2);
    EXPECT_TRUE(col2()->isActive());

    // One tile of the column stopped: no longer active, though the other plays on.
    r.c().stopCue(r.cue("2")->id, 0);
    r.settle();
    EXPECT_FALSE(col2()->isActive());
    EXPECT_TRUE(col2()->isEnabled());

    auto* toggle = g.columnHeader()->findChild<QCheckBox*>(QStringLiteral("emptyStops"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->isChecked(), r.c().gridEmptyStops());
    const bool before = r.c().gridEmptyStops();
    toggle->click();
    EXPECT_EQ(r.c().gridEmptyStops(), !before);
}

// Cues listed out of column order, several on one cell of a line: each cell
// holds the first of them in the list, whatever their number, and the cells
// come in column order.
TEST(InputGridColumns, ACellHoldsTheFirstCueListedOnIt) {
    GridRig r;
    r.c().setGridPlay(true);
    constexpr int kColumns = 7;
    std::vector<Cue> cues;
    std::map<int, QString> first;  // column → the first cue listed on it
    for (int i = 0; i < 60; ++i) {
        const int column = (i * 5 + i / 9) % kColumns;
        const QString number = QString::number(i + 1);
        cues.push_back(cueOn(number, CueLayer::main, column));
        first.emplace(column, number);
    }
    cues.push_back(cueOn(QStringLiteral("100"), CueLayer::overlay, 3));
    r.setCues(std::move(cues));
    auto& g = r.make();
    for (const auto& [column, number] : first) {
        InputTile* t = r.tile(number);
        ASSERT_NE(t, nullptr) << "column " << column;
        EXPECT_EQ(t->parentWidget()->property("gridColumn").toInt(), column) << number.toStdString();
    }
    for (int i = 0; i < 60; ++i) {
        const QString number = QString::number(i + 1);
        if (std::none_of(first.begin(), first.end(), [&](const auto& f) { return f.second == number; }))
            EXPECT_EQ(r.tile(number), nullptr) << number.toStdString() << " shares a cell listed after another";
    }
    ASSERT_NE(r.tile(QStringLiteral("100")), nullptr);
    const auto cells = g.row(CueLayer::main)->cells();
    EXPECT_EQ(cells.size(), size_t(kColumns + 1));  // and the empty one after the last
    for (size_t k = 0; k + 1 < cells.size(); ++k)
        EXPECT_LT(cells[k]->property("gridColumn").toInt(), cells[k + 1]->property("gridColumn").toInt());
}

TEST(InputGridLive, HeadersColumnsAndTogglesKeepWorkingWhileAddCellsLock) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::main, 0)});
    r.c().play(r.cue("1")->id, TransitionKind::cut);
    r.c().setWorkMode(WorkMode::live);
    auto& g = r.make();
    for (auto* cell : g.findChildren<AddCell*>()) EXPECT_FALSE(cell->isEnabled());
    EXPECT_TRUE(stopButton(g, CueLayer::main)->isEnabled());
    EXPECT_TRUE(columnButtons(g)[0]->isEnabled());
    EXPECT_TRUE(g.columnHeader()->findChild<QCheckBox*>()->isEnabled());
    r.rig.forget();
    stopButton(g, CueLayer::main)->click();
    EXPECT_FALSE(r.rig.engine.calls.empty());
    // An add entry run in live creates nothing.
    const size_t n = r.c().cues().size();
    g.actions().runAdd(GridActions::AddEntry::blackout, CueLayer::main, 1);
    EXPECT_EQ(r.c().cues().size(), n);
}

TEST(InputGridAddCells, OffersTextOnlyOnTheOverlayRow) {
    GridRig r;
    auto& g = r.make();
    for (CueLayer l : gridLines()) {
        QMenu m;
        g.row(l)->findChild<AddCell*>()->populateMenu(m);
        QStringList want{"Riquadro vuoto", "Aggiungi media…", "Dalla libreria…"};
        if (l == CueLayer::overlay) want << "Testo";
        want << "Cue nero";
        EXPECT_EQ(menuTexts(m), want) << label(l).toStdString();
    }
}

TEST(InputGridAddCells, NewCuesLandOnTheCellsLineAndColumn) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::windows, 0)});
    auto& g = r.make();
    // "Cue nero" from the windows row's empty cell of column 2.
    {
        AddCell* cell = g.row(CueLayer::windows)->cells()[1]->findChild<AddCell*>();
        ASSERT_NE(cell, nullptr);
        QMenu m;
        cell->populateMenu(m);
        trigger(m, "Cue nero");
    }
    r.settle();
    const auto found = std::find_if(r.c().cues().begin(), r.c().cues().end(), [](const Cue& q) { return q.kind == CueKind::blackout; });
    ASSERT_NE(found, r.c().cues().end());
    const Cue& black = *found;
    EXPECT_EQ(black.layer, CueLayer::windows);
    EXPECT_EQ(black.gridColumn, 1);
    EXPECT_FALSE(r.c().insertLayer.has_value());
    EXPECT_FALSE(r.c().insertColumn.has_value());

    // "Riquadro vuoto" from the add cell that closes a row outside grid play: the line, no column.
    r.c().setGridPlay(false);
    r.settle();
    {
        QMenu m;
        g.row(CueLayer::background)->findChild<AddCell*>()->populateMenu(m);
        trigger(m, "Riquadro vuoto");
    }
    r.settle();
    const auto bg = r.c().cues(CueLayer::background);
    ASSERT_EQ(bg.size(), 1u);
    EXPECT_TRUE(bg[0].isEmptySlot());
    EXPECT_FALSE(bg[0].gridColumn.has_value());
    EXPECT_EQ(g.row(CueLayer::background)->findChildren<InputTile*>().size(), 1u);
}

TEST(InputGridAddCells, SeveralFilesFromOneCellTakeItOnceAndDoNotPileUpInIt) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::background, 0), cueOn("2", CueLayer::background, 1)});
    auto& g = r.make();
    r.panels.queuePaths({r.file("a.mp4"), r.file("b.mp4"), r.file("c.mp4")});
    g.actions().runAdd(GridActions::AddEntry::media, CueLayer::background, 2);
    r.settle();
    std::map<int, QStringList> byColumn;
    int added = 0;
    for (const auto& q : r.c().cues(CueLayer::background)) {
        if (!q.filePath) continue;
        ++added;
        ASSERT_TRUE(q.gridColumn.has_value());
        byColumn[*q.gridColumn] << QFileInfo(*q.filePath).fileName();
    }
    EXPECT_EQ(added, 3);
    EXPECT_EQ(byColumn[2], QStringList{"a.mp4"});
    for (const auto& [col, names] : byColumn) EXPECT_EQ(names.size(), 1) << col;
    // Every new cue has a tile of its own.
    EXPECT_EQ(g.row(CueLayer::background)->findChildren<InputTile*>().size(), 5u);

    // A cancelled panel changes nothing and clears the insert position.
    const auto before = r.c().cues();
    g.actions().runAdd(GridActions::AddEntry::media, CueLayer::main, 0);
    EXPECT_EQ(r.c().cues(), before);
    EXPECT_FALSE(r.c().insertLayer.has_value());
    EXPECT_FALSE(r.c().insertColumn.has_value());
}

TEST(InputGridAddCells, FromTheLibraryOpensTheLibraryWindow) {
    GridRig r;
    auto& g = r.make();
    g.actions().runAdd(GridActions::AddEntry::library, CueLayer::main, std::nullopt);
    EXPECT_TRUE(r.c().libraryVisible());
    EXPECT_TRUE(r.c().cues().empty());
}

TEST(InputGridRebuild, AChangedCueGetsANewTileWhileTheOthersAreKept) {
    for (bool gridPlay : {false, true}) {
        GridRig r;
        r.c().setGridPlay(gridPlay);
        r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::main), cueOn("3", CueLayer::overlay)});
        auto& g = r.make();
        InputTile* one = r.tile("1");
        InputTile* two = r.tile("2");
        r.c().update(r.cue("2")->id, [](Cue& q) { q.name = QStringLiteral("Nuovo nome"); });
        r.settle();
        EXPECT_EQ(r.tile("1"), one);
        EXPECT_NE(r.tile("2"), two);
        EXPECT_EQ(r.tile("2")->titleBar()->title(), QStringLiteral("2  Nuovo nome"));
        // A standby change redraws the two tiles it concerns.
        r.c().setSelection(r.cue("3")->id);
        r.settle();
        EXPECT_EQ(r.tile("3")->state(), InputTile::State::standby);
        EXPECT_EQ(r.tile("1"), one);
        // A change of line reshapes the rows: every tile stands in its row again.
        r.c().update(r.cue("1")->id, [](Cue& q) { q.layer = CueLayer::background; });
        r.settle();
        EXPECT_EQ(r.tile("1")->cue().layer, CueLayer::background);
        EXPECT_EQ(g.row(CueLayer::background)->findChildren<InputTile*>().size(), 1u);
        EXPECT_EQ(g.row(CueLayer::main)->findChildren<InputTile*>().size(), 1u);
        EXPECT_EQ(g.tiles().size(), 3u);
    }
}

// Commands over several turns of the event loop within one frame (a flood of
// GOs taken in slices) build the grid once, with the frame.
TEST(InputGridRebuild, CommandsOverSeveralTurnsOfTheLoopBuildOnceAFrame) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::main), cueOn("3", CueLayer::main)});
    auto& g = r.make();
    auto& clock = render::FrameClock::shared();
    const double period = clock.refreshPeriod();
    // A long refresh, so that no frame comes by itself while the turns run.
    const auto restore = qScopeGuard([&] {
        clock.setRefreshPeriod(period);
        clock.runFrame();
    });
    clock.setRefreshPeriod(600);
    clock.runFrame();
    const int before = g.rebuildCount();
    for (int turn = 0; turn < 5; ++turn) {
        for (int i = 0; i < 20; ++i) r.c().setSelection(r.cue(QString::number(1 + (turn + i) % 3))->id);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(g.rebuildCount(), before) << "built before the frame";
    clock.runFrame();
    EXPECT_EQ(g.rebuildCount(), before + 1);
    ASSERT_NE(r.tile("3"), nullptr);
    EXPECT_EQ(r.tile("3")->state(), InputTile::State::standby);
}

// A large show: tiles (and cells and column buttons) exist only near what the
// viewport shows, in both arrangements; scrolling makes the others as they
// come in and lets those left far behind go, so what exists stays bounded
// however far the operator scrolls. The probe's description still lists
// every tile.
TEST(InputGridLargeShows, TilesAreMadeForWhatShowsAndFollowTheScroll) {
    constexpr int kCues = 4000;
    for (bool gridPlay : {false, true}) {
        SCOPED_TRACE(gridPlay ? "grid play" : "list order");
        GridRig r;
        r.c().setGridPlay(gridPlay);
        std::vector<Cue> cues;
        const auto& lines = gridLines();
        for (int i = 0; i < kCues; ++i)
            cues.push_back(cueOn(QString::number(i + 1), lines[size_t(i) % 4], gridPlay ? std::optional<int>(i / 4) : std::nullopt,
                                 i % 8 ? CueKind::blackout : CueKind::generator));
        r.setCues(std::move(cues));
        auto& g = r.make();
        const auto madeTiles = [&] { return g.findChildren<InputTile*>().size(); };
        const auto madeCells = [&] { return g.row(CueLayer::main)->cells().size(); };
        // A screen's worth on each line, and after scrolling a screen more on either side.
        const size_t screen = size_t(g.viewport()->width()) / InputTile::kWidth + 4;
        const size_t bound = 4 * 3 * screen;
        EXPECT_GT(madeTiles(), 8u);
        EXPECT_LT(madeTiles(), 4 * screen);
        EXPECT_EQ(g.describe().size(), size_t(kCues));
        ASSERT_NE(r.tile("1"), nullptr);
        EXPECT_EQ(r.tile(QString::number(kCues)), nullptr);
        if (gridPlay) {
            EXPECT_LT(madeCells(), screen);
            EXPECT_EQ(g.row(lines[1])->cells().front(), r.tile("2")->parentWidget());
        }

        // Through the whole row and back: never more than a few screens' worth.
        auto* bar = g.horizontalScrollBar();
        ASSERT_GT(bar->maximum(), 100 * InputTile::kWidth);
        for (int at = 0; at <= bar->maximum(); at += bar->maximum() / 20) {
            bar->setValue(at);
            r.settle();
            ASSERT_LT(madeTiles(), bound) << "at " << at;
        }
        bar->setValue(bar->maximum());
        r.settle();
        InputTile* last = r.tile(QString::number(kCues));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(r.tile("1"), nullptr);
        // The last tile stands where the viewport shows it, in its own row.
        const QRect shown = QRect(last->mapTo(g.viewport(), QPoint()), last->size());
        EXPECT_TRUE(g.viewport()->rect().intersects(shown));
        EXPECT_EQ(last->cue().layer, lines[size_t(kCues - 1) % 4]);
        EXPECT_EQ(g.row(last->cue().layer)->findChildren<InputTile*>().contains(last), true);

        // A change rebuilds what shows there, not the whole show.
        const QUuid id = last->cue().id;
        r.c().update(id, [](Cue& q) { q.name = QStringLiteral("Ultimo"); });
        r.settle();
        ASSERT_NE(g.tile(id), nullptr);
        EXPECT_EQ(g.tile(id)->titleBar()->title(), QString::number(kCues) + QStringLiteral("  Ultimo"));
        EXPECT_LT(madeTiles(), bound);
        bar->setValue(0);
        r.settle();
        EXPECT_NE(r.tile("1"), nullptr);
        EXPECT_LT(madeTiles(), bound);
    }
}
