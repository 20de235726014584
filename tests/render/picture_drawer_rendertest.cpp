// Frozen trees drawn offscreen on a thread of their own and handed back to
// the main thread later (needs X and OpenGL).
#include "SampleTrees.h"

#include "render/DrawThread.h"
#include "render/DrawingTurns.h"
#include "render/LayerSnapshot.h"
#include "render/OffscreenRenderer.h"
#include "render/PictureDrawer.h"
#include "render/RenderContext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace zevor::render;
using namespace zevor::render::test;

namespace {

// Runs the main loop until `done` (a safety net, not a measurement).
template <class F>
bool waitFor(F done, int ms = 20000) {
    // The condition is tested before the clock, so a result that arrives late still counts. Each
    // round runs the main loop for up to 10 ms, which lets finished pictures reach their callbacks
    // on this thread.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

PictureDrawer::Job job(LayerPtr root, QSize pixels, double scale = 1, double now = 0) {
    PictureDrawer::Job j;
    j.root = std::move(root);
    j.pixels = pixels;
    j.scale = scale;
    j.now = now;
    return j;
}

// At scale 1 the default size fills a 64 x 36 picture exactly, so no clear colour shows at the
// edges.
LayerPtr plain(QColor colour, QSizeF size = {64, 36}) { return layer(QRectF(QPointF(0, 0), size), colour); }

// Each test gets a drawer that takes four pictures at most, and is skipped where that drawer is
// not valid. Tests that need another bound build their own drawer and rely on this one as the
// check that OpenGL works.
class PictureDrawerRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!drawer.isValid()) GTEST_SKIP() << drawer.errorText().toStdString();
    }
    PictureDrawer drawer{4};
};

TEST_F(PictureDrawerRender, ATreeDrawnOnTheThreadIsTheTreeDrawnOnTheMainThread) {
    // The reference renderer draws the live tree on this thread, while the drawer gets the frozen
    // copy.
    OffscreenRenderer direct;
    ASSERT_TRUE(direct.isValid());
    auto feed = std::make_shared<Feed>();
    feed->frame.image = checker(16, Qt::red, Qt::white);
    feed->frame.serial = 1;
    const LayerPtr root = richTree(feed);
    // One snapshot object serves both rounds, so the second take() works on a tree it has already
    // frozen once and must still pick up the feed's new frame.
    LayerSnapshot snapshot;
    // At one and two pixels per point, the second after the feed moved on.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const LayerPtr frozen = snapshot.take(root);
        const QSize pixels(int(160 * scale), int(120 * scale));
        QImage threaded;
        bool got = false;
        ASSERT_TRUE(drawer.draw(7, job(frozen, pixels, scale, 1.0), [&](QImage img) {
            threaded = std::move(img);
            got = true;
        }));
        // The feed is not touched between take() and this call, so the frozen and the live tree
        // show the same frame. It moves on at the end of the round, after the comparison.
        const QImage expected = direct.render(*root, QSizeF(160, 120), scale, 1.0);
        ASSERT_TRUE(waitFor([&] { return got; }));
        ASSERT_EQ(threaded.size(), pixels);
        EXPECT_EQ(threaded.format(), QImage::Format_ARGB32_Premultiplied);
        // Both pictures are brought to one format without alpha, so what is compared is colour
        // alone, and not one pixel may differ.
        EXPECT_EQ(differingPixels(expected.convertToFormat(QImage::Format_RGB32), threaded.convertToFormat(QImage::Format_RGB32)), 0);
        EXPECT_EQ(drawer.inFlight(), 0);
        feed->frame.image = checker(16, Qt::blue, Qt::black);
        feed->frame.serial = 2;
    }
}

TEST_F(PictureDrawerRender, PicturesComeTopRowFirstAndWithoutARootAreTheClearColour) {
    auto root = plain(Qt::black, {40, 20});
    // Row 2 of the picture has its centre at y = 20 - 2.5 = 17.5, inside the red layer (10 to 20).
    // Row 17 is at y = 2.5, where the black root shows.
    root->addSublayer(layer(QRectF(0, 10, 40, 10), Qt::red));  // the top half (origin bottom left)
    QImage top, empty;
    ASSERT_TRUE(drawer.draw(1, job(root, {40, 20}), [&](QImage img) { top = std::move(img); }));
    PictureDrawer::Job none = job(nullptr, {8, 8});
    none.clear = Qt::blue;
    // The key differs from the first job's, so neither picture can replace the other while they
    // wait.
    ASSERT_TRUE(drawer.draw(2, none, [&](QImage img) { empty = std::move(img); }));
    ASSERT_TRUE(waitFor([&] { return !top.isNull() && !empty.isNull(); }));
    EXPECT_EQ(top.pixelColor(20, 2), QColor(Qt::red));
    EXPECT_EQ(top.pixelColor(20, 17), QColor(Qt::black));
    EXPECT_EQ(empty.pixelColor(4, 4), QColor(Qt::blue));
}

TEST_F(PictureDrawerRender, PicturesBeyondTheBoundAreRefusedAndOnlyPollHandsThemOver) {
    PictureDrawer two(2);
    int got = 0;
    // A null picture means the job was not drawn, so it is left out of the count.
    auto count = [&](QImage img) { got += img.isNull() ? 0 : 1; };
    ASSERT_TRUE(two.draw(1, job(plain(Qt::red), {64, 36}), count));
    ASSERT_TRUE(two.draw(2, job(plain(Qt::green), {64, 36}), count));
    // Finished pictures count until they are handed over, so without the
    // main loop the bound holds however fast the thread is.
    EXPECT_FALSE(two.draw(3, job(plain(Qt::blue), {64, 36}), count));
    // The refused job takes no place: the two accepted ones are still the whole count.
    EXPECT_EQ(two.inFlight(), 2);
    EXPECT_EQ(got, 0) << "nothing arrives inside draw()";
    ASSERT_TRUE(waitFor([&] {
        two.poll();
        return got == 2;
    }));
    // Handing over the two pictures freed their places, so the job refused before is now accepted.
    EXPECT_TRUE(two.draw(3, job(plain(Qt::blue), {64, 36}), count));
}

TEST_F(PictureDrawerRender, ABurstOnOneKeyEndsWithTheNewestPictureAndEveryCallerHearsOnce) {
    std::vector<int> calls(12, 0);
    std::vector<QImage> pictures(12);
    // The bound is far above twelve, so no job of the burst is refused for lack of room and what
    // remains is the replacing under one key.
    PictureDrawer wide(64);
    for (int i = 0; i < 12; ++i) {
        // Hues 30 degrees apart give twelve different colours, so a picture delivered to the wrong
        // caller shows up in the comparison below.
        const QColor c = QColor::fromHsv(i * 30, 255, 255);
        // The index is captured by value because the callbacks run after the loop has moved on.
        // The vectors have their full size from the start, so writing into them never moves their
        // elements.
        ASSERT_TRUE(wide.draw(5, job(plain(c, {320, 180}), {320, 180}), [&, i](QImage img) {
            ++calls[size_t(i)];
            pictures[size_t(i)] = std::move(img);
        }));
    }
    ASSERT_TRUE(waitFor([&] { return wide.inFlight() == 0; }));
    int drawn = 0;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(calls[size_t(i)], 1) << i;
        if (!pictures[size_t(i)].isNull()) {
            ++drawn;
            QImage expected(pictures[size_t(i)].size(), QImage::Format_ARGB32_Premultiplied);
            expected.fill(QColor::fromHsv(i * 30, 255, 255));
            EXPECT_EQ(differingPixels(pictures[size_t(i)], expected), 0) << i;
        }
    }
    EXPECT_FALSE(pictures.back().isNull()) << "the newest is always drawn";
    // How many pictures are drawn depends on how fast the thread takes jobs, so the count has only
    // a lower limit. Callers whose job was replaced get a null picture, still exactly once.
    EXPECT_GE(drawn, 1);
}

TEST_F(PictureDrawerRender, DroppedOrStoppedPicturesNeverArriveAndTheThreadEndsWithJobsQueued) {
    int calls = 0;
    auto count = [&](QImage) { ++calls; };
    {
        PictureDrawer busy(16);
        // Eight different keys keep the jobs from replacing one another, and their size gives the
        // thread work that can still be going on when they are dropped.
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(busy.draw(uint64_t(i), job(plain(Qt::red, {1920, 1080}), {1920, 1080}), count));
        // Dropping empties the count at once, without waiting for a picture being drawn. The
        // single call seen below therefore belongs to job 99, posted afterwards.
        busy.drop();
        EXPECT_EQ(busy.inFlight(), 0);
        ASSERT_TRUE(busy.draw(99, job(plain(Qt::green), {64, 36}), count));
        ASSERT_TRUE(waitFor([&] { return calls == 1; }));
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(busy.draw(uint64_t(i), job(plain(Qt::red, {1920, 1080}), {1920, 1080}), count));
        // Gone with eight pictures under way: it waits for the one being drawn only.
    }
    // One more pass of the main loop gives a leftover delivery the chance to show itself. The
    // count must stay at 1 after the drawer has gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);

    PictureDrawer stopped(4);
    ASSERT_TRUE(stopped.draw(1, job(plain(Qt::red), {64, 36}), count));
    // The main loop has not run since draw(), so even a picture already finished has not been
    // handed over, and after the stop it never is.
    stopped.stop();
    EXPECT_FALSE(stopped.isValid());
    EXPECT_FALSE(stopped.draw(2, job(plain(Qt::red), {64, 36}), count));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(DrawThread, AJobWaitingUnderAKeyIsReplacedAndAStopRunsNoneOfTheWaiting) {
    auto thread = DrawThread::start(surfaceFormat(), QStringLiteral("test.draw"));
    if (!thread) GTEST_SKIP() << "no OpenGL context";
    // The gate makes the order certain: nothing behind the first job can start before set_value(),
    // however fast the thread is.
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    std::atomic<int> ran{0};
    std::atomic<bool> replacedRan{false}, waitingRan{false};
    // The thread is held in the first job while the others queue behind it.
    EXPECT_FALSE(thread->post(1, 10, [&, gate](DrawThread&) {
        gate.wait();
        ++ran;
    }));
    EXPECT_FALSE(thread->post(2, 20, [&](DrawThread&) { replacedRan = true; }));
    EXPECT_FALSE(thread->post(3, 30, [&](DrawThread&) { ++ran; }));
    // post() returns the number of the job it displaced. Key 2 still holds job 20, so that comes
    // back, whereas the posts under unused keys returned nothing.
    EXPECT_EQ(thread->post(2, 21, [&](DrawThread&) { ++ran; }), std::optional<uint64_t>(20));
    // Jobs 21 and 30 are waiting for certain. Job 10 may be counted too if the thread has not
    // picked it up yet, hence no exact number.
    EXPECT_GE(thread->waiting(), 2u);
    open.set_value();
    QElapsedTimer t;
    t.start();
    while (ran < 3 && t.elapsed() < 20000) QThread::msleep(5);
    EXPECT_EQ(ran, 3);
    EXPECT_FALSE(replacedRan);

    std::promise<void> open2;
    std::shared_future<void> gate2 = open2.get_future().share();
    std::atomic<bool> released{false};
    thread->post(1, 40, [gate2](DrawThread&) { gate2.wait(); });
    thread->post(2, 50, [&](DrawThread&) { waitingRan = true; });
    // stop() waits for the job under way, and that job waits for the gate, so another thread has
    // to open it. The 50 ms let stop() begin first; otherwise job 50 could run.
    std::thread opener([&] {
        QThread::msleep(50);
        open2.set_value();
    });
    thread->stop(nullptr, [&] { released = true; });
    opener.join();
    EXPECT_FALSE(waitingRan);
    EXPECT_FALSE(released) << "without a surface nothing is released in a context";
    // A refused job comes back as its own number, 60, just as a displaced one comes back to
    // whoever replaced it.
    EXPECT_EQ(thread->post(1, 60, [](DrawThread&) {}), std::optional<uint64_t>(60)) << "refused once stopped";
}

// Mesa's software rasteriser crashes when contexts draw on several threads at
// once: there the drawing threads take turns, each job whole.
TEST(DrawThread, OnASoftwareRasteriserTheThreadsDrawInTurns) {
    // Qt wants offscreen surfaces created on the main thread, so one is made here and the drawing
    // threads make their contexts current on it.
    QOffscreenSurface surface;
    surface.setFormat(surfaceFormat());
    surface.create();
    std::vector<std::unique_ptr<DrawThread>> threads;
    for (int i = 0; i < 3; ++i) threads.push_back(DrawThread::start(surfaceFormat(), QStringLiteral("test.turns")));
    if (!threads[0] || !threads[1] || !threads[2] || !surface.isValid()) GTEST_SKIP() << "no OpenGL context";
    std::atomic<int> inside{0}, most{0}, done{0};
    std::atomic<bool> software{false};
    constexpr int kJobs = 30;
    // Each thread gets thirty jobs under different keys, so none is replaced and exactly 90 must
    // finish.
    for (int j = 0; j < kJobs; ++j)
        for (auto& t : threads)
            t->post(uint64_t(j), uint64_t(j), [&](DrawThread& d) {
                const int now = ++inside;
                most = std::max(most.load(), now);
                if (d.context().makeCurrent(&surface)) {
                    d.renderer();
                    const auto* name = reinterpret_cast<const char*>(d.context().functions()->glGetString(GL_RENDERER));
                    software = software || (name && QByteArray(name).contains("llvmpipe"));
                    // Staying inside for a moment makes an overlap between threads more likely to
                    // be noticed.
                    QThread::usleep(300);
                    d.context().doneCurrent();
                }
                --inside;
                ++done;
            });
    QElapsedTimer t;
    t.start();
    while (done < 3 * kJobs && t.elapsed() < 30000) QThread::msleep(5);
    ASSERT_EQ(done, 3 * kJobs);
    for (auto& d : threads) d->stop(nullptr);
    // The jobs have told which rasteriser is in use. Only with llvmpipe must the peak be 1;
    // elsewhere overlapping is allowed, so there is nothing to check.
    if (!software) GTEST_SKIP() << "not a software rasteriser: the threads draw side by side";
    EXPECT_EQ(most, 1) << "two jobs ran at once";
}

// A thread that holds the turn (a widget closing in its paint) can stop a
// drawing thread whose job waits for that turn.
TEST(DrawThread, AThreadHoldingTheTurnStopsADrawingThreadWaitingForIt) {
    // Turns are forced on whatever the rasteriser. Both ways out of the test set -1 again, so that
    // the forced mode does not carry over into later tests.
    setDrawsInTurnsForTesting(1);
    QOffscreenSurface surface;
    surface.setFormat(surfaceFormat());
    surface.create();
    auto thread = DrawThread::start(surfaceFormat(), QStringLiteral("test.lent"));
    if (!thread || !surface.isValid()) {
        setDrawsInTurnsForTesting(-1);
        GTEST_SKIP() << "no OpenGL context";
    }
    std::atomic<bool> ran{false};
    {
        const DrawingTurn turn;
        thread->post(1, 1, [&](DrawThread&) { ran = true; });
        QElapsedTimer t;
        t.start();
        while (threadsWaitingForTheTurn() == 0 && t.elapsed() < 20000) QThread::msleep(1);
        // The wait above ends once the thread is blocked on the turn, which means its job has been
        // taken from the queue and stop() has to see it through.
        EXPECT_EQ(threadsWaitingForTheTurn(), 1);
        // This thread keeps the turn while it waits here for the job, so the job can finish only
        // if the turn is lent to it. Without that the two would wait for each other for ever.
        // Afterwards the turn must be back with this thread.
        thread->stop(&surface);
        EXPECT_TRUE(holdsDrawingTurn());
    }
    setDrawsInTurnsForTesting(-1);
    EXPECT_TRUE(ran) << "the job under way was finished";
}

}  // namespace
