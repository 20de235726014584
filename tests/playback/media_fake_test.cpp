// The scriptable player the engine tests run on: its timing must be exact, or
// the engine's end handling would be tested against a wrong clock.
#include "playback/FakeMediaPlayer.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zevor {
namespace {

// The clock is declared before the backend that refers to it, and the player last, so it is
// destroyed first.
struct FakePlayerTest : ::testing::Test {
    VirtualTime t;
    FakeMediaBackend backend{t, t};
    std::unique_ptr<MediaPlayer> p;

    FakeMediaPlayer& fake() { return *static_cast<FakeMediaPlayer*>(p.get()); }
    // The defaults are set before the player is created, and the pending turn is run because a
    // load finishes only there. Calling it again replaces the player, so observers have to be
    // added anew.
    void open(double duration = 10.0) {
        backend.defaults.duration = duration;
        p = backend.createPlayer();
        p->load("/m/a.mov");
        t.runPending();
    }
};

TEST_F(FakePlayerTest, LoadsOnTheNextTurnAndReportsSizeAndDuration) {
    backend.defaults.pictureSize = {640, 360};
    p = backend.createPlayer();
    std::vector<QString> events;
    p->setOnStatus([&](MediaPlayer::Status s) { events.push_back(s == MediaPlayer::Status::ready ? "ready" : "?"); });
    p->setOnSize([&](QSize s) { events.push_back(QString("size %1x%2").arg(s.width()).arg(s.height())); });
    p->setOnDuration([&](std::optional<double> d) { events.push_back("duration " + QString::number(d.value_or(-1))); });
    p->load("/m/a.mov");
    EXPECT_EQ(p->status(), MediaPlayer::Status::loading);
    EXPECT_TRUE(events.empty());
    t.runPending();
    EXPECT_EQ(p->status(), MediaPlayer::Status::ready);
    // Duration and size come before ready, so a status handler can already rely on both.
    EXPECT_EQ(events, (std::vector<QString>{"duration 10", "size 640x360", "ready"}));
}

TEST_F(FakePlayerTest, AFailingLoadReportsItsText) {
    backend.defaults.failure = QString("impossibile riprodurre «a.mov»: formato non riconosciuto");
    p = backend.createPlayer();
    std::optional<MediaPlayer::Status> got;
    p->setOnStatus([&](MediaPlayer::Status s) { got = s; });
    p->load("/m/a.mov");
    t.runPending();
    EXPECT_EQ(got, MediaPlayer::Status::failed);
    EXPECT_EQ(p->errorText(), "impossibile riprodurre «a.mov»: formato non riconosciuto");
    // A failed player accepts play() but its time must not move.
    p->play();
    t.advance(20);
    EXPECT_EQ(p->currentTime(), 0);
}

TEST_F(FakePlayerTest, EndFiresOnceAtTheEndAndPausesThere) {
    open(4.0);
    std::vector<double> endsAt;
    // The same 1000 is taken off both sides of the comparison below, so just the 4 s played count.
    p->addEndObserver([&] { endsAt.push_back(t.now() - 1000.0); });
    const double start = t.now();
    p->play();
    t.advance(3.999);
    EXPECT_TRUE(endsAt.empty());
    // The advance runs well past the end, but the observer must see the clock at the moment the
    // end was due: 4 s after the start, not 13.999.
    t.advance(10);
    ASSERT_EQ(endsAt.size(), 1u);
    EXPECT_NEAR(endsAt[0], start - 1000.0 + 4.0, 1e-9);
    EXPECT_EQ(p->rate(), 0);
    EXPECT_DOUBLE_EQ(p->currentTime(), 4.0);
    p->play();  // at the end: goes nowhere, reports nothing more
    t.advance(5);
    EXPECT_EQ(endsAt.size(), 1u);
    p->seek(1.0);  // from earlier on, the end comes again
    p->play();
    t.advance(5);
    EXPECT_EQ(endsAt.size(), 2u);
}

// The test player takes end times by the production rule: one that is not a
// time after the start is no end time, so playing runs to the end of the media.
TEST_F(FakePlayerTest, AnEndTimeThatIsNoTimeIsIgnoredAsInProduction) {
    // A negative time, the start itself, NaN and infinity each leave the end time unset, and the
    // end then comes at 4.0.
    for (double bad : {-1.0, 0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        open(4.0);
        int ends = 0;
        p->addEndObserver([&] { ++ends; });
        p->setEndTime(bad);
        EXPECT_EQ(p->endTime(), std::nullopt);
        p->play();
        t.advance(1.0);
        EXPECT_NEAR(p->currentTime(), 1.0, 1e-9) << "still playing";
        t.advance(5.0);
        EXPECT_EQ(ends, 1);
        EXPECT_NEAR(p->currentTime(), 4.0, 1e-9);
    }
}

TEST_F(FakePlayerTest, RateScalesPlayTime) {
    struct Case {
        // Four seconds of media take 4 / speed: 8 s at half speed. Speeds are held within 0.1 to
        // 4, so 0.01 takes 40 s and 9 takes 1 s; the advance of 100 s covers the longest case.
        double speed, expectedEnd;
    } cases[] = {{0.5, 8.0}, {1.0, 4.0}, {2.0, 2.0}, {0.01, 40.0} /* clamped to 0.1 */, {9.0, 1.0} /* 4 */};
    for (const auto& c : cases) {
        open(4.0);
        std::optional<double> endAt;
        const double start = t.now();
        p->addEndObserver([&] { endAt = t.now() - start; });
        p->setDefaultRate(c.speed);
        p->play();
        t.advance(100);
        ASSERT_TRUE(endAt) << c.speed;
        EXPECT_NEAR(*endAt, c.expectedEnd, 1e-9) << c.speed;
    }
}

TEST_F(FakePlayerTest, BoundariesFireWhenCrossedInEitherDirectionButNotOnSeeks) {
    open(10.0);
    std::vector<QString> log;
    p->addBoundaryObserver(2.0, [&] { log.push_back("2 at " + QString::number(p->currentTime())); });
    p->addBoundaryObserver(6.0, [&] {
        log.push_back("6 at " + QString::number(p->currentTime()));
        // Turning round inside the callback must take effect at 6 itself and not fire this
        // boundary a second time on the way back.
        p->setRate(-1);  // what ping-pong does at an out point
    });
    p->play();
    t.advance(1.5);
    // The jump from 1.5 to 5 passes the boundary at 2, which must stay silent until playing really
    // crosses it.
    p->seek(5.0);  // jumps over nothing fired
    t.advance(0.5);
    EXPECT_DOUBLE_EQ(p->currentTime(), 5.5);
    // Half a second reaches 6, and the other 4.5 s run backwards to 1.5, which crosses 2 on the
    // way.
    t.advance(5.0);  // 6 at 6.0, then backwards past 2 at 2.0 (t = 2 + 1 + 4)
    EXPECT_EQ(log, (std::vector<QString>{"6 at 6", "2 at 2"}));
    t.advance(10);  // backwards to 0: stops, no end
    EXPECT_EQ(p->rate(), 0);
    EXPECT_DOUBLE_EQ(p->currentTime(), 0.0);
}

TEST_F(FakePlayerTest, WithoutReversePlayANegativeRatePauses) {
    backend.defaults.canPlayReverse = false;
    open(10.0);
    p->play();
    t.advance(3);
    // Without reverse play the request acts as a pause, so the time stays at 3 instead of running
    // back.
    p->setRate(-1);
    EXPECT_FALSE(p->canPlayReverse());
    EXPECT_EQ(p->rate(), 0);
    t.advance(2);
    EXPECT_DOUBLE_EQ(p->currentTime(), 3.0);
}

TEST_F(FakePlayerTest, LoopRangeAndWholeLoopRepeatWithoutEnd) {
    open(10.0);
    int ends = 0;
    p->addEndObserver([&] { ++ends; });
    p->setLoopRange(MediaTimeRange{2.0, 5.0});
    p->seek(2.0);
    p->play();
    // Each pass from 2 to 5 lasts 3 s, so after 12 s the player is back at 2 and one more second
    // gives 3.
    t.advance(3.0 * 4 + 1.0);  // four passes and one second
    EXPECT_NEAR(p->currentTime(), 3.0, 1e-9);
    EXPECT_EQ(ends, 0);

    open(3.0);
    p->addEndObserver([&] { ++ends; });
    p->setLoopWhole(true);
    p->play();
    // 7.5 s in a 3 s movie is two whole passes and 1.5 s.
    t.advance(7.5);
    EXPECT_NEAR(p->currentTime(), 1.5, 1e-9);
    EXPECT_EQ(ends, 0);
}

// The start of the range becomes the current time without a seek, so the first pass doesn't begin
// at 0.
TEST_F(FakePlayerTest, ALoopRangeSetBeforeLoadingStartsAtItsStart) {
    backend.defaults.duration = 10.0;
    p = backend.createPlayer();
    p->setLoopRange(MediaTimeRange{2.0, 5.0});
    p->load("/m/a.mov");
    t.runPending();
    EXPECT_NEAR(p->currentTime(), 2.0, 1e-9);
    p->play();
    t.advance(1.0);
    EXPECT_NEAR(p->currentTime(), 3.0, 1e-9);
}

TEST_F(FakePlayerTest, EndTimeStopsEarlyAndCountsAsTheEnd) {
    open(10.0);
    std::vector<double> ends;
    p->addEndObserver([&] { ends.push_back(p->currentTime()); });
    // The end time is a position in the media, not a length from the seek: playing from 1 stops at
    // 6, after 5 s.
    p->setEndTime(6.0);
    p->seek(1.0);
    p->play();
    t.advance(30);
    EXPECT_EQ(ends, std::vector<double>{6.0});
}

TEST_F(FakePlayerTest, PeriodicObserverRunsOnlyWhilePlaying) {
    open(10.0);
    std::vector<double> times;
    p->addPeriodicObserver(0.5, [&](double s) { times.push_back(s); });
    t.advance(2);
    EXPECT_TRUE(times.empty());
    p->play();
    // Stops between two ticks, so the result doesn't hang on whether a tick due exactly at the end
    // of the advance is run.
    t.advance(1.6);
    EXPECT_EQ(times, (std::vector<double>{0.5, 1.0, 1.5}));
    p->pause();
    t.advance(3);
    EXPECT_EQ(times.size(), 3u);
}

TEST_F(FakePlayerTest, ACallbackMayDestroyThePlayer) {
    open(2.0);
    int after = 0;
    // The first observer destroys the player while it is still calling its observers; the second
    // must then not run.
    p->addEndObserver([&] { p.reset(); });
    p->addEndObserver([&] { ++after; });
    p->play();
    t.advance(5);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(after, 0);
    // players() lists the living ones only, while createdCount() keeps counting those that are
    // gone.
    EXPECT_TRUE(backend.players().empty());
    EXPECT_EQ(backend.createdCount(), 1);
}

TEST_F(FakePlayerTest, RecordsEveryCall) {
    open(5.0);
    // Drops the calls that open() made, so the list holds just the ones below, in order.
    fake().clearCalls();
    p->setAudioDevice(QString("usb-sink"));
    p->setVolume(0.25);
    p->setAudioDevice(std::nullopt);
    p->seek(1.5);
    p->play();
    EXPECT_EQ(fake().calls(), (std::vector<QString>{"setAudioDevice usb-sink", "setVolume 0.25",
                                                    "setAudioDevice none", "seek 1.5", "play"}));
    EXPECT_EQ(fake().callCount("setAudioDevice"), 2);
}

}  // namespace
}  // namespace zevor
