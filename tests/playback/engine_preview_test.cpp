// The preview clip: prepared once, reused across edits that keep the media,
// rebuilt when the media change, taken on air by GO in the same turn.
#include "engine_support.h"

#include "playback/ImageSequencePlayer.h"

#include <QDir>

using namespace zevor;
using namespace zevor::test;

// Applies edits one after another to the same cue. Edits that leave the media as they are must
// keep the very same clip and player and only update the cue; edits that change what is opened or
// how it plays must produce a new clip with one new player.
TEST_F(EngineTest, PreparedPreviewIsReusedOrRebuiltByMediaIdentity) {
    Cue cue = video("5");
    engine->prepare(cue);
    ClipPtr preview = engine->previewClip();
    ASSERT_TRUE(preview);
    EXPECT_DOUBLE_EQ(preview->opacity, 1);
    EXPECT_EQ(backend.createdCount(), 1);
    EXPECT_EQ(backend.last()->rate(), 0) << "a preview never plays";
    EXPECT_EQ(view.renders, 1);
    // Lets go of the test's own reference. Held any longer, it would keep the first clip and its
    // player alive after a rebuild, and the count of live players below would be 2.
    preview.reset();

    struct Edit {
        const char* what;
        std::function<void(Cue&)> apply;
        bool rebuilds;
        bool renders;
    };
    const Edit edits[] = {
        {"same cue again", [](Cue&) {}, false, false},
        {"name", [](Cue& c) { c.name = QStringLiteral("Apertura"); }, false, true},
        {"volume", [](Cue& c) { c.volume = 0.5; }, false, true},
        {"transition", [](Cue& c) { c.transition = TransitionKind::fadeThroughBlack; }, false, true},
        {"in point", [](Cue& c) { c.inPoint = 2; }, true, true},
        {"end action", [](Cue& c) { c.endAction = EndAction::loop; }, true, true},
        {"file", [this](Cue& c) { c.filePath = movie(QStringLiteral("other.mov")); }, true, true},
    };
    for (const Edit& e : edits) {
        // Keeping the old clip alive during prepare() also makes the pointer comparison sound,
        // since a new clip cannot be given the address of one that still exists.
        ClipPtr before = engine->previewClip();
        const int created = backend.createdCount();
        const int renders = view.renders;
        Cue edited = cue;
        e.apply(edited);
        engine->prepare(edited);
        ASSERT_TRUE(engine->previewClip()) << e.what;
        EXPECT_EQ(engine->previewClip()->cue, edited) << e.what;
        if (e.rebuilds) {
            EXPECT_NE(engine->previewClip(), before) << e.what;
            EXPECT_EQ(backend.createdCount(), created + 1) << e.what;
            // Released before counting, so that only the engine could still be holding the old
            // player.
            before.reset();
            EXPECT_EQ(backend.players().size(), 1u) << e.what << ": the old preview's player is gone";
        } else {
            EXPECT_EQ(engine->previewClip(), before) << e.what;
            EXPECT_EQ(backend.createdCount(), created) << e.what;
        }
        // Edits that show need at least one more render and may cause several; preparing the same
        // cue again must cause none, which the exact check below covers.
        EXPECT_GE(view.renders, renders + (e.renders ? 1 : 0)) << e.what;
        if (!e.renders) {
            EXPECT_EQ(view.renders, renders) << e.what;
        }
        // Carries the edit over, so the next step differs from the prepared cue in one respect
        // only.
        cue = edited;
    }
}

// The GO takes over the prepared clip itself: same pointer, no further player, preview empty, and
// the waiting player goes from rate 0 to 1. The volume changed after prepare() must reach the clip
// on the way.
TEST_F(EngineTest, GoOfThePreparedCueStartsItInTheSameTurnWithoutLoading) {
    Cue cue = video("7");
    engine->prepare(cue);
    ClipPtr preview = engine->previewClip();
    FakeMediaPlayer* player = backend.last();
    const int created = backend.createdCount();
    cue.volume = 0.4;  // edits that keep the media ride along
    engine->go(cue);
    ASSERT_EQ(engine->clips().size(), 1u);
    EXPECT_EQ(engine->clips().front(), preview);
    EXPECT_EQ(engine->clips().front()->cue.volume, 0.4);
    EXPECT_FALSE(engine->previewClip());
    EXPECT_EQ(backend.createdCount(), created);
    EXPECT_EQ(player->rate(), 1);
}

// The new out point makes the prepared clip unfit for this GO, so another is built. The preview
// was not used up and stays as it was prepared.
TEST_F(EngineTest, GoAfterAMediaEditBuildsANewClipAndKeepsThePreview) {
    Cue cue = video("8");
    engine->prepare(cue);
    ClipPtr preview = engine->previewClip();
    Cue edited = cue;
    edited.outPoint = 4;
    engine->go(edited);
    ASSERT_TRUE(onAir(edited));
    EXPECT_NE(onAir(edited), preview);
    EXPECT_EQ(engine->previewClip(), preview);
}

TEST_F(EngineTest, PreviewOfNothingBlackoutOrAFailingCueIsClearAndSilent) {
    // Gives the engine a preview to lose; without it the checks for an empty one would pass even
    // if prepare() did nothing.
    engine->prepare(video("1"));
    Cue blackout;
    blackout.kind = CueKind::blackout;
    engine->prepare(blackout);
    EXPECT_FALSE(engine->previewClip());
    EXPECT_TRUE(backend.players().empty()) << "the old preview's player is gone";

    // An earlier message is planted to show that a failing preview neither replaces nor clears it:
    // errors from preparing are not reported on their own.
    engine->setLastError(QStringLiteral("precedente"));
    Cue broken = video("2");
    broken.filePath = dir.filePath(QStringLiteral("missing.mov"));
    engine->prepare(broken);
    EXPECT_FALSE(engine->previewClip());
    EXPECT_EQ(engine->lastError(), QStringLiteral("precedente"));
    engine->prepare(std::nullopt);
    EXPECT_FALSE(engine->previewClip());
}

// Two prepares and a GO of one cue must share one read. The GO then goes on air when that read
// returns, not before.
TEST_F(EngineTest, MediaAreReadOffTheMainThreadAndAGoWaitsForThem) {
    QueuedRunner queued;
    rebuild(queued);
    Cue standby = still("1");
    engine->prepare(standby);
    EXPECT_FALSE(engine->previewClip()) << "not read yet";
    engine->prepare(standby);  // the same cue again does not read twice
    ASSERT_EQ(queued.jobs.size(), 1u);

    engine->go(standby);  // joins the read in flight
    EXPECT_TRUE(engine->clips().empty());
    queued.finishAll();
    ASSERT_TRUE(onAir(standby));
    EXPECT_FALSE(onAir(standby)->elements.front()->image.isNull());

    // A GO whose files are still being read is dropped by stop all.
    Cue later = still("2");
    // This cue was never prepared, so the GO starts a read of its own, counted as loading until
    // stop all drops it.
    engine->go(later);
    EXPECT_EQ(engine->loadingCount(), 1u);
    engine->stopAll();
    queued.finishAll();
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_EQ(engine->loadingCount(), 0u);
}

// Preparing a broken cue alone stays silent, but once a GO has joined the read, the failure has to
// be reported with the cue's number as for a GO that read the file itself.
TEST_F(EngineTest, GoJoiningAFailingPreviewReadReportsLikeAnyGo) {
    QueuedRunner queued;
    rebuild(queued);
    Cue broken = still("6");
    broken.filePath = dir.filePath(QStringLiteral("gone.png"));
    engine->prepare(broken);
    engine->go(broken);
    queued.finishAll();
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_FALSE(engine->previewClip());
    ASSERT_TRUE(engine->lastError());
    EXPECT_TRUE(engine->lastError()->startsWith(QStringLiteral("Cue 6 – file mancante (")));
}

TEST_F(EngineTest, ImageSequencePlaysOnAirAndStopsWithItsClip) {
    QDir(dir.path()).mkpath(QStringLiteral("seq"));
    // The gap between 2 and 10 adds no frames: three files make three frames, and at 10 frames per
    // second they last 3 / 10 = 0.3 s.
    for (int i : {1, 2, 10}) picture(QStringLiteral("seq/f%1.png").arg(i));
    Cue seq = text("seq");
    seq.kind = CueKind::sequence;
    seq.filePath = dir.filePath(QStringLiteral("seq"));
    seq.fps = 10;
    seq.endAction = EndAction::holdLastFrame;
    // Leaves a mark in the cue's number that is checked after the clock has moved 1 s, well past
    // the 0.3 s of the sequence.
    engine->onCueFinished = [&](const Cue& c) { EXPECT_EQ(c.number, "seq"); seq.number = QStringLiteral("done"); };
    engine->go(seq);
    ClipPtr clip = onAir(seq);
    ASSERT_TRUE(clip) << engine->lastError().value_or(QString()).toStdString();
    auto player = clip->elements.front()->sequence;
    ASSERT_TRUE(player);
    EXPECT_EQ(player->frameCount(), 3);
    EXPECT_NEAR(*clip->total(), 0.3, 1e-9);
    EXPECT_TRUE(player->isPlaying());
    advance(1);
    EXPECT_EQ(seq.number, "done") << "the sequence reported its end";
    engine->stopAll();
    EXPECT_FALSE(player->isPlaying());
}

// The cue a GO moves the standby onto is read and opened ahead, paused and
// shown nowhere; when the standby moves onto it, it is the preview in the
// same turn, without a read or a player of its own. The preview itself is
// never opened twice, and letting the next cue go releases its player.
TEST_F(EngineTest, CueAfterTheStandbyIsOpenedAheadAndBecomesThePreviewAtOnce) {
    const Cue first = video("1");
    Cue second = video("2");
    second.filePath = movie(QStringLiteral("second.mov"));
    engine->prepare(first);
    engine->prepareNext(second);
    const ClipPtr next = engine->nextClip();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->cue.id, second.id);
    // One player for the preview and one for the cue ahead; the count must stay at 2 until another
    // cue is opened.
    EXPECT_EQ(backend.createdCount(), 2);
    EXPECT_EQ(backend.last()->rate(), 0) << "a clip opened ahead never plays";
    ASSERT_TRUE(engine->previewClip());
    EXPECT_EQ(engine->previewClip()->cue.id, first.id);
    // The stage gets the standby's clip as its preview; the one opened ahead does not take its
    // place.
    EXPECT_EQ(engine->stageState().preview, engine->previewClip());

    // The GO empties the preview by putting it on air, then prepare() moves the clip opened ahead
    // into its place. The pointer, the player count and the loading count together show that
    // nothing was opened or read again.
    engine->go(first);
    engine->prepare(second);
    EXPECT_EQ(engine->previewClip(), next);
    EXPECT_FALSE(engine->nextClip());
    EXPECT_EQ(backend.createdCount(), 2);
    EXPECT_EQ(engine->loadingCount(), 0u);

    // The preview as the next cue: not opened a second time.
    engine->prepareNext(second);
    EXPECT_FALSE(engine->nextClip());
    EXPECT_EQ(backend.createdCount(), 2);

    // A media edit of the cue ahead opens it again; none lets it go.
    Cue third = video("3");
    engine->prepareNext(third);
    ASSERT_TRUE(engine->nextClip());
    // Three players live here: cue 1 on air, cue 2 as preview, cue 3 ahead. The edit swaps the
    // third for a new one, so the count stays at 3; letting it go leaves 2.
    const size_t players = backend.players().size();
    third.inPoint = 1;
    engine->prepareNext(third);
    ASSERT_TRUE(engine->nextClip());
    EXPECT_EQ(engine->nextClip()->cue.inPoint, 1);
    EXPECT_EQ(backend.players().size(), players);
    engine->prepareNext(std::nullopt);
    EXPECT_FALSE(engine->nextClip());
    EXPECT_EQ(backend.players().size(), players - 1);
}
