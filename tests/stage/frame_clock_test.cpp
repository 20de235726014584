// The frame clock: trees are rebuilt at most once per frame however often the
// engine marks them, presenters draw only when something they show changed,
// a new video frame redraws exactly the presenters that show its source,
// PROGRAM and then the outputs hand their frames over first and the pacing
// window after the others of its order, work no presenter waits for comes
// after them, and a frame
// asked for by a command runs at once when it is due.
#include "render/FrameClock.h"
#include "render/Layer.h"
#include "render/LayerWindow.h"
#include "render/TextureSource.h"
#include "support/stage/StageRig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace zevor;
using namespace zevor::test;
using render::FrameClock;

namespace {

class Source final : public render::TextureSource {
public:
    render::TextureFrame currentFrame() override { return {}; }
};

// Draws when its tree changed or a source it shows has a new frame, as the
// windows do; records the order it was asked in.
class Presenter final : public render::FramePresenter {
public:
    Presenter(render::LayerPtr root, std::vector<const Presenter*>* order = nullptr, bool paces = false,
              int drawOrder = 0)
        : root_(std::move(root)), order_(order), paces_(paces), drawOrder_(drawOrder) {
        FrameClock::shared().addPresenter(this);
    }
    ~Presenter() override { FrameClock::shared().removePresenter(this); }
    bool presentFrame() override {
        if (order_) order_->push_back(this);
        const bool changed = render::Layer::changeSerial() != drawn_ ||
                             render::showsArrivedFrame(*root_, FrameClock::shared());
        drawn_ = render::Layer::changeSerial();
        if (changed) ++draws;
        return changed;
    }
    bool pacesFrames() const override { return paces_; }
    int drawOrder() const override { return drawOrder_; }
    int draws = 0;

private:
    render::LayerPtr root_;
    std::vector<const Presenter*>* order_;
    bool paces_;
    int drawOrder_;
    uint64_t drawn_ = 0;
};

// Lets the real clock run until `done` or a generous deadline.
bool runUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

class FrameClockTest : public ::testing::Test, public StageRig {};

}  // namespace

TEST_F(FrameClockTest, EngineChangesRebuildEachViewOnceInTheNextFrame) {
    StageView a(*engine, StageSource::program(), services());
    StageView b(*engine, StageSource::preview(), services());
    a.setViewSize({640, 360});
    b.setViewSize({640, 360});
    FrameClock::shared().runFrame();
    const uint64_t ra = a.renderCount(), rb = b.renderCount();

    // A burst of changes, as one GO makes: nothing is rebuilt synchronously…
    engine->go(colour("#FF0000"));
    engine->setMasterVideo(0.5);
    engine->setShowTestPattern(true);
    engine->setMasterVideo(0.75);
    EXPECT_TRUE(a.isDirty());
    EXPECT_TRUE(b.isDirty());
    // …and the next frame rebuilds each view once.
    FrameClock::shared().runFrame();
    EXPECT_FALSE(a.isDirty());
    EXPECT_EQ(a.renderCount(), ra + 1);
    EXPECT_EQ(b.renderCount(), rb + 1);
    FrameClock::shared().runFrame();
    EXPECT_EQ(a.renderCount(), ra + 1) << "a frame with no change rebuilds nothing";

    // Reading the tree before the frame brings it up to date (probes, offscreen renders).
    engine->setMasterVideo(0.25);
    EXPECT_EQ(a.canvases().size(), 1u);
    EXPECT_EQ(a.renderCount(), ra + 2);
    FrameClock::shared().runFrame();
    EXPECT_EQ(a.renderCount(), ra + 2);
}

TEST_F(FrameClockTest, TheClockWakesOnAChangeAndSleepsWhenNothingChanges) {
    auto root = render::Layer::create();
    Presenter p(root);
    ASSERT_TRUE(runUntil([&] { return FrameClock::shared().sleeping(); }));
    const int draws = p.draws;
    const uint64_t frames = FrameClock::shared().frames();
    root->setOpacity(0.5);
    ASSERT_TRUE(runUntil([&] { return p.draws > draws; })) << "a changed layer woke the clock";
    ASSERT_TRUE(runUntil([&] { return FrameClock::shared().sleeping(); }));
    const uint64_t settled = FrameClock::shared().frames();
    EXPECT_LE(settled - frames, 2u) << "one change, one frame (and at most one to see nothing moved)";
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(FrameClock::shared().frames(), settled) << "idle: no frames";
}

TEST_F(FrameClockTest, ANewVideoFrameRedrawsOnlyThePresentersShowingIt) {
    auto shown = std::make_shared<Source>();
    auto rootA = render::Layer::create();
    auto rootB = render::Layer::create();
    auto child = render::Layer::create();
    child->setContents(shown);
    rootA->addSublayer(child);
    Presenter a(rootA), b(rootB);
    FrameClock::shared().runFrame();
    const int da = a.draws, db = b.draws;

    FrameClock::shared().frameArrived(shown->origin());
    FrameClock::shared().runFrame();
    EXPECT_EQ(a.draws, da + 1);
    EXPECT_EQ(b.draws, db);

    // A hidden layer's picture is not drawn: its frames redraw nothing.
    child->setHidden(true);
    FrameClock::shared().runFrame();
    const int hidden = a.draws;
    FrameClock::shared().frameArrived(shown->origin());
    FrameClock::shared().runFrame();
    EXPECT_EQ(a.draws, hidden);
}

TEST_F(FrameClockTest, OneWindowPacesAndSwapsAfterTheOthers) {
    int owners[3];
    ASSERT_TRUE(FrameClock::shared().claimPacing(&owners[0]));
    EXPECT_FALSE(FrameClock::shared().claimPacing(&owners[1]));
    FrameClock::shared().releasePacing(&owners[0]);
    EXPECT_TRUE(FrameClock::shared().claimPacing(&owners[1])) << "the next window takes over";
    FrameClock::shared().releasePacing(&owners[1]);

    std::vector<const Presenter*> order;
    auto root = render::Layer::create();
    Presenter pacer(root, &order, true), first(root, &order), second(root, &order);
    FrameClock::shared().runFrame();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order.back(), &pacer);
}

TEST_F(FrameClockTest, ProgramHandsItsFrameOverFirstThenTheOutputsAndTheRestPacerLast) {
    std::vector<const Presenter*> order;
    auto root = render::Layer::create();
    // Registered as the application makes them: the panes first, an output later.
    Presenter preview(root, &order, true), program(root, &order, false, render::drawOrder::program),
        thumbnails(root, &order), output(root, &order, false, render::drawOrder::audience);
    FrameClock::shared().runFrame();
    const std::vector<const Presenter*> expected{&program, &output, &thumbnails, &preview};
    EXPECT_EQ(order, expected);
}

TEST_F(FrameClockTest, FollowersRunAfterThePresentersAndWhatTheyChangeIsDrawnNextFrame) {
    std::vector<std::string> steps;
    auto root = render::Layer::create();
    struct Recording final : render::FramePresenter {
        std::vector<std::string>* steps;
        bool presentFrame() override {
            steps->push_back("present");
            return true;
        }
    } presenter;
    presenter.steps = &steps;
    FrameClock::shared().addPresenter(&presenter);
    const auto prep = FrameClock::shared().addPreparation([&] { steps.push_back("prepare"); });
    bool changeOnce = true;
    const auto follower = FrameClock::shared().addFollower([&] {
        steps.push_back("follow");
        if (std::exchange(changeOnce, false)) root->setOpacity(0.5);
    });
    // Widgets following the engine once a frame are rebuilt after the outputs have it too.
    render::OncePerFrame widgets([&] { steps.push_back("widgets"); });
    widgets.request();
    FrameClock::shared().runFrame();
    const std::vector<std::string> expected{"prepare", "present", "follow", "widgets"};
    EXPECT_EQ(steps, expected);
    EXPECT_FALSE(FrameClock::shared().sleeping()) << "the follower's change wakes the clock for the next frame";
    FrameClock::shared().removePreparation(follower);
    FrameClock::shared().removePreparation(prep);
    steps.clear();
    FrameClock::shared().runFrame();
    EXPECT_EQ(steps, std::vector<std::string>{"present"}) << "both removed";
    FrameClock::shared().removePresenter(&presenter);
}

TEST_F(FrameClockTest, AFrameAskedForRunsAtOnceWhenDueButNeverTwiceInARefresh) {
    auto root = render::Layer::create();
    Presenter p(root);
    ASSERT_TRUE(runUntil([&] { return FrameClock::shared().sleeping(); }));
    EXPECT_FALSE(FrameClock::shared().runDueFrame()) << "nothing asked for";

    // Asleep for longer than a refresh: a change runs its frame at once.
    FrameClock::shared().setRefreshPeriod(0.005);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(runUntil([&] { return FrameClock::shared().sleeping(); }));
    const uint64_t frames = FrameClock::shared().frames();
    const int draws = p.draws;
    root->setOpacity(0.25);
    EXPECT_TRUE(FrameClock::shared().runDueFrame());
    EXPECT_EQ(FrameClock::shared().frames(), frames + 1);
    EXPECT_EQ(p.draws, draws + 1) << "drawn before any event ran";

    // Right after a frame the next one waits for the refresh, as paced.
    FrameClock::shared().setRefreshPeriod(10.0);
    root->setOpacity(0.75);
    EXPECT_FALSE(FrameClock::shared().runDueFrame());
    EXPECT_EQ(FrameClock::shared().frames(), frames + 1);
    FrameClock::shared().setRefreshPeriod(1.0 / 60.0);
    FrameClock::shared().runFrame();
}
