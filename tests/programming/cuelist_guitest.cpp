// The cue list: the columns of each row, the state marks, selection both
// ways with the standby cue, the delete keys and the toolbar, reordering and
// file drops, the empty state and the live rules.
#include "GridRig.h"

#include "shell/Theme.h"
#include "programming/CueListModel.h"
#include "programming/CueListView.h"
#include "programming/toolkit/Sections.h"
#include "programming/toolkit/SymbolButton.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Adds a cue list to the grid rig and reuses its controller, playback and media folder. As a
// member of the derived struct, the list is destroyed before the base members it was given. The
// inherited settle() and dropOn() use the grid, which stays null here unless make() is called, so
// these tests use flushList() and dropOnRow() instead.
struct ListRig : GridRig {
    std::unique_ptr<CueListView> list;
    // Call it before any helper that touches the list. The fixed size gives the rows real geometry
    // for clicks and drops, and show() is needed for the isVisible() checks.
    CueListView& makeList() {
        list = std::make_unique<CueListView>(c(), &playback);
        list->resize(1000, 600);
        list->show();
        flushList();
        return *list;
    }
    // The fake playback announces a change of clips only when told to, so the signal is sent by
    // hand. Processing events afterwards runs what was posted in response.
    void flushList() {
        playback.changed();
        QCoreApplication::processEvents();
    }
    CueListModel& model() const { return *list->model(); }
    // A missing value converts to an empty string, so this cannot tell an absent text from an
    // empty one. The tooltip check looks at the variant itself for that reason.
    QString text(int row, int column) const {
        return model().data(model().index(row, column), Qt::DisplayRole).toString();
    }
    // Read from the controller, not from the table, so an expected order proves that the show
    // itself changed.
    QStringList numbers() const {
        QStringList out;
        for (const auto& q : rig.controller->cues()) out << q.number;
        return out;
    }
    // Sent straight to the table, so keyboard focus plays no part. sendEvent returns after
    // handling, so the controller can be read at once.
    void key(int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(list->table(), &press);
    }
    // The point is in viewport coordinates, as visualRect() gives them. The release names the left
    // button as its cause but lists no button as still held, as in a real click.
    void click(QPoint at) {
        QWidget* vp = list->table()->viewport();
        const QPointF global = vp->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(vp, &release);
    }
    // A drop on the table's viewport at a row (-1: below the last row).
    bool dropOnRow(QMimeData* data, int row) {
        auto* view = list->table();
        // Two pixels below the row's top edge the drop counts as before that row, not onto it.
        // With -1 the point lies near the bottom of the viewport, which must be below the last
        // row, so the list has to stay short.
        QPoint at = row >= 0 ? view->visualRect(model().index(row, CueListModel::name)).topLeft() + QPoint(10, 2)
                             : QPoint(10, view->viewport()->height() - 4);
        // Enter and move come before the drop, as in a real drag, so the view can judge the data
        // and the position first.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        // An event can be accepted and still carry the ignore action, so both are checked.
        const bool accepted = drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
        // The drop event does not own its data, so the helper frees it. Callers pass a heap object
        // and must not use it again.
        delete data;
        flushList();
        return accepted;
    }
};

Cue numbered(const QString& number, CueKind kind) { return Rig::cue(number, kind); }

}  // namespace

TEST(ListViewColumns, EachRowShowsItsCuesColumns) {
    ListRig r;
    QTemporaryDir files;
    const QString present = QDir(files.path()).filePath(QStringLiteral("piano.png"));
    // The file stays empty: its existence is what sets this cue apart from the one whose path
    // points to a file never created.
    QFile(present).open(QIODevice::WriteOnly);

    Cue image = numbered("1", CueKind::image);
    image.filePath = present;
    image.transition = TransitionKind::cut;
    Cue live = numbered("2", CueKind::live);
    Cue black = numbered("3", CueKind::blackout);
    black.continueMode = ContinueMode::autoContinue;
    Cue text = numbered("4", CueKind::text);
    text.notes = QStringLiteral("entra il presentatore");
    text.continueMode = ContinueMode::autoFollow;
    Cue gone = numbered("5", CueKind::video);
    gone.filePath = QDir(files.path()).filePath(QStringLiteral("sparito.mov"));
    gone.mediaDuration = 75;
    r.setCues({image, live, black, text, gone});
    r.makeList();

    struct Want {
        int row;
        QString number, name, file, duration, transition;
        bool red;
        QString continueSymbol;
    };
    // The rows cover the fallbacks: a cue without a name shows "Cue 1", a blackout shows a dash
    // for its file where a live or text cue shows "nessun file", and an image lasts "∞". Durations
    // and transitions are expected through the program's own formatting functions, so their exact
    // wording is not fixed here.
    const std::vector<Want> wants{
        {0, "1", "Cue 1", "piano.png", "∞", image.transitionText(), false, ""},
        {1, "2", "Cue 2", "nessun file", "—", live.transitionText(), false, ""},
        {2, "3", "Cue 3", "—", "—", black.transitionText(), false, "arrow.down.right.circle"},
        {3, "4", "Cue 4", "nessun file", "—", text.transitionText(), false, "arrow.turn.right.down"},
        {4, "5", "Cue 5", "sparito.mov", formatTime(75), gone.transitionText(), true, ""},
    };
    for (const auto& w : wants) {
        SCOPED_TRACE(w.number.toStdString());
        EXPECT_EQ(r.text(w.row, CueListModel::number), w.number);
        EXPECT_EQ(r.text(w.row, CueListModel::name), w.name);
        EXPECT_EQ(r.text(w.row, CueListModel::file), w.file);
        EXPECT_EQ(r.text(w.row, CueListModel::duration), w.duration);
        EXPECT_EQ(r.text(w.row, CueListModel::transition), w.transition);
        const auto fg = r.model().data(r.model().index(w.row, CueListModel::file), Qt::ForegroundRole).value<QColor>();
        // Checked both ways: the missing file must be red and the other rows must not. Where the
        // model gives no colour, the value converts to an invalid QColor, which differs from the
        // danger colour.
        EXPECT_EQ(fg == Theme::danger, w.red);
        const auto rowTexts = cueRowTexts(r.c().cues()[size_t(w.row)]);
        EXPECT_EQ(rowTexts.continueSymbol, w.continueSymbol);
        EXPECT_EQ(rowTexts.kindSymbol, symbol(r.c().cues()[size_t(w.row)].kind));
    }
    EXPECT_EQ(r.model().data(r.model().index(3, CueListModel::name), Qt::ToolTipRole).toString(),
              QStringLiteral("entra il presentatore"));
    // A cue without notes gives an invalid variant, not an empty string, so there is no tooltip at
    // all.
    EXPECT_FALSE(r.model().data(r.model().index(0, CueListModel::name), Qt::ToolTipRole).isValid());
    QStringList headers;
    // The loop takes its bound from the model, so an added column makes the list longer and fails
    // the comparison.
    for (int i = 0; i < CueListModel::columnCount_; ++i)
        headers << r.model().headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"", "#", "", "Nome", "File", "Durata", "Transizione", "Cont."}));
}

// Marks are read from the model, and its count of resets tells an update in place from a rebuild
// of the rows.
TEST(ListViewMarks, OnAirWinsOverStandbyAndTicksResetNoRows) {
    ListRig r;
    r.setCues({numbered("1", CueKind::generator), numbered("2", CueKind::generator), numbered("3", CueKind::generator)});
    r.makeList();
    auto marks = [&] {
        std::vector<CueListModel::Mark> out;
        for (int i = 0; i < 3; ++i) out.push_back(r.model().mark(i));
        return out;
    };
    using M = CueListModel::Mark;
    // Cleared explicitly, so that no row begins as standby, whatever setCues() selected.
    r.c().setSelection(std::nullopt);
    EXPECT_EQ(marks(), (std::vector<M>{M::none, M::none, M::none}));
    const int resets = r.model().resets();
    r.c().setSelection(r.c().cues()[0].id);
    r.c().play(r.c().cues()[0].id, TransitionKind::cut);
    // Selected again after play(), so the first cue is surely both on air and standby. Its mark
    // must then be running.
    r.c().setSelection(r.c().cues()[0].id);
    r.flushList();
    EXPECT_EQ(marks()[0], M::running);
    r.c().setSelection(r.c().cues()[1].id);
    r.flushList();
    EXPECT_EQ(marks(), (std::vector<M>{M::running, M::standby, M::none}));
    // Repeated clip signals with nothing changed stand for the ticks during playback. A reset on
    // each of them would raise the count compared below.
    for (int i = 0; i < 5; ++i) r.flushList();
    // A name edit keeps the rows; only a change of the list's cues resets them.
    r.c().update(r.c().cues()[2].id, [](Cue& q) { q.name = QStringLiteral("Finale"); });
    r.flushList();
    EXPECT_EQ(r.text(2, CueListModel::name), QStringLiteral("Finale"));
    EXPECT_EQ(r.model().resets(), resets);
    r.c().addText();
    r.flushList();
    // Exactly one more: the added cue changes the set of rows, which the rename did not.
    EXPECT_EQ(r.model().resets(), resets + 1);
}

// Both directions are tested: the controller's selection must move the table's current row, and a
// click must set the controller's selection.
TEST(ListViewSelection, FollowsTheStandbyAndMakesItInEveryMode) {
    ListRig r;
    r.setCues({numbered("1", CueKind::generator), numbered("2", CueKind::generator), numbered("3", CueKind::generator)});
    r.makeList();
    auto* table = r.list->table();
    r.c().setSelection(r.c().cues()[2].id);
    r.flushList();
    EXPECT_EQ(table->currentIndex().row(), 2);
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 1);

    for (WorkMode mode : {WorkMode::program, WorkMode::live}) {
        r.c().setWorkMode(mode);
        // The targets differ so that each click has to move the standby: from the third cue to the
        // second in program mode, then to the first in live mode. A click without effect would
        // leave the old cue selected and fail.
        const int target = mode == WorkMode::live ? 0 : 1;
        const QRect cell = table->visualRect(r.model().index(target, CueListModel::name));
        r.click(cell.center());
        r.flushList();
        ASSERT_TRUE(r.c().selection());
        EXPECT_EQ(*r.c().selection(), r.c().cues()[size_t(target)].id);
    }
    r.c().setSelection(std::nullopt);
    r.flushList();
    EXPECT_TRUE(table->selectionModel()->selectedRows().isEmpty());
}

// The list is followed by cue numbers through each step, since positions shift after every edit.
TEST(ListViewEditing, DeleteKeysAndToolbarActOnTheStandbyButNotInLive) {
    ListRig r;
    std::vector<Cue> cues;
    for (const char* n : {"1", "2", "3", "4"}) cues.push_back(numbered(n, CueKind::generator));
    r.setCues(cues);
    r.makeList();

    r.c().setSelection(r.c().cues()[1].id);
    r.key(Qt::Key_Delete);
    EXPECT_EQ(r.numbers(), (QStringList{"1", "3", "4"}));
    ASSERT_TRUE(r.c().selection());
    EXPECT_EQ(*r.c().selection(), r.c().cues()[1].id);  // the cue that took its place
    // The selection now rests on cue 3, so Backspace removes that one and leaves 1 and 4 without a
    // new selection being made.
    r.key(Qt::Key_Backspace);
    EXPECT_EQ(r.numbers(), (QStringList{"1", "4"}));

    r.c().setSelection(r.c().cues()[0].id);
    r.list->button(0)->click();  // up on the first: nothing
    EXPECT_EQ(r.numbers(), (QStringList{"1", "4"}));
    r.list->button(1)->click();
    EXPECT_EQ(r.numbers(), (QStringList{"4", "1"}));
    // The selection follows the cue and not the position: cue 1 is now second and still selected,
    // so the next button acts on it.
    EXPECT_EQ(r.c().findCue(*r.c().selection())->number, QStringLiteral("1"));
    r.list->button(2)->click();
    ASSERT_EQ(r.c().cues().size(), 3u);
    EXPECT_EQ(*r.c().selection(), r.c().cues()[2].id);  // the copy, right under
    EXPECT_NE(r.c().cues()[2].number, QStringLiteral("1"));
    // The copy is still selected, so deleting removes it and brings back 4, 1.
    r.list->button(3)->click();
    EXPECT_EQ(r.numbers(), (QStringList{"4", "1"}));

    const QStringList tips{r.list->button(0)->toolTip(), r.list->button(1)->toolTip(), r.list->button(2)->toolTip(),
                           r.list->button(3)->toolTip()};
    EXPECT_EQ(tips, (QStringList{"Sposta su", "Sposta giù", "Duplica", "Elimina"}));

    // Live mode hides the toolbar and stops row dragging, and the delete key must leave the list
    // alone. Returning to program mode shows the toolbar again.
    r.c().setWorkMode(WorkMode::live);
    r.flushList();
    EXPECT_FALSE(r.list->toolbar()->isVisible());
    EXPECT_FALSE(r.list->table()->dragEnabled());
    r.key(Qt::Key_Delete);
    EXPECT_EQ(r.numbers(), (QStringList{"4", "1"}));
    r.c().setWorkMode(WorkMode::program);
    r.flushList();
    EXPECT_TRUE(r.list->toolbar()->isVisible());
}

// Row moves are judged by the resulting order, file drops also by whether the drop was accepted.
TEST(ListViewDrops, RowsMoveAndFilesAddInTheOrderDroppedButNotInLive) {
    ListRig r;
    std::vector<Cue> cues;
    for (const char* n : {"1", "2", "3", "4"}) cues.push_back(numbered(n, CueKind::generator));
    r.setCues(cues);
    r.makeList();

    // The last row dragged before the second, as the table gives the offsets.
    auto* rows = r.model().mimeData({r.model().index(3, CueListModel::name)});
    r.dropOnRow(rows, 1);
    EXPECT_EQ(r.numbers(), (QStringList{"1", "4", "2", "3"}));
    // New data is needed for each drop because dropOnRow() deletes what it receives. Moving the
    // first row below the last turns 1, 4, 2, 3 into 4, 2, 3, 1.
    rows = r.model().mimeData({r.model().index(0, CueListModel::name)});
    r.dropOnRow(rows, -1);
    EXPECT_EQ(r.numbers(), (QStringList{"4", "2", "3", "1"}));

    const QString b = r.file(QStringLiteral("b.png")), a = r.file(QStringLiteral("a.png")), c = r.file(QStringLiteral("c.png"));
    // The names are given as b, c, a, so sorting them would show in the result. The generator cues
    // have no file path, which lets the loop below pick out the added ones.
    EXPECT_TRUE(r.dropOnRow(GridRig::filesData({b, c, a}), 0));
    QStringList added;
    for (const auto& q : r.c().cues())
        if (q.filePath) added << QFileInfo(*q.filePath).fileName();
    EXPECT_EQ(added, (QStringList{"b.png", "c.png", "a.png"}));
    EXPECT_FALSE(r.dropOnRow(GridRig::textData(QStringLiteral("solo testo")), 0));
    // Four cues and three files make seven, so the refused text added nothing.
    EXPECT_EQ(r.c().cues().size(), 7u);

    r.c().setWorkMode(WorkMode::live);
    EXPECT_FALSE(r.dropOnRow(GridRig::filesData({r.file(QStringLiteral("d.png"))}), 0));
    rows = r.model().mimeData({r.model().index(0, CueListModel::name)});
    r.dropOnRow(rows, -1);
    EXPECT_EQ(r.c().cues().size(), 7u);
    // Cue 4 was first before the live drops. Had the row move worked, it would now be last.
    EXPECT_EQ(r.c().cues()[0].number, QStringLiteral("4"));
}

// The placeholder is checked on a new list, after the first cue is added and after the last one is
// deleted.
TEST(ListViewEmpty, ThePlaceholderCoversAnEmptyShowOnly) {
    ListRig r;
    r.makeList();
    EXPECT_TRUE(r.list->emptyState()->isVisible());
    EXPECT_EQ(r.list->emptyState()->title(), QStringLiteral("Nessun cue"));
    EXPECT_TRUE(r.list->toolbar()->isVisible());
    // Delete and move down are clicked with no cue to act on and must do nothing.
    r.list->button(3)->click();
    r.list->button(1)->click();
    EXPECT_TRUE(r.c().cues().empty());
    r.c().addText();
    r.flushList();
    EXPECT_FALSE(r.list->emptyState()->isVisible());
    r.c().setSelection(r.c().cues()[0].id);
    r.c().deleteSelected();
    r.flushList();
    EXPECT_TRUE(r.list->emptyState()->isVisible());
    EXPECT_FALSE(r.c().selection());
}

// Only the saving is checked; the picture itself is for looking at. The cues put a running row, a
// standby row, a long file name and a missing file into one image.
TEST(ListViewPictures, ScreenshotOfTheListIsWritten) {
    ListRig r;
    Cue a = numbered("1", CueKind::video);
    a.filePath = r.file(QStringLiteral("apertura-con-il-logo-della-serata.mov"));
    a.mediaDuration = 42;
    Cue b = numbered("2", CueKind::image);
    b.continueMode = ContinueMode::autoContinue;
    Cue c = numbered("3", CueKind::blackout);
    Cue d = numbered("4", CueKind::video);
    d.filePath = QStringLiteral("/nessun/posto/mancante.mov");
    r.setCues({a, b, c, d});
    r.makeList();
    r.c().play(r.c().cues()[0].id, TransitionKind::cut);
    r.c().setSelection(r.c().cues()[1].id);
    r.flushList();
    // Saving does not create folders, so the path is made first. mkpath() also succeeds when the
    // folder already exists.
    QDir().mkpath(QStringLiteral(ZEVOR_ARTEFACTS));
    EXPECT_TRUE(r.list->grab().save(QStringLiteral(ZEVOR_ARTEFACTS "/cue-list.png")));
}
