// Editing the cue list, the input grid's placement and single-cue updates:
// each operation's effect on the cues, the standby, the columns and the
// unsaved-changes flag.
#include "ControllerRig.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// A negative index means no standby, the convention of the `standby` column in the table of moves.
// forget() comes last, so that the calls recorded from here on are those of the operation under
// test.
void standbyOn(Rig& r, int i) {
    ShowController::MirrorScope quiet(*r.controller);
    r.controller->setSelection(i < 0 ? std::nullopt : std::optional(r.at(i).id));
    r.forget();
}

// A cue keeps its number when it moves, so the list of numbers shows the order and which cues are
// new.
std::vector<QString> numbers(const ShowController& c) {
    std::vector<QString> out;
    for (const auto& q : c.cues()) out.push_back(q.number);
    return out;
}

std::vector<QString> N(std::initializer_list<const char*> list) {
    std::vector<QString> out;
    for (const char* s : list) out.push_back(QString::fromUtf8(s));
    return out;
}

// A small file with the given name in the rig's folder.
QString touch(Rig& r, const QString& name) {
    const QString path = r.dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// Frames are real 2×2 images named f1.png, f2.png and so on. Fifty of them make 2 seconds at a
// sequence's default rate, so that rate is 25 frames a second; a cue set to 10 gets 5 seconds.
QString imageFolder(Rig& r, const QString& name, int frames) {
    QDir(r.dir.path()).mkpath(name);
    for (int i = 1; i <= frames; ++i) {
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(r.dir.filePath(name + QStringLiteral("/f%1.png").arg(i)));
    }
    return r.dir.filePath(name);
}

struct FakeMedia final : MediaToolsService {
    QStringList frames(const QString& folder) const override {
        QStringList out;
        for (const auto& n : QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name)) out << folder + "/" + n;
        return out;
    }
    // The callback is stored, not called: the test decides when an answer arrives, in which order,
    // and whether one probe answers more than once. A probe's index in the list follows the order
    // of the requests.
    void probeDuration(const QString& path, std::function<void(std::optional<double>)> done) override {
        probes.emplace_back(path, std::move(done));
    }
    bool inLibrary(const QString& path) const override { return path.contains(QStringLiteral("/library/")); }
    std::vector<std::pair<QString, std::function<void(std::optional<double>)>>> probes;
};

struct MediaRig : Rig {
    FakeMedia media;
    ShowController& start(int cues) {
        auto s = services();
        s.media = &media;
        controller = std::make_unique<ShowController>(s);
        controller->onCommand = [this](const ShowCommand& c) { sent.push_back(c); };
        return withCues(cues);
    }
};

}  // namespace

TEST(CueListEditing, PlainCuesGoAfterTheStandbyAndBecomeIt) {
    {   // Empty list: a text cue at 0, numbered 1, in standby and in the layer editor.
        Rig r;
        auto& c = r.make();
        c.setIsDirty(false);
        c.addText();
        ASSERT_EQ(c.cues().size(), 1u);
        const Cue& t = r.at(0);
        EXPECT_EQ(t.number, QStringLiteral("1"));
        EXPECT_EQ(t.kind, CueKind::text);
        EXPECT_EQ(t.layer, CueLayer::overlay);
        EXPECT_TRUE(t.layerOnTop);
        EXPECT_EQ(t.transitionDuration, 0.5);
        EXPECT_EQ(t.frame, (NormRect{0.05, 0.72, 0.9, 0.2}));
        ASSERT_TRUE(t.text);
        EXPECT_EQ(t.text->content, QStringLiteral("Testo"));
        EXPECT_EQ(c.selection(), t.id);
        EXPECT_EQ(c.layerEditorCueID(), t.id);
        EXPECT_TRUE(c.isDirty());
    }
    Rig r;
    auto& c = r.withCues(3);
    standbyOn(r, 0);
    c.insertLayer = CueLayer::overlay;  // the pending grid position is not theirs
    c.insertColumn = 4;
    c.addBlackout();
    c.addText();
    // New cues take the next free number, not one that fits their position: 4 and 5 sit between 1
    // and 2. The text goes after the blackout because adding the blackout made that the standby.
    EXPECT_EQ(numbers(c), N({"1", "4", "5", "2", "3"}));
    EXPECT_EQ(r.at(1).kind, CueKind::blackout);
    EXPECT_EQ(r.at(1).layer, CueLayer::main);
    EXPECT_EQ(r.at(1).transitionDuration, 2.0);
    EXPECT_EQ(r.at(1).gridColumn, std::nullopt);
    EXPECT_EQ(c.selection(), r.at(2).id);
    // An empty slot takes the pending cell and leaves it set.
    c.addEmptySlot();
    // An empty slot is a video cue without a file. Unlike added media, it does not use up the
    // pending column, so `insertColumn` is still 4 afterwards.
    EXPECT_EQ(r.at(3).kind, CueKind::video);
    EXPECT_EQ(r.at(3).filePath, std::nullopt);
    EXPECT_EQ(r.at(3).layer, CueLayer::overlay);
    EXPECT_EQ(r.at(3).gridColumn, 4);
    EXPECT_EQ(c.insertColumn, 4);
}

TEST(CueListEditing, AddMediaKindsPlacesAndUnsupportedFiles) {
    MediaRig r;
    auto& c = r.start(3);
    standbyOn(r, 0);
    const QString movie = touch(r, QStringLiteral("a.mp4"));
    QDir(r.dir.path()).mkpath(QStringLiteral("library"));
    const QString looped = touch(r, QStringLiteral("library/b.mov"));
    const QString pdf = touch(r, QStringLiteral("Slides.PDF"));
    const QString text = touch(r, QStringLiteral("notes.txt"));
    const QString seq = imageFolder(r, QStringLiteral("seq"), 50);
    c.insertLayer = CueLayer::background;
    c.insertColumn = 2;
    c.addMedia({movie, text, looped, pdf, seq});
    // Five paths give four cues: notes.txt is left out and only named in the message, without
    // stopping those after it. The files keep their order, and each goes after the one before, so
    // the last one ends up in standby.
    EXPECT_EQ(numbers(c), N({"1", "4", "5", "6", "7", "2", "3"}));
    EXPECT_EQ(r.at(1).gridColumn, 2);  // only the first takes the pending column
    EXPECT_EQ(r.at(2).gridColumn, std::nullopt);
    // The column is used up by the first new cue, while the row stays chosen for the next files.
    EXPECT_EQ(c.insertColumn, std::nullopt);
    EXPECT_EQ(c.insertLayer, CueLayer::background);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.at(i).layer, CueLayer::background);
    EXPECT_EQ(r.at(1).endAction, EndAction::holdLastFrame);
    EXPECT_EQ(r.at(2).endAction, EndAction::loop);  // inside the media library
    EXPECT_EQ(r.at(3).kind, CueKind::image);
    EXPECT_TRUE(r.at(3).isDocument());
    EXPECT_EQ(r.at(4).kind, CueKind::sequence);
    EXPECT_EQ(r.at(4).mediaDuration, 2.0);
    EXPECT_EQ(c.selection(), r.at(4).id);
    EXPECT_EQ(c.message(), QStringLiteral("File non supportati: notes.txt"));
    // Only the movies are probed.
    ASSERT_EQ(r.media.probes.size(), 2u);

    // Only unsupported files: nothing changes but the message.
    c.setIsDirty(false);
    const auto before = c.cues();
    c.addMedia({text, touch(r, QStringLiteral("x.doc"))});
    EXPECT_EQ(c.cues(), before);
    EXPECT_FALSE(c.isDirty());
    EXPECT_EQ(c.message(), QStringLiteral("File non supportati: notes.txt, x.doc"));
}

TEST(CueListEditing, LibraryItemsTakeTheirLayerAndLoopTheirVideos) {
    MediaRig r;
    auto& c = r.start(1);
    const QString movie = touch(r, QStringLiteral("clip.mp4"));
    const QString still = touch(r, QStringLiteral("logo.png"));
    // The flag of each item picks the layer when no layer is given: overlay for true, main for
    // false. x.txt makes no cue, yet the log line counts all three items passed in.
    c.addFromLibrary({{movie, false}, {still, true}, {touch(r, QStringLiteral("x.txt")), false}}, std::nullopt);
    ASSERT_EQ(c.cues().size(), 3u);
    EXPECT_EQ(r.at(1).layer, CueLayer::main);
    EXPECT_EQ(r.at(1).endAction, EndAction::loop);
    EXPECT_EQ(r.at(2).layer, CueLayer::overlay);
    EXPECT_EQ(r.at(2).endAction, EndAction::holdLastFrame);
    EXPECT_EQ(c.insertLayer, std::nullopt);
    EXPECT_EQ(r.logTexts(QStringLiteral("Libreria")), std::vector<QString>{QStringLiteral("Aggiunti 3 media")});
    c.addFromLibrary({{still, false}}, CueLayer::windows);
    EXPECT_EQ(c.cues().back().layer, CueLayer::windows);

    // In live work mode the library adds nothing and logs nothing: the list stays at four cues and
    // the log at two lines.
    c.setWorkMode(WorkMode::live);
    c.addFromLibrary({{movie, false}}, std::nullopt);
    EXPECT_EQ(c.cues().size(), 4u);
    EXPECT_EQ(r.logTexts(QStringLiteral("Libreria")).size(), 2u);
}

TEST(CueListEditing, DuplicateDeleteAndMoves) {
    struct Row {
        const char* what;
        int standby;
        std::function<void(ShowController&)> op;
        std::vector<QString> after;
        int standbyAfter;  // position, -1 none
        bool dirty;
    };
    // A duplicate goes right after its original with the next free number and becomes the standby.
    // After a delete the standby goes to the cue that moved into the gap, or to the new last one.
    // moveSelected() swaps with the cue at that distance: by two, 1 2 3 becomes 3 2 1, where
    // sliding would give 2 3 1. The target of moveCues() is a gap counted before anything is taken
    // out, so 3 is the end of the list, and moving index 1 to gap 2 changes nothing.
    const std::vector<Row> rows = {
        {"duplicate", 1, [](ShowController& c) { c.duplicateSelected(); }, N({"1", "2", "4", "3"}), 2, true},
        {"duplicate nothing", -1, [](ShowController& c) { c.duplicateSelected(); }, N({"1", "2", "3"}), -1, false},
        {"delete middle", 1, [](ShowController& c) { c.deleteSelected(); }, N({"1", "3"}), 1, true},
        {"delete last", 2, [](ShowController& c) { c.deleteSelected(); }, N({"1", "2"}), 1, true},
        {"move up", 1, [](ShowController& c) { c.moveSelected(-1); }, N({"2", "1", "3"}), 0, true},
        {"move past the start", 0, [](ShowController& c) { c.moveSelected(-1); }, N({"1", "2", "3"}), 0, false},
        {"swap by two", 0, [](ShowController& c) { c.moveSelected(2); }, N({"3", "2", "1"}), 2, true},
        {"drag first to end", -1, [](ShowController& c) { c.moveCues({0}, 3); }, N({"2", "3", "1"}), -1, true},
        {"drag two to front", -1, [](ShowController& c) { c.moveCues({1, 2}, 0); }, N({"2", "3", "1"}), -1, true},
        {"drag onto itself", -1, [](ShowController& c) { c.moveCues({1}, 2); }, N({"1", "2", "3"}), -1, false},
        {"drag before 2", -1, [](ShowController& c) { c.moveCues({2}, 1); }, N({"1", "3", "2"}), -1, true},
    };
    for (const auto& row : rows) {
        Rig r;
        auto& c = r.withCues(3);
        standbyOn(r, row.standby);
        row.op(c);
        EXPECT_EQ(numbers(c), row.after) << row.what;
        if (row.standbyAfter < 0) EXPECT_EQ(c.selection(), std::nullopt) << row.what;
        else EXPECT_EQ(c.selection(), r.at(row.standbyAfter).id) << row.what;
        EXPECT_EQ(c.isDirty(), row.dirty) << row.what;
    }
    Rig r;
    auto& c = r.withCues(1);
    standbyOn(r, 0);
    c.deleteSelected();
    EXPECT_TRUE(c.cues().empty());
    EXPECT_EQ(c.selection(), std::nullopt);
}

TEST(CueListEditing, ADuplicatedCompositionOwnsItsElements) {
    Rig r;
    auto& c = r.make();
    Cue comp = Rig::cue(QStringLiteral("1"), CueKind::composition);
    comp.elements = {Rig::cue(QStringLiteral("a")), Rig::cue(QStringLiteral("b"))};
    c.setCues({comp});
    c.setSelection(comp.id);
    c.duplicateSelected();
    ASSERT_EQ(c.cues().size(), 2u);
    const Cue& copy = r.at(1);
    EXPECT_EQ(copy.name, comp.name);
    ASSERT_EQ(copy.elements.size(), 2u);
    // Elements need new ids of their own because updateAnywhere() finds them by id; with shared
    // ids an edit meant for the copy could reach the original instead.
    EXPECT_NE(copy.elements[0].id, comp.elements[0].id);
    EXPECT_NE(copy.elements[1].id, copy.elements[0].id);
    // Editing an element of the copy leaves the original's alone.
    c.updateAnywhere(copy.elements[0].id, [](Cue& e) { e.volume = 0.2; });
    EXPECT_EQ(r.at(0).elements[0].volume, 1.0);
    EXPECT_EQ(r.at(1).elements[0].volume, 0.2);
}

TEST(CueListEditing, WindowTitle) {
    Rig r;
    auto& c = r.make();
    c.setShowName(QStringLiteral("Serata"));
    c.setIsDirty(false);
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Serata"));
    c.setIsDirty(true);
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Serata — modificato"));
    // Once the show has a file, the title uses the file's name without folder and extension, and
    // the show's name no longer appears. The suffix follows the flag in either case.
    c.setFileURL(QStringLiteral("/shows/Gala.json"));
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Gala — modificato"));
    c.setIsDirty(false);
    EXPECT_EQ(c.windowTitle(), QStringLiteral("Gala"));
}

TEST(InputGrid, CountsRowsAndCells) {
    Rig r;
    auto& c = r.withCues(4);
    EXPECT_EQ(c.gridColumnCount(), 1);
    auto cues = c.cues();
    cues[0].gridColumn = 3;
    cues[2].gridColumn = 1;
    cues[3].layer = CueLayer::overlay;
    cues[3].gridColumn = 4;
    c.setCues(cues);
    // Columns count from 0 and one free column is kept after the last used: with 4 the highest,
    // columns 0 to 4 plus one make 6. With no column set, the free one alone gives 1.
    EXPECT_EQ(c.gridColumnCount(), 6);
    auto ids = [](const std::vector<Cue>& list) {
        std::vector<QString> out;
        for (const auto& q : list) out.push_back(q.number);
        return out;
    };
    EXPECT_EQ(ids(c.cues(CueLayer::main)), N({"1", "2", "3"}));  // list order while grid play is off
    ShowController::MirrorScope quiet(c);
    c.setGridPlay(true);  // gives cue 2 the next free column (4)
    // The main row holds column 3 for cue 1 and column 1 for cue 3; cue 2 has none and gets 3 + 1
    // = 4. Sorted by column that is 3, 1, 2. Columns are counted for each row: overlay cue 4 also
    // sits in column 4.
    EXPECT_EQ(ids(c.cues(CueLayer::main)), N({"3", "1", "2"}));
    EXPECT_EQ(c.cue(CueLayer::overlay, 4)->number, QStringLiteral("4"));

    // A stored column at the very end of the range: the next one stays there
    // instead of wrapping round to the most negative.
    cues = c.cues();
    cues[0].gridColumn = std::numeric_limits<int>::max();
    cues[1].gridColumn.reset();
    // Missing columns are given out when grid play is switched on, so it is turned off while the
    // list is changed and on again afterwards. The column after the highest would be past the
    // range of int; the result stays at the maximum, where cue 2 shares it with cue 1.
    c.setGridPlay(false);
    c.setCues(cues);
    c.setGridPlay(true);
    EXPECT_EQ(r.at(1).gridColumn, std::numeric_limits<int>::max());
}

TEST(InputGrid, MoveToARowAndPlaceOnACell) {
    {
        Rig r;
        auto& c = r.withCues(3);
        auto cues = c.cues();
        cues[1].layer = CueLayer::overlay;
        cues[0].gridColumn = 2;
        c.setCues(cues);
        r.forget();
        const QUuid first = r.at(0).id;
        c.move(first, CueLayer::overlay, std::nullopt);  // after the last overlay cue
        EXPECT_EQ(numbers(c), N({"2", "1", "3"}));
        EXPECT_EQ(r.at(1).layer, CueLayer::overlay);
        EXPECT_EQ(r.at(1).gridColumn, 2);
        EXPECT_EQ(r.engine.calls.back(), "setLayer 4");
        EXPECT_EQ(r.logTexts(QStringLiteral("Griglia")), std::vector<QString>{QStringLiteral("Cue 1 su «Sovraimpressioni»")});
        c.move(first, CueLayer::windows, std::nullopt);  // no cue on that row: the end
        EXPECT_EQ(numbers(c), N({"2", "3", "1"}));
        c.move(first, CueLayer::main, r.at(0).id);  // in front of cue 2
        EXPECT_EQ(numbers(c), N({"1", "2", "3"}));
        c.setIsDirty(false);
        // Moving a cue in front of itself must stop before anything is changed, so the layer asked
        // for is not applied and no fourth log line appears.
        c.move(first, CueLayer::overlay, first);
        EXPECT_FALSE(c.isDirty());
        EXPECT_EQ(r.logTexts(QStringLiteral("Griglia")).size(), 3u);
    }
    Rig r;
    auto& c = r.withCues(3);
    auto cues = c.cues();
    cues[0].gridColumn = 2;  // A main 2
    cues[1].layer = CueLayer::overlay;
    cues[1].gridColumn = 5;  // B overlay 5
    c.setCues(cues);
    r.forget();
    // The cell is taken by the second cue, so the two trade places: the first gets overlay 5 and
    // the occupant goes back to main 2. Neither cell is left holding two cues.
    c.place(r.at(0).id, CueLayer::overlay, 5);
    EXPECT_EQ(r.at(0).layer, CueLayer::overlay);
    EXPECT_EQ(r.at(0).gridColumn, 5);
    EXPECT_EQ(r.at(1).layer, CueLayer::main);
    EXPECT_EQ(r.at(1).gridColumn, 2);
    // Four stores (layer, then column, occupant first) and each clip told its layer.
    std::vector<std::string> told;
    for (const auto& call : r.engine.calls)
        if (call.rfind("setLayer", 0) == 0 || call.rfind("prepare", 0) == 0) told.push_back(call);
    EXPECT_EQ(told, (std::vector<std::string>{"prepare -", "prepare -", "setLayer 2", "prepare -", "prepare -",
                                              "setLayer 4"}));
    // An empty cell: only the placed cue changes; the same cell: nothing.
    c.place(r.at(2).id, CueLayer::background, 0);
    EXPECT_EQ(r.at(2).layer, CueLayer::background);
    EXPECT_EQ(r.at(2).gridColumn, 0);
    c.setIsDirty(false);
    c.place(r.at(2).id, CueLayer::background, 0);
    EXPECT_FALSE(c.isDirty());
}

TEST(InputGrid, FillATile) {
    MediaRig r;
    auto& c = r.start(2);
    standbyOn(r, 1);
    auto cues = c.cues();
    // The tile starts as an image with an in point of 3, so the checks show what filling resets:
    // kind, file and in point are new, while number and column stay.
    cues[0].kind = CueKind::image;
    cues[0].inPoint = 3;
    cues[0].gridColumn = 1;
    c.setCues(cues);
    const QString movie = touch(r, QStringLiteral("m.mkv"));
    const QString still = touch(r, QStringLiteral("s.jpg"));
    const QString seq = imageFolder(r, QStringLiteral("frames"), 50);
    // The first file goes into the tile itself and the others become new cues right after it. Cue
    // 2 is pushed from index 1 to 3 and stays the standby.
    EXPECT_TRUE(c.fill(r.at(0).id, {movie, still, seq}));
    ASSERT_EQ(c.cues().size(), 4u);
    EXPECT_EQ(r.at(0).kind, CueKind::video);
    EXPECT_EQ(r.at(0).filePath, movie);
    EXPECT_EQ(r.at(0).inPoint, 0);
    EXPECT_EQ(r.at(0).gridColumn, 1);
    EXPECT_EQ(r.at(0).number, QStringLiteral("1"));
    EXPECT_EQ(r.at(1).kind, CueKind::image);
    EXPECT_EQ(r.at(2).kind, CueKind::sequence);
    EXPECT_EQ(r.at(2).mediaDuration, 2.0);
    EXPECT_EQ(r.at(2).gridColumn, std::nullopt);
    EXPECT_EQ(c.selection(), r.at(3).id);  // unchanged

    // The sequence length uses the tile's own rate.
    auto list = c.cues();
    list[0].fps = 10;
    c.setCues(list);
    EXPECT_TRUE(c.fill(r.at(0).id, {seq}));
    EXPECT_EQ(r.at(0).mediaDuration, 5.0);

    const auto before = c.cues();
    EXPECT_FALSE(c.fill(r.at(0).id, {touch(r, QStringLiteral("a.txt"))}));
    EXPECT_EQ(c.cues(), before);
    EXPECT_EQ(c.message(), QStringLiteral("File non supportati: a.txt"));
    EXPECT_FALSE(c.fill(QUuid::createUuid(), {movie}));
}

TEST(CueUpdates, UpdateReachesTopLevelCuesAndUpdateAnywhereElementsToo) {
    Rig r;
    auto& c = r.make();
    Cue comp = Rig::cue(QStringLiteral("1"), CueKind::composition);
    Cue inner = Rig::cue(QStringLiteral("e"));
    Cue deep = Rig::cue(QStringLiteral("d"));
    inner.elements = {deep};
    comp.elements = {inner};
    c.setCues({comp, Rig::cue(QStringLiteral("2"))});
    c.setIsDirty(false);
    r.forget();
    c.update(comp.id, [](Cue&) {});  // an equal list: nothing at all
    EXPECT_FALSE(c.isDirty());
    EXPECT_TRUE(r.engine.calls.empty());
    // update() looks only at the top-level list, so the id of an element matches nothing.
    // updateAnywhere() goes one level further: it finds `inner` but not `deep`, which is an
    // element of an element.
    c.update(inner.id, [](Cue& q) { q.muted = true; });
    EXPECT_FALSE(c.isDirty());
    c.updateAnywhere(deep.id, [](Cue& q) { q.muted = true; });
    EXPECT_FALSE(c.isDirty());
    c.updateAnywhere(inner.id, [](Cue& q) { q.muted = true; });
    EXPECT_TRUE(r.at(0).elements[0].muted);
    EXPECT_TRUE(c.isDirty());
    // Times are kept as given (a GO holds a long pre-wait where it uses it).
    c.update(r.at(1).id, [](Cue& q) { q.preWait = 1e9; });
    EXPECT_EQ(r.at(1).preWait, 1e9);
    c.update(r.at(1).id, [](Cue& q) { q.preWait = -2; });
    EXPECT_EQ(r.at(1).preWait, -2);
    // The inspector writes whole cues through a binding: kept the same way.
    auto typed = c.binding(r.at(1).id);
    ASSERT_TRUE(typed);
    // The copy is edited freely and reaches the show only through set(), which replaces the whole
    // cue, so an element added to the copy comes along.
    Cue q = typed->get();
    q.elements = {Rig::cue(QStringLiteral("x"))};
    q.elements[0].mediaDuration = 1e7;
    typed->set(q);
    EXPECT_EQ(r.at(1).elements[0].mediaDuration, 1e7);
}

TEST(CueUpdates, ShotsOfACue) {
    Rig r;
    auto& c = r.make();
    Cue video = Rig::cue(QStringLiteral("1"), CueKind::video);
    video.name.clear();
    video.filePath = QStringLiteral("/media/Apertura.mov");
    video.frame = NormRect{0.1, 0.1, 0.5, 0.5};
    c.setCues({video, Rig::cue(QStringLiteral("2"))});
    c.addShot(video.id);
    const QString base = video.displayName();
    ASSERT_EQ(c.cues().size(), 3u);
    EXPECT_EQ(r.at(1).name, base + QStringLiteral(" · inq. 1"));
    // A cue showing the full picture gives a shot of the middle half: 0.25 in from each side, 0.5
    // wide and high. The source's small frame is not carried over; the shot fills the whole frame.
    EXPECT_EQ(r.at(1).crop, (NormRect{0.25, 0.25, 0.5, 0.5}));
    EXPECT_EQ(r.at(1).frame, NormRect::full());
    EXPECT_EQ(r.at(1).number, QStringLiteral("3"));
    EXPECT_EQ(c.selection(), r.at(1).id);
    EXPECT_EQ(c.layerEditorCueID(), r.at(1).id);
    c.addShot(r.at(1).id);  // a narrowed crop stays
    EXPECT_EQ(r.at(2).name, base + QStringLiteral(" · inq. 1 · inq. 2"));
    EXPECT_EQ(r.at(2).crop, (NormRect{0.25, 0.25, 0.5, 0.5}));
    c.addShot(QUuid::createUuid());
    EXPECT_EQ(c.cues().size(), 4u);
}

TEST(CueUpdates, ProbedDurationsNeverMarkTheShowNorLandOnANewFile) {
    MediaRig r;
    auto& c = r.start(2);
    const QString first = touch(r, QStringLiteral("one.mp4"));
    const QString second = touch(r, QStringLiteral("two.mp4"));
    c.addMedia({first});
    const QUuid id = c.cues().back().id;
    ASSERT_EQ(r.media.probes.size(), 1u);
    c.setIsDirty(false);
    // The file is replaced before the first probe answers.
    c.updateAnywhere(id, [&](Cue& q) {
        q.filePath = second;
        q.mediaDuration.reset();
    });
    // This request is the second in the list, for the new path; the first one is still waiting
    // with the old path.
    c.loadDuration(id, second);
    c.setIsDirty(false);
    // The answer is dropped because the cue no longer points at the file that was probed. Without
    // that rule, two.mp4 would be given a length of 120 seconds.
    r.media.probes[0].second(120.0);  // the old file's length arrives late
    EXPECT_EQ(c.findCue(id)->mediaDuration, std::nullopt);
    // An infinite length is not stored, and the same callback can still deliver 30 afterwards.
    r.media.probes[1].second(std::numeric_limits<double>::infinity());
    EXPECT_EQ(c.findCue(id)->mediaDuration, std::nullopt);
    r.media.probes[1].second(30.0);
    EXPECT_EQ(c.findCue(id)->mediaDuration, 30.0);
    EXPECT_FALSE(c.isDirty());
    c.setIsDirty(true);
    r.media.probes[1].second(31.0);
    EXPECT_TRUE(c.isDirty());
    // Stills, documents and folders are never probed.
    c.loadDuration(id, touch(r, QStringLiteral("p.pdf")));
    c.loadDuration(id, touch(r, QStringLiteral("p.png")));
    c.loadDuration(id, r.dir.path());
    EXPECT_EQ(r.media.probes.size(), 2u);
    // A cue deleted meanwhile: nothing.
    c.loadDuration(id, second);
    // deleteSelected() works on the standby, so the cue is selected first. The pending callback
    // then has to look the cue up by id and find nothing, rather than rely on anything kept from
    // when the probe began.
    c.setSelection(id);
    c.deleteSelected();
    r.media.probes[2].second(10.0);
    EXPECT_EQ(c.findCue(id), std::nullopt);
}
