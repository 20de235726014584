// Creating cues: each add operation's new cue, the kind of a media file,
// sequence lengths, presentations converted one after another, renumbering,
// and references carried over to a cue that replaces another.
#include "ControllerRig.h"

#include "model/MediaTypes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// The file holds the single byte x, so a kind or an order expected from it cannot come from
// readable media. The path is good only while the QTemporaryDir lives, because its destructor
// deletes the folder.
QString touch(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// Writes real 2×2 PNG files, counted from 1 and padded to four digits: three frames give 0001.png,
// 0002.png and 0003.png.
QString imageFolder(const QTemporaryDir& dir, const QString& name, int frames) {
    QDir(dir.path()).mkpath(name);
    for (int i = 1; i <= frames; ++i) {
        QImage img(2, 2, QImage::Format_RGB32);
        img.fill(Qt::blue);
        img.save(dir.filePath(name + QStringLiteral("/%1.png").arg(i, 4, 10, QLatin1Char('0'))));
    }
    return dir.filePath(name);
}

// Stands in for the converter by holding each callback until the test calls answer(), so a test
// decides when a conversion ends and how. existingPDF() finds a ready PDF only for paths ending in
// done.pptx; no presentation added below ends that way, so each one goes through convert().
struct FakeConverter final : PresentationService {
    std::optional<QString> existingPDF(const QString& p) const override {
        if (p.endsWith(QStringLiteral("done.pptx"))) return p + QStringLiteral(".pdf");
        return std::nullopt;
    }
    // The path is kept twice: requests only grows and shows the order of every call, while pending
    // shrinks as answers are given and shows what is still under way.
    void convert(const QString& p, std::function<void(std::optional<QString>, QString)> done) override {
        requests << p;
        pending.push_back({p, std::move(done)});
    }
    // Answers the oldest request.
    void answer(bool ok) {
        // The entry is moved out and erased before its callback runs, so a callback that asks for
        // another conversion finds a consistent queue. At least one request must be pending, which
        // is why the tests let a turn pass before answering.
        auto [p, done] = std::move(pending.front());
        pending.erase(pending.begin());
        // Swaps the extension for .pdf, so good.odp is answered with good.pdf beside it. Only the
        // path is made up; no such file is written.
        if (ok) done(p.left(p.lastIndexOf('.')) + QStringLiteral(".pdf"), {});
        else done(std::nullopt, QStringLiteral("il file è danneggiato"));
    }
    QStringList requests;
    std::vector<std::pair<QString, std::function<void(std::optional<QString>, QString)>>> pending;
};

// An empty optional never equals cam1, so a missing id and an unknown one both get the name of an
// unconnected input.
struct NamedInputs final : LiveInputsService {
    QString name(const std::optional<QString>& id) const override {
        return id == QStringLiteral("cam1") ? QStringLiteral("Telecamera 1") : QStringLiteral("Non collegata");
    }
};

struct CreationRig : Rig {
    FakeConverter converter;
    NamedInputs inputs;
    // The fakes have to be in the services before the controller is built from them. Commands the
    // controller sends are collected in sent, and the list is then filled with the given number of
    // cues.
    ShowController& start(int cues) {
        auto s = services();
        s.presentations = &converter;
        s.liveInputs = &inputs;
        controller = std::make_unique<ShowController>(s);
        controller->onCommand = [this](const ShowCommand& c) { sent.push_back(c); };
        return withCues(cues);
    }
};

}  // namespace

TEST(CueCreation, EachAddOperationsNewCue) {
    // check receives the controller as well as the cue, because some add operations also open an
    // editor or a console on the cue they made.
    struct Row {
        const char* what;
        std::function<void(ShowController&)> add;
        std::function<void(const Cue&, const ShowController&)> check;
    };
    const std::vector<Row> rows = {
        {"timeline", [](ShowController& c) { c.addTimeline(); },
         [](const Cue& q, const ShowController& c) {
             EXPECT_EQ(q.kind, CueKind::timeline);
             EXPECT_EQ(q.transition, TransitionKind::cut);
             EXPECT_EQ(q.layer, CueLayer::main);
             EXPECT_EQ(c.timelineEditorCueID(), q.id);
         }},
        {"live", [](ShowController& c) { c.addLive(QStringLiteral("cam1")); },
         [](const Cue& q, const ShowController&) {
             EXPECT_EQ(q.kind, CueKind::live);
             EXPECT_EQ(q.name, QStringLiteral("Telecamera 1"));
             EXPECT_EQ(q.liveSourceID, QStringLiteral("cam1"));
             EXPECT_EQ(q.fit, FitMode::fill);
             EXPECT_EQ(q.transition, TransitionKind::crossfade);
         }},
        {"live unknown", [](ShowController& c) { c.addLive(QStringLiteral("gone")); },
         [](const Cue& q, const ShowController&) { EXPECT_EQ(q.name, QStringLiteral("Non collegata")); }},
        {"board", [](ShowController& c) { c.addBoard(); },
         [](const Cue& q, const ShowController& c) {
             EXPECT_EQ(q.kind, CueKind::board);
             EXPECT_EQ(q.layer, CueLayer::overlay);
             EXPECT_TRUE(q.layerOnTop);
             EXPECT_EQ(q.transitionDuration, 0.5);
             EXPECT_EQ(q.frame, (NormRect{0, 0.05, 1, 0.9}));
             // Fatal on purpose: the board is dereferenced just below, and the assertion leaves
             // this lambda first if there is none.
             ASSERT_TRUE(q.board);
             const auto& prizes = q.board->prizes;
             ASSERT_EQ(prizes.size(), 16u);
             // Indices 0 to 7 expect the first colour and 8 to 15 the second; the index is printed
             // with a mismatch.
             for (size_t i = 0; i < prizes.size(); ++i)
                 EXPECT_EQ(prizes[i].color, i < 8 ? QStringLiteral("#1D4ED8") : QStringLiteral("#C81E1E")) << i;
             EXPECT_EQ(c.boardConsoleCueID(), q.id);
         }},
        {"gradient", [](ShowController& c) { c.addGenerator(GeneratorStyle::gradient); },
         [](const Cue& q, const ShowController&) {
             ASSERT_TRUE(q.generator);
             EXPECT_EQ(q.generator->color1, QStringLiteral("#1E3A8A"));
             EXPECT_EQ(q.generator->color2, QStringLiteral("#000000"));
         }},
        {"bars", [](ShowController& c) { c.addGenerator(GeneratorStyle::bars); },
         [](const Cue& q, const ShowController&) {
             ASSERT_TRUE(q.generator);
             EXPECT_EQ(q.generator->style, GeneratorStyle::bars);
             EXPECT_EQ(q.generator->color1, QStringLiteral("#FFFFFF"));
             EXPECT_EQ(q.generator->divisions, 16);
             EXPECT_FALSE(q.generator->vertical);
         }},
        {"composition", [](ShowController& c) { c.addComposition(); },
         [](const Cue& q, const ShowController& c) {
             EXPECT_EQ(q.kind, CueKind::composition);
             EXPECT_EQ(q.name, QStringLiteral("Composizione"));
             EXPECT_TRUE(q.elements.empty());
             EXPECT_EQ(c.layerEditorCueID(), q.id);
         }},
    };
    for (const auto& row : rows) {
        // Standby on the third of five: the new cue is the fourth, then a second add the fifth.
        CreationRig r;
        auto& c = r.start(5);
        // Index 2 is the third cue, so the new one must land at index 3 and push the old fourth
        // and fifth back.
        c.setSelection(r.at(2).id);
        // Clears the mark the setup may have left, so that isDirty() below can only be true
        // because of the add.
        c.setIsDirty(false);
        row.add(c);
        ASSERT_EQ(c.cues().size(), 6u) << row.what;
        const Cue& q = r.at(3);
        // The number follows the highest in the list, not the position: between cues 3 and 4 the
        // new cue is still 6, because 5 was the highest.
        EXPECT_EQ(q.number, QStringLiteral("6")) << row.what;
        EXPECT_EQ(c.selection(), q.id) << row.what;
        EXPECT_TRUE(c.isDirty()) << row.what;
        // Adding makes the new cue the standby but must not play it, so no GO is logged.
        EXPECT_TRUE(r.logTexts(QStringLiteral("GO")).empty());
        // Compares the open editor or console with this very cue, so it comes before the second
        // add.
        row.check(q, c);
        // The first add moved the standby to index 3, so the same operation now lands at index 4
        // and takes number 7.
        row.add(c);
        EXPECT_EQ(r.at(4).number, QStringLiteral("7")) << row.what;
    }
    CreationRig r;
    auto& c = r.start(2);
    c.addComposition();  // no standby: at the end
    EXPECT_EQ(c.cues().back().kind, CueKind::composition);
}

TEST(CueCreation, KindOfAFile) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("empty"));
    struct Row {
        QString path;
        std::optional<CueKind> kind;
    };
    // Each touched file has the same one-byte content, so the extension alone separates them, in
    // either case. Sound files count as video. Presentations have no kind of their own, since they
    // become cues only after conversion, and a folder needs images to be a sequence.
    const Row rows[] = {
        {touch(dir, QStringLiteral("REPORT.PDF")), CueKind::image},
        {touch(dir, QStringLiteral("clip.MP4")), CueKind::video},
        {touch(dir, QStringLiteral("clip.mov")), CueKind::video},
        {touch(dir, QStringLiteral("music.wav")), CueKind::video},
        {touch(dir, QStringLiteral("photo.jpeg")), CueKind::image},
        {touch(dir, QStringLiteral("logo.svg")), CueKind::image},
        {touch(dir, QStringLiteral("deck.pptx")), std::nullopt},
        {touch(dir, QStringLiteral("deck.key")), std::nullopt},
        {touch(dir, QStringLiteral("data.zzqq")), std::nullopt},
        {touch(dir, QStringLiteral("README")), std::nullopt},
        {touch(dir, QStringLiteral("notes.txt")), std::nullopt},
        {dir.filePath(QStringLiteral("empty")), std::nullopt},
        {imageFolder(dir, QStringLiteral("numbered"), 3), CueKind::sequence},
    };
    Rig r;
    auto& c = r.make();
    for (const auto& row : rows) EXPECT_EQ(c.kind(row.path), row.kind) << row.path.toStdString();

    // Duration is frames divided by rate: three frames at 2 per second last 1.5 seconds. A rate of
    // 0 or NaN gives 3.0, the same as one frame per second, instead of an infinite or undefined
    // length.
    EXPECT_EQ(c.sequenceDuration(dir.filePath(QStringLiteral("numbered")), 0), 3.0);
    EXPECT_EQ(c.sequenceDuration(dir.filePath(QStringLiteral("numbered")), 2), 1.5);
    EXPECT_EQ(c.sequenceDuration(dir.filePath(QStringLiteral("numbered")), std::nan("")), 3.0);
    // A folder without images and a plain file have no duration at all, which is kept distinct
    // from a duration of zero.
    EXPECT_EQ(c.sequenceDuration(dir.filePath(QStringLiteral("empty")), 25), std::nullopt);
    EXPECT_EQ(c.sequenceDuration(dir.filePath(QStringLiteral("REPORT.PDF")), 25), std::nullopt);

    // Presentations are listed too, although kind() gives none for them, because they can still be
    // picked and converted.
    const QString filter = ShowController::mediaTypes().join(' ');
    for (const char* pattern : {"*.mp4", "*.png", "*.pdf", "*.pptx", "*.odp"})
        EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
}

TEST(CueCreation, SequenceFoldersFromThePanel) {
    CreationRig r;
    auto& c = r.start(1);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("none"));
    // Two answers are queued for three calls, so the third panel has none left and counts as
    // cancelled.
    r.panels.queuePaths({imageFolder(dir, QStringLiteral("a"), 50)});
    r.panels.queuePaths({dir.filePath(QStringLiteral("none"))});
    c.addSequenceWithPanel();
    c.addSequenceWithPanel();  // a folder without images: skipped, nothing said
    c.addSequenceWithPanel();  // cancelled
    ASSERT_EQ(c.cues().size(), 2u);
    const Cue& q = r.at(1);
    EXPECT_EQ(q.kind, CueKind::sequence);
    EXPECT_EQ(q.endAction, EndAction::loop);
    // Fifty frames lasting 2.0 seconds means the panel's sequences start at 25 frames per second.
    EXPECT_EQ(q.mediaDuration, 2.0);
    EXPECT_TRUE(q.name.isEmpty());
    EXPECT_EQ(c.message(), std::nullopt);
}

TEST(CueCreation, PresentationsAreConvertedOneAfterAnotherAndAddedLater) {
    CreationRig r;
    auto& c = r.start(1);
    // Sets the standby explicitly, because new cues go after it and the order checked below
    // depends on it.
    c.setSelection(r.at(0).id);
    QTemporaryDir dir;
    const QString bad = touch(dir, QStringLiteral("bad.pptx"));
    const QString good = touch(dir, QStringLiteral("good.odp"));
    const QString movie = touch(dir, QStringLiteral("m.mp4"));
    c.addMedia({bad, movie, good});
    // The movie is there at once; nothing is converted before the next turn.
    ASSERT_EQ(c.cues().size(), 2u);
    EXPECT_TRUE(r.converter.requests.isEmpty());
    // Advancing by zero runs what was put off to the next turn without moving the clock.
    r.time.advance(0);
    EXPECT_EQ(r.converter.requests, QStringList{bad});
    EXPECT_EQ(c.message(), QStringLiteral("Converto «bad.pptx» in PDF con LibreOffice…"));
    // The answer alone does not start the next request; that happens in the turn run by the
    // following advance.
    r.converter.answer(false);
    r.time.advance(0);
    EXPECT_EQ(r.converter.requests, (QStringList{bad, good}));  // the second only after the first
    r.converter.answer(true);
    r.time.advance(0);
    // The original cue, the movie and one PDF: the failed presentation leaves no cue behind.
    ASSERT_EQ(c.cues().size(), 3u);
    // After the movie, which was the standby by then.
    EXPECT_TRUE(r.at(2).isDocument());
    EXPECT_EQ(c.selection(), r.at(2).id);
    // The progress text is cleared once something was converted.
    EXPECT_EQ(c.message(), std::nullopt);
    // Both outcomes are logged in the order of conversion, so the failure can still be read here
    // after the message was cleared.
    EXPECT_EQ(r.logTexts(QStringLiteral("Presentazioni")),
              (std::vector<QString>{QStringLiteral("bad.pptx: il file è danneggiato"),
                                    QStringLiteral("good.odp convertita in PDF")}));

    // Every conversion failed: the error stays and nothing is added.
    c.addMedia({bad});
    r.time.advance(0);
    r.converter.answer(false);
    r.time.advance(0);
    EXPECT_EQ(c.cues().size(), 3u);
    EXPECT_EQ(c.message(), QStringLiteral("il file è danneggiato"));

    // The controller goes away while a conversion is under way: nothing happens.
    c.addMedia({good});
    r.time.advance(0);
    // Counted in pending rather than requests, since requests still holds the earlier conversions.
    ASSERT_EQ(r.converter.pending.size(), 1u);
    // The reference c dangles from here on and must not be used again.
    r.controller.reset();
    // The converter still owns the callback and runs it after the controller is gone. There is
    // nothing left to compare: the test holds if neither the callback nor the next turn touches
    // the destroyed controller.
    r.converter.answer(true);
    r.time.advance(0);
}

TEST(CueCreation, DropWithAPresentationKeepsTheOtherFilesWhenConversionFails) {
    CreationRig r;
    auto& c = r.start(2);
    QTemporaryDir dir;
    const QString bad = touch(dir, QStringLiteral("bad.pptx"));
    const QString good = touch(dir, QStringLiteral("good.odp"));
    const QString movie = touch(dir, QStringLiteral("m.mp4"));
    const QString still = touch(dir, QStringLiteral("s.png"));
    const QUuid tile = r.at(0).id;

    // Accepted at once; the tile changes only once the conversion is over.
    EXPECT_TRUE(c.fill(tile, {bad, movie, still}));
    EXPECT_EQ(r.at(0).kind, CueKind::generator);
    r.time.advance(0);
    r.converter.answer(false);
    r.time.advance(0);
    // The movie takes over the tile and the still is inserted behind it, so two cues become three
    // and the old second cue moves to index 2.
    ASSERT_EQ(c.cues().size(), 3u);
    // The tile keeps its id when its content changes, so whatever refers to it by id still finds
    // it.
    EXPECT_EQ(r.at(0).id, tile);
    EXPECT_EQ(r.at(0).filePath, movie);
    EXPECT_EQ(r.at(1).filePath, still);
    EXPECT_EQ(c.message(), QStringLiteral("il file è danneggiato"));

    // Only a presentation, and it fails: the tile is left and the error stays.
    const auto before = c.cues();
    EXPECT_TRUE(c.fill(tile, {bad}));
    r.time.advance(0);
    r.converter.answer(false);
    r.time.advance(0);
    EXPECT_EQ(c.cues(), before);
    EXPECT_EQ(c.message(), QStringLiteral("il file è danneggiato"));

    // One converts and one fails: the PDF comes first, then the other files.
    EXPECT_TRUE(c.fill(tile, {good, bad, still}));
    r.time.advance(0);
    r.converter.answer(true);
    r.time.advance(0);
    r.converter.answer(false);
    r.time.advance(0);
    // The PDF replaces the tile's content and the still adds one cue, making four. The count
    // matters, because a still from the first drop was already at index 1 and the path check alone
    // could not tell the two apart.
    ASSERT_EQ(c.cues().size(), 4u);
    EXPECT_TRUE(r.at(0).isDocument());
    EXPECT_EQ(r.at(1).filePath, still);
}

TEST(CueCreation, RenumberAndGuide) {
    Rig r;
    auto& c = r.make();
    c.setIsDirty(false);
    // Without cues there is nothing to renumber, and the show must not be marked as changed.
    c.renumberCues();
    EXPECT_FALSE(c.isDirty());
    // Text that is no number and values out of order show that numbering goes by position: 10,
    // Intro and 2.5 become 1, 2 and 3 without being sorted.
    c.setCues({Rig::cue("10"), Rig::cue("Intro"), Rig::cue("2.5")});
    c.renumberCues();
    EXPECT_EQ(r.at(0).number, QStringLiteral("1"));
    EXPECT_EQ(r.at(1).number, QStringLiteral("2"));
    EXPECT_EQ(r.at(2).number, QStringLiteral("3"));
    c.openGuide(GuideTopic::mapping);
    EXPECT_EQ(c.guideTopic(), GuideTopic::mapping);
    EXPECT_TRUE(c.guideVisible());
}

TEST(CueCreation, RenumberingIsOneChangeOfTheList) {
    Rig r;
    auto& c = r.make();
    std::vector<Cue> cues;
    for (int i = 0; i < 1000; ++i) cues.push_back(Rig::cue(QStringLiteral("x%1").arg(i)));
    c.setCues(cues);
    // Drops what setCues() caused, and the signal counter is attached only afterwards, so both
    // counts below belong to renumbering alone.
    r.forget();
    SignalCount spy(&c, &ShowController::cuesChanged);
    c.renumberCues();
    EXPECT_EQ(spy.count(), 1);
    // The engine is synchronised once with all 1000 cues; storing the numbers cue by cue would
    // repeat this and the signal for each one.
    EXPECT_EQ(std::count(r.engine.calls.begin(), r.engine.calls.end(), "syncLive 1000"), 1);
    ASSERT_EQ(c.cues().size(), 1000u);
    for (size_t i = 0; i < c.cues().size(); ++i) {
        EXPECT_EQ(c.cues()[i].number, QString::number(i + 1));
        // Only the number changes. The ids stay, so references between cues survive a renumbering.
        EXPECT_EQ(c.cues()[i].id, cues[i].id);
    }
}

TEST(CueCreation, ReferencesFollowTheCueThatReplacesAnother) {
    Rig r;
    auto& c = r.make();
    // The old cue is referred to from each place that can hold a cue id here: another cue's follow
    // target, a timeline event, an element inside a composition, a schedule entry, the schedule's
    // idle cue and a mapping key.
    Cue old = Rig::cue("1");
    Cue first = Rig::cue("2");
    Cue follower = Rig::cue("3");
    follower.followCueID = old.id;
    Cue timeline = Rig::cue("4", CueKind::timeline);
    TimelineEvent ev;
    ev.cueID = old.id;
    timeline.timeline = {ev};
    Cue comp = Rig::cue("5", CueKind::composition);
    Cue element = Rig::cue("e");
    element.followCueID = old.id;
    comp.elements = {element};
    c.setCues({old, first, follower, timeline, comp});
    ShowSchedule schedule;
    ScheduleEntry entry;
    entry.cueID = old.id;
    schedule.entries = {entry};
    schedule.idleCueID = old.id;
    c.setSchedule(schedule);
    // Mappings are keyed by text, the id in upper case without braces, so a redirect has to
    // rewrite the key in exactly this form. The second key belongs to no cue and must pass through
    // untouched.
    c.setCueMappings({{old.id.toString(QUuid::WithoutBraces).toUpper(), MIDITrigger{}}, {QStringLiteral("other"), MIDITrigger{}}});

    c.redirectReferences(old.id, first.id);
    EXPECT_EQ(r.at(2).followCueID, first.id);
    EXPECT_EQ(r.at(3).timeline[0].cueID, first.id);
    EXPECT_EQ(r.at(4).elements[0].followCueID, first.id);
    EXPECT_EQ(c.schedule().entries[0].cueID, first.id);
    EXPECT_EQ(c.schedule().idleCueID, first.id);
    EXPECT_EQ(c.cueMappings().count(first.id.toString(QUuid::WithoutBraces).toUpper()), 1u);
    // Still two, so the mapping was moved to the new key and not copied beside the old one.
    EXPECT_EQ(c.cueMappings().size(), 2u);
    EXPECT_EQ(c.cueMappings().count(QStringLiteral("other")), 1u);
}

// The panels offer every extension of their kind: the image panel once left
// out formats a sequence plays (TGA, EXR, PSD), and the folder listing used
// without the media layer missed them as well.
TEST(CueCreation, PanelsAndFolderListingTakeEveryFormatOfTheirKind) {
    CreationRig r;
    auto& c = r.start(0);
    {
        ShowController::MirrorScope quiet(c);
        c.setCues({Rig::cue(QStringLiteral("1"), CueKind::image), Rig::cue(QStringLiteral("2"), CueKind::video)});
    }
    // No answer is queued, so both panels are cancelled and only their filters matter. They are
    // asked in this order: the image cue first, then the video cue.
    c.chooseFile(r.at(0).id);
    c.chooseFile(r.at(1).id);
    ASSERT_EQ(r.panels.asked().size(), 2u);
    const QString images = r.panels.asked()[0].nameFilters.join(' ');
    const QString movies = r.panels.asked()[1].nameFilters.join(' ');
    const QString all = ShowController::mediaTypes().join(' ');
    // Splits at spaces and brackets and compares whole patterns, so a short extension is not found
    // inside a longer one. Pictures (*.tif *.png) offers tif but not ti.
    auto offers = [](const QString& filter, const QString& ext) {
        return filter.split(QRegularExpression(QStringLiteral("[ ()]")), Qt::SkipEmptyParts).contains(QStringLiteral("*.") + ext);
    };
    // Documents belong to the image panel as well, because a PDF becomes an image cue.
    for (const auto& e : mediaTypes::stills() + mediaTypes::documents()) {
        EXPECT_TRUE(offers(images, e)) << e.toStdString();
        EXPECT_TRUE(offers(all, e)) << e.toStdString();
    }
    for (const auto& e : mediaTypes::movies()) {
        EXPECT_TRUE(offers(movies, e)) << e.toStdString();
        EXPECT_TRUE(offers(all, e)) << e.toStdString();
    }
    for (const auto& e : mediaTypes::presentations()) EXPECT_TRUE(offers(all, e)) << e.toStdString();
    EXPECT_FALSE(offers(images, QStringLiteral("mov")));

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("frames"));
    QDir().mkpath(folder);
    // The files are empty and their extensions differ in case, so they are recognised by name
    // without being decoded.
    for (const char* name : {"f1.tga", "f2.PSD", "f3.Exr", "f4.webp", "notes.txt"}) {
        QFile f(QDir(folder).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(c.kind(folder), CueKind::sequence);
    // Four images at one frame per second last 4.0 seconds; notes.txt is not counted as a frame.
    EXPECT_EQ(c.sequenceDuration(folder, 1), 4.0);
}
