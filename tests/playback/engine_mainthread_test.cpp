// The T-bar on an unprepared cue and a page turn to a page not prefetched:
// both read on the worker (a queued runner stands in), and what happens
// before the read comes back decides what it may still do.
#include "engine_support.h"

#include "playback/DocumentPages.h"

#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <functional>

using namespace zevor;
using namespace zevor::test;

namespace {

// Page i carries the number i + 1 in 120-point type, so two pages differ plainly as pictures and
// the tests can tell them apart by comparing images.
QString writePdf(const QString& path, int pages) {
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&pdf);
    QFont font = p.font();
    font.setPointSize(120);
    p.setFont(font);
    for (int i = 0; i < pages; ++i) {
        // A new document already has its first page, so newPage() runs only from the second round
        // on. Calling it for i = 0 too would put an empty page in front and shift each number by
        // one.
        if (i) pdf.newPage();
        p.drawText(600, 3000, QString::number(i + 1));
    }
    // Ending the painter completes the PDF; it has to happen before the path is handed to anything
    // that reads the file.
    p.end();
    return path;
}

}  // namespace

// A move made while nothing has been read yet has no clip to act on, so the engine must hold the
// position and apply it on arrival: 0.3 gives the incoming clip 0.3 and the outgoing one 1 - 0.3 =
// 0.7.
TEST_F(EngineTest, TBarOnUnpreparedCueReadsOnWorkerAndKeepsMovesMadeMeanwhile) {
    QueuedRunner queued;
    rebuild(queued);
    const Cue out = still("out");
    engine->go(out);
    queued.finishAll();
    ASSERT_TRUE(onAir(out));

    const Cue in = still("in");
    ASSERT_TRUE(engine->beginManual(in));
    EXPECT_TRUE(engine->hasManualTransition());
    // The read of the outgoing cue was finished above, so the one job left belongs to the incoming
    // cue.
    EXPECT_EQ(queued.jobs.size(), 1u) << "the file is read on the worker";
    EXPECT_FALSE(engine->manualClip());
    EXPECT_FALSE(onAir(in));
    // The refusal comes while manualClip() is still empty, so it must rest on the move being under
    // way and not on a clip being there.
    EXPECT_FALSE(engine->beginManual(still("other"))) << "one move at a time, also while reading";

    engine->moveManual(0.3);
    queued.finishAll();
    ASSERT_TRUE(engine->manualClip());
    EXPECT_EQ(engine->manualClip()->cue.id, in.id);
    EXPECT_DOUBLE_EQ(engine->manualClip()->opacity, 0.3);
    EXPECT_DOUBLE_EQ(onAir(out)->opacity, 0.7);
    EXPECT_TRUE(engine->endManual() == false) << "released below half: the outgoing cue stays";
}

// The move can end before its read returns in two ways, and they differ only in what becomes of
// the outgoing cue: stop all removes it, letting go gives it back in full. In both, the read that
// comes back late must find nothing to attach to.
TEST_F(EngineTest, TBarReadIsDroppedWhenCancelledBeforeItArrives) {
    struct Case {
        const char* name;
        std::function<void(PlaybackEngine&)> meanwhile;
        bool onAirAfter;  // the outgoing cue
    };
    const std::vector<Case> cases = {
        {"stop all", [](PlaybackEngine& e) { e.stopAll(); }, false},
        {"let go", [](PlaybackEngine& e) { EXPECT_FALSE(e.endManual()); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueuedRunner queued;
        rebuild(queued);
        const Cue out = still("out");
        engine->go(out);
        queued.finishAll();
        const Cue in = still("in");
        ASSERT_TRUE(engine->beginManual(in));
        engine->moveManual(0.6);
        c.meanwhile(*engine);
        // Checked on both sides of finishAll(): the move is over as soon as it is cancelled, and
        // the late read must not bring it back.
        EXPECT_FALSE(engine->hasManualTransition());
        queued.finishAll();
        EXPECT_FALSE(engine->hasManualTransition());
        EXPECT_FALSE(onAir(in));
        EXPECT_EQ(bool(onAir(out)), c.onAirAfter);
        // The move to 0.6 must leave no trace; an outgoing clip stuck at 0.4 would show that the
        // position was applied and not undone.
        if (c.onAirAfter) EXPECT_DOUBLE_EQ(onAir(out)->opacity, 1.0);
        rebuild(runner);  // off this case's runner before it goes
    }
}

// When the reads come back, a manual move is under way again, so asking whether one exists is not
// enough to reject the first cue's media. Each result has to be matched to the move that asked for
// it.
TEST_F(EngineTest, TBarBegunAgainTakesOnlyTheNewestRead) {
    QueuedRunner queued;
    rebuild(queued);
    const Cue first = still("first");
    const Cue second = still("second");
    ASSERT_TRUE(engine->beginManual(first));
    EXPECT_FALSE(engine->endManual());
    ASSERT_TRUE(engine->beginManual(second));
    queued.finishAll();
    ASSERT_TRUE(engine->manualClip());
    EXPECT_EQ(engine->manualClip()->cue.id, second.id);
    EXPECT_FALSE(onAir(first));
    // The dropped read must be counted off as well, otherwise the engine would report loading for
    // ever.
    EXPECT_EQ(engine->loadingCount(), 0u);
}

// The missing file shows only when the worker tries to read it, so beginManual() accepts the cue.
// The failure then has to end the move by itself, with the position back at 0, because nobody
// calls endManual() here.
TEST_F(EngineTest, TBarOnUnreadableCueEndsWithAnErrorAndNothingOnAir) {
    QueuedRunner queued;
    rebuild(queued);
    Cue broken = still("9");
    broken.filePath = dir.filePath(QStringLiteral("missing.png"));
    ASSERT_TRUE(engine->beginManual(broken)) << "not known before the read";
    queued.finishAll();
    EXPECT_FALSE(engine->hasManualTransition());
    EXPECT_TRUE(engine->lastError().has_value());
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_DOUBLE_EQ(engine->manualPosition(), 0.0);
}

// Puts page 4 of a 5-page PDF on air and lets the prefetch settle. A turn forward then finds page
// 5 in memory, while a turn back must queue a render that the test finishes when it likes.
class EnginePageTurn : public EngineTest {
protected:
    void SetUp() override {
        // The page cache is shared beyond one engine, so it is emptied first; pages left from an
        // earlier test could turn a worker render into an immediate hit.
        DocumentPages::clearCaches();
        rebuild(queued);
        doc = still("doc");
        path = writePdf(dir.filePath(QStringLiteral("slides.pdf")), 5);
        doc.filePath = path;
        doc.page = 4;
        engine->go(doc);
        queued.finishAll();
        // Without this wait the cache checks below would race with the prefetch, and whether page
        // 5 is in memory would depend on timing.
        DocumentPages::waitForPrefetch();
        ASSERT_TRUE(onAir(doc)) << engine->lastError().value_or(QString()).toStdString();
        // Only the page after is prefetched: pages 3 and 2 are not in memory.
        ASSERT_FALSE(DocumentPages::isCached(path, 3, kRasterPixels));
        ASSERT_FALSE(DocumentPages::isCached(path, 2, kRasterPixels));
        shown = onAir(doc)->elements.front()->image;
        // Connected after the GO, so ticks counts page turns alone and starts at 0 in each test.
        QObject::connect(engine.get(), &PlaybackEngine::pageTickChanged, [this] { ++ticks; });
    }
    void TearDown() override {
        // The runner is a member of this fixture and is destroyed before the base class's members,
        // so the engine using it must go first. The prefetch wait follows, when the engine can
        // start no more of them.
        engine.reset();
        DocumentPages::waitForPrefetch();
    }
    // Looks the clip up afresh on each call and needs the document to be on air: there is no check
    // for an empty result.
    QImage picture() { return onAir(doc)->elements.front()->image; }

    QueuedRunner queued;
    Cue doc;
    QString path;
    QImage shown;
    int ticks = 0;
};

// The second turn counts from the page asked for, not from the one on screen: 4 - 1 = 3, then 3 -
// 1 = 2. Both renders come back, but only page 2 may be shown, so there is one tick for two turns.
TEST_F(EnginePageTurn, RendersOnWorkerAndQuickTurnsAddUp) {
    ASSERT_TRUE(engine->turnPage(-1));
    EXPECT_EQ(queued.jobs.size(), 1u) << "the page is rendered on the worker";
    EXPECT_EQ(picture(), shown) << "the old page stays until the new one is there";
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(engine->turnPage(-1));
    queued.finishAll();
    EXPECT_EQ(engine->onAirPage(), std::make_pair(2, 5));
    EXPECT_EQ(ticks, 1) << "the overtaken turn shows nothing";
    EXPECT_EQ(picture(), DocumentPages::image(path, 2, kRasterPixels));
    EXPECT_NE(picture(), shown);
    // 2 - 2 = 0 lies before the first page. Counting from the cue's stored page 4 would give 2 and
    // wrongly accept the turn.
    EXPECT_FALSE(engine->turnPage(-2)) << "the count goes on from the page turned to";
}

// The render finishes with its clip already gone; the result must neither put a clip back nor
// announce a page.
TEST_F(EnginePageTurn, StopAllBeforeThePageArrivesShowsNothing) {
    ASSERT_TRUE(engine->turnPage(-1));
    engine->stopAll();
    queued.finishAll();
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_EQ(ticks, 0);
}

// The PDF is deleted after page 4 went on air. Page 3 is not cached, so the turn is accepted and
// fails only on the worker, which leaves page 4 and its picture in place.
TEST_F(EnginePageTurn, UnreadablePageKeepsThePageShownAndSaysSo) {
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(engine->turnPage(-1));
    queued.finishAll();
    EXPECT_EQ(engine->onAirPage(), std::make_pair(4, 5));
    EXPECT_EQ(picture(), shown);
    ASSERT_TRUE(engine->lastError().has_value());
    EXPECT_TRUE(engine->lastError()->contains(QStringLiteral("pagina 3"))) << engine->lastError()->toStdString();
    // The next GO is not eaten by the same page again: the turn fails at once,
    // so the controller fires the standby cue.
    EXPECT_FALSE(engine->turnPage(-1));
    // The failed page is remembered: the repeated turn is refused without queueing another render,
    // and the single log entry checked below shows it is not reported twice.
    EXPECT_TRUE(queued.jobs.empty());
    EXPECT_EQ(engine->onAirPage(), std::make_pair(4, 5));
    EXPECT_EQ(logged(QStringLiteral("Errore")).size(), 1u);
}

// The turns aim at 3 and then at 2. When 2 fails, the count must return to 4, the last page really
// shown, and not to 3, which was only asked for.
TEST_F(EnginePageTurn, FailedQuickTurnsFallBackToThePageOnScreen) {
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(engine->turnPage(-1));  // 3, overtaken
    ASSERT_TRUE(engine->turnPage(-1));  // 2, unreadable
    queued.finishAll();
    EXPECT_EQ(engine->onAirPage(), std::make_pair(4, 5)) << "page 3 was never shown";
    EXPECT_EQ(picture(), shown);
}

// Each edit starts from the cue as stored, on page 4, while page 5 is on air. Taking over the
// edited cue whole would jump back a page, so syncLive() must leave the live page, its picture and
// the turn limits alone.
TEST_F(EnginePageTurn, EditsOfTheCueKeepThePageOnAir) {
    ASSERT_TRUE(engine->turnPage(1));  // page 5 was prefetched: shown at once
    ASSERT_EQ(engine->onAirPage(), std::make_pair(5, 5));
    const QImage five = picture();
    struct Case {
        const char* name;
        std::function<void(Cue&)> edit;
    };
    const Case edits[] = {
        {"a duration probe arrives", [](Cue& c) { c.mediaDuration = 12; }},
        {"renamed", [](Cue& c) { c.name = QStringLiteral("Slide"); }},
        {"renumbered", [](Cue& c) { c.number = QStringLiteral("9"); }},
        {"moved to another layer", [](Cue& c) { c.layer = CueLayer::windows; }},
        {"another file chosen", [this](Cue& c) { c.filePath = dir.filePath(QStringLiteral("other.pdf")); }},
    };
    for (const Case& e : edits) {
        SCOPED_TRACE(e.name);
        Cue edited = doc;  // the show's cue keeps its stored page
        e.edit(edited);
        engine->syncLive({edited});
        EXPECT_EQ(engine->onAirPage(), std::make_pair(5, 5));
        EXPECT_EQ(picture(), five);
        ASSERT_EQ(engine->clipStates().size(), 1u);
        EXPECT_EQ(engine->clipStates()[0].cue.page, 5) << "the controller sees the page on air";
        EXPECT_FALSE(engine->turnPage(1)) << "still the last page";
    }
    // The last edit pointed the cue at other.pdf, which the test never creates. Getting page 4
    // with the same picture as at the start shows that turns still use the document that went on
    // air.
    ASSERT_TRUE(engine->turnPage(-1)) << "the pages still come from the document on screen";
    queued.finishAll();
    EXPECT_EQ(engine->onAirPage(), std::make_pair(4, 5));
    EXPECT_EQ(picture(), shown);
}

// The GO shares the read begun by prepare(). Preparing another cue gives up the preview but must
// not take the read away from the GO; only stop all does that, and then the finished read puts
// nothing on air.
TEST_F(EngineTest, GoWaitingForAPreviewReadSurvivesTheStandbyMovingOn) {
    struct Case {
        const char* name;
        bool stopFirst;  // stop all before the standby moves on
        bool onAirAfter;
    };
    for (const Case c : {Case{"standby moves on", false, true}, Case{"stop all, then standby moves on", true, false}}) {
        SCOPED_TRACE(c.name);
        QueuedRunner queued;
        rebuild(queued);
        const Cue cue = still("1");
        engine->prepare(cue);
        engine->go(cue);  // waits for the preview's read
        if (c.stopFirst) engine->stopAll();
        engine->prepare(still("2"));
        queued.finishAll();
        EXPECT_EQ(bool(onAir(cue)), c.onAirAfter);
        EXPECT_EQ(engine->loadingCount(), 0u);
        rebuild(runner);
    }
}
