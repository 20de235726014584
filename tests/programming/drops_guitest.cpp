// Drops on the grid driven with constructed drop events: tiles moved, placed
// and swapped; files dropped on tiles, cells and rows; what is refused.
#include "GridRig.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

QMimeData* tileData(const Cue& q) { return GridDrop::makeDragData(q.id); }
QWidget* cell(InputGrid& g, CueLayer l, int col) { return g.row(l)->cells().at(size_t(col)); }
QWidget* header(InputGrid& g, CueLayer l) { return g.row(l)->findChild<QWidget*>(QStringLiteral("header")); }

}  // namespace

TEST(GridDropText, ATileCarriesItsPrefixedUpperCaseIdAndOnlyThatReadsAsATile) {
    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    EXPECT_EQ(GridDrop::dragText(id), QStringLiteral("dorbel-cue:0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
    using K = GridDrop::Dropped::Kind;
    struct Case {
        QString text;
        K kind;
    };
    const std::vector<Case> cases{
        {GridDrop::dragText(id), K::cue},
        {QStringLiteral("dorbel-cue:0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), K::cue},
        {QStringLiteral("dorbel-cue:{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"), K::nothing},
        {QStringLiteral("dorbel-cue:not-a-uuid"), K::nothing},
        {QStringLiteral("dorbel-cue:"), K::nothing},
        {QStringLiteral("hello"), K::nothing},
        {QString(), K::nothing},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMimeData> d(GridRig::textData(c.text));
        const auto got = GridDrop::read(d.get());
        EXPECT_EQ(got.kind, c.kind) << c.text.toStdString();
        if (c.kind == K::cue) {
            EXPECT_EQ(got.cue, id);
        }
    }
    // A text beside file links: the files count; links that are not local files are left out.
    auto* both = GridRig::filesData({QStringLiteral("/tmp/a.mp4"), QStringLiteral("/tmp/b.png")});
    QList<QUrl> urls = both->urls();
    urls.insert(1, QUrl(QStringLiteral("https://example.org/c.mp4")));
    both->setUrls(urls);
    both->setText(GridDrop::dragText(id));
    const auto files = GridDrop::read(both);
    EXPECT_EQ(files.kind, K::files);
    EXPECT_EQ(files.files, (QStringList{"/tmp/a.mp4", "/tmp/b.png"}));
    delete both;
}

TEST(GridDropTiles, OntoATileOfAnotherLineGoesBeforeItAndOntoARowToTheLineEnd) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main), cueOn("2", CueLayer::overlay), cueOn("3", CueLayer::overlay),
               cueOn("4", CueLayer::main)});
    auto& g = r.make();
    EXPECT_TRUE(r.dropOn(r.tile("3"), tileData(*r.cue("1")), CueLayer::overlay));
    EXPECT_EQ(r.numbersOn(CueLayer::overlay), (QStringList{"2", "1", "3"}));
    EXPECT_LT(r.tile("1")->x(), r.tile("3")->x());
    EXPECT_EQ(r.tile("1")->parentWidget(), g.row(CueLayer::overlay));

    // An empty part of another row: after that line's last cue.
    EXPECT_TRUE(r.dropOn(g.row(CueLayer::main), tileData(*r.cue("2")), CueLayer::main));
    EXPECT_EQ(r.numbersOn(CueLayer::main), (QStringList{"4", "2"}));
    // Of its own row: to the end of its line.
    EXPECT_TRUE(r.dropOn(header(g, CueLayer::overlay), tileData(*r.cue("1")), CueLayer::overlay));
    EXPECT_EQ(r.numbersOn(CueLayer::overlay), (QStringList{"3", "1"}));
    // Onto itself: nothing to do, refused.
    EXPECT_FALSE(r.dropOn(r.tile("3"), tileData(*r.cue("3")), CueLayer::overlay));
}

TEST(GridDropTiles, InGridPlayCellsSwapOrTakeTheTileAndARowGivesItsFirstFreeColumn) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::main, 0), cueOn("2", CueLayer::overlay, 2), cueOn("3", CueLayer::main, 3)});
    auto& g = r.make();
    // Occupied cell: the two swap.
    EXPECT_TRUE(r.dropOn(cell(g, CueLayer::main, 0), tileData(*r.cue("2")), CueLayer::main));
    EXPECT_EQ(r.cue("2")->layer, CueLayer::main);
    EXPECT_EQ(r.cue("2")->gridColumn, 0);
    EXPECT_EQ(r.cue("1")->layer, CueLayer::overlay);
    EXPECT_EQ(r.cue("1")->gridColumn, 2);
    // Empty cell: moves there.
    EXPECT_TRUE(r.dropOn(cell(g, CueLayer::windows, 1), tileData(*r.cue("1")), CueLayer::windows));
    EXPECT_EQ(r.cue("1")->layer, CueLayer::windows);
    EXPECT_EQ(r.cue("1")->gridColumn, 1);
    // Its own row's header: the first free column, left of where it was.
    EXPECT_TRUE(r.dropOn(header(g, CueLayer::main), tileData(*r.cue("3")), CueLayer::main));
    EXPECT_EQ(r.cue("3")->gridColumn, 1);
    // Its own cell: refused.
    EXPECT_FALSE(r.dropOn(cell(g, CueLayer::main, 1), tileData(*r.cue("3")), CueLayer::main));
}

TEST(GridDropFiles, ThreeFilesOnAnEmptyCellFillItThenTheColumnsAfterTheLinesHighest) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::main, 0), cueOn("2", CueLayer::main, 2)});
    auto& g = r.make();
    const QStringList files{r.file("c.mp4"), r.file("a.mp4"), r.file("b.mp4")};
    EXPECT_TRUE(r.dropOn(cell(g, CueLayer::main, 1), GridRig::filesData(files), CueLayer::main));
    std::vector<std::pair<QString, int>> got;
    for (const auto& q : r.c().cues(CueLayer::main))
        if (q.filePath) got.emplace_back(QFileInfo(*q.filePath).fileName(), q.gridColumn.value_or(-1));
    // In the order dropped: the first in the cell, the others after column 2.
    EXPECT_EQ(got, (std::vector<std::pair<QString, int>>{{"c.mp4", 1}, {"a.mp4", 3}, {"b.mp4", 4}}));
    EXPECT_FALSE(r.c().insertLayer.has_value());
}

TEST(GridDropFiles, FillAnEmptySlotElseAddToTheLineAndNeverOntoACellWithMedia) {
    GridRig r;
    Cue slot = cueOn("1", CueLayer::windows, std::nullopt, CueKind::video);
    slot.name.clear();
    Cue text = cueOn("2", CueLayer::overlay, std::nullopt, CueKind::text);
    Cue has = cueOn("3", CueLayer::main, std::nullopt, CueKind::video);
    has.filePath = r.file("present.mp4");
    r.setCues({slot, text, has});
    auto& g = r.make();
    // The empty slot takes the file.
    EXPECT_TRUE(r.dropOn(r.tile("1"), GridRig::filesData({r.file("fill.mp4")}), CueLayer::windows));
    ASSERT_TRUE(r.cue("1")->filePath.has_value());
    EXPECT_EQ(QFileInfo(*r.cue("1")->filePath).fileName(), QStringLiteral("fill.mp4"));
    // A text cue uses no file: a new image cue on its line instead.
    EXPECT_TRUE(r.dropOn(r.tile("2"), GridRig::filesData({r.file("logo.png")}), CueLayer::overlay));
    ASSERT_EQ(r.c().cues(CueLayer::overlay).size(), 2u);
    EXPECT_FALSE(r.cue("2")->filePath.has_value());
    // A tile with its media (grid play off): a new cue on the line.
    const size_t before = r.c().cues().size();
    EXPECT_TRUE(r.dropOn(r.tile("3"), GridRig::filesData({r.file("more.mp4")}), CueLayer::main));
    EXPECT_EQ(r.c().cues().size(), before + 1);
    EXPECT_EQ(r.c().cues(CueLayer::main).size(), 2u);

    // Grid play: files on a cell whose tile has its media do nothing, and the drop is refused.
    r.c().setGridPlay(true);
    r.settle();
    const auto cues = r.c().cues();
    const int col = *r.cue("3")->gridColumn;
    EXPECT_FALSE(r.dropOn(cell(g, CueLayer::main, col), GridRig::filesData({r.file("x.mp4")}), CueLayer::main));
    EXPECT_EQ(r.c().cues(), cues);
}

TEST(GridDropFiles, RowsAddTheFilesInTheOrderDroppedAtTheFirstFreeColumn) {
    GridRig r;
    auto& g = r.make();
    const QStringList files{r.file("z.png"), r.file("m.png"), r.file("a.png")};
    EXPECT_TRUE(r.dropOn(header(g, CueLayer::background), GridRig::filesData(files), CueLayer::background));
    QStringList names;
    for (const auto& q : r.c().cues(CueLayer::background)) names << QFileInfo(*q.filePath).fileName();
    EXPECT_EQ(names, (QStringList{"z.png", "m.png", "a.png"}));

    r.c().setGridPlay(true);
    r.settle();
    EXPECT_TRUE(r.dropOn(header(g, CueLayer::windows), GridRig::filesData({r.file("w.png")}), CueLayer::windows));
    ASSERT_EQ(r.c().cues(CueLayer::windows).size(), 1u);
    EXPECT_EQ(r.c().cues(CueLayer::windows)[0].gridColumn, 0);
}

TEST(GridDropRefused, DropsThatDoNothingAreRefusedAndLeaveNoMessage) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main)});
    auto& g = r.make();
    const auto cues = r.c().cues();
    // Text from another application.
    EXPECT_FALSE(r.dropOn(r.tile("1"), GridRig::textData(QStringLiteral("ciao")), CueLayer::main));
    // Links that are not local files: nothing to load.
    auto* remote = new QMimeData;
    remote->setUrls({QUrl(QStringLiteral("https://example.org/a.mp4"))});
    EXPECT_FALSE(r.dropOn(header(g, CueLayer::main), remote, CueLayer::main));
    // A tile id that names no cue.
    EXPECT_FALSE(r.dropOn(g.row(CueLayer::main), GridDrop::makeDragData(QUuid::createUuid()), CueLayer::main));
    EXPECT_EQ(r.c().cues(), cues);
    EXPECT_FALSE(r.c().message().has_value());

    // Files whose kind is unknown still reach the controller, which names them.
    EXPECT_TRUE(r.dropOn(header(g, CueLayer::main), GridRig::filesData({r.file("notes.xyz")}), CueLayer::main));
    ASSERT_TRUE(r.c().message().has_value());
    EXPECT_EQ(*r.c().message(), QStringLiteral("File non supportati: notes.xyz"));
}

TEST(GridDropLive, FilesAreRefusedEverywhereWhileTilesStillMove) {
    GridRig r;
    Cue slot = cueOn("1", CueLayer::main, std::nullopt, CueKind::video);
    r.setCues({slot, cueOn("2", CueLayer::overlay)});
    r.c().play(r.cue("2")->id, TransitionKind::cut);
    r.c().setWorkMode(WorkMode::live);
    auto& g = r.make();
    const auto cues = r.c().cues();
    EXPECT_FALSE(r.dropOn(r.tile("1"), GridRig::filesData({r.file("a.mp4")}), CueLayer::main));
    EXPECT_FALSE(r.dropOn(header(g, CueLayer::windows), GridRig::filesData({r.file("a.mp4")}), CueLayer::windows));
    EXPECT_EQ(r.c().cues(), cues);
    // The playing tile moves to another line, its clip with it.
    r.rig.forget();
    EXPECT_TRUE(r.dropOn(g.row(CueLayer::windows), tileData(*r.cue("2")), CueLayer::windows));
    EXPECT_EQ(r.cue("2")->layer, CueLayer::windows);
    bool moved = false;
    for (const auto& call : r.rig.engine.calls) moved |= call.rfind("setLayer", 0) == 0;
    EXPECT_TRUE(moved);
}

TEST(GridDropRows, DragOverHighlightsTheRowOrTheCellOnlyForDropsThatAct) {
    GridRig r;
    r.c().setGridPlay(true);
    r.setCues({cueOn("1", CueLayer::main, 0)});
    auto& g = r.make();
    LayerRow* row = g.row(CueLayer::main);
    auto move = [&](QWidget* over, QMimeData* d) {
        const QPoint at = over->mapTo(row, over->rect().center());
        QDragMoveEvent e(at, Qt::MoveAction, d, Qt::LeftButton, Qt::NoModifier);
        row->dragMoveEvent(&e);
        delete d;
        return e.isAccepted();
    };
    EXPECT_TRUE(move(cell(g, CueLayer::main, 1), tileData(*r.cue("1"))));
    EXPECT_EQ(row->targetedCell(), cell(g, CueLayer::main, 1));
    EXPECT_FALSE(row->targeted());
    EXPECT_TRUE(move(header(g, CueLayer::main), tileData(*r.cue("1"))));
    EXPECT_TRUE(row->targeted());
    EXPECT_EQ(row->targetedCell(), nullptr);
    EXPECT_FALSE(move(header(g, CueLayer::main), GridRig::textData(QStringLiteral("x"))));
    EXPECT_FALSE(row->targeted());
}

TEST(GridDrag, PressingAndMovingATileStartsADragOfItsText) {
    GridRig r;
    r.setCues({cueOn("1", CueLayer::main)});
    r.make();
    QString carried;
    auto saved = InputTile::dragStarter();
    InputTile::dragStarter() = [&](QWidget*, QMimeData* d) {
        carried = d->text();
        delete d;
    };
    InputTile* t = r.tile("1");
    const QPointF at(40, 60);
    QMouseEvent press(QEvent::MouseButtonPress, at, t->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &press);
    const QPointF far = at + QPointF(QApplication::startDragDistance() + 5, 0);
    QMouseEvent mv(QEvent::MouseMove, far, t->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t, &mv);
    QMouseEvent release(QEvent::MouseButtonRelease, far, t->mapToGlobal(far), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(t, &release);
    InputTile::dragStarter() = saved;
    EXPECT_EQ(carried, GridDrop::dragText(r.cue("1")->id));
    // A drag is not a click: the standby stays as it was.
    EXPECT_FALSE(r.c().selection().has_value());
}
