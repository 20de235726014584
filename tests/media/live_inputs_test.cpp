/*
 * Runs the registry of live inputs against a fake camera and a clock that moves only when a test
 * advances it, so that idle times pass without waiting. A layer attached under an id gets the feed
 * of that id, and the feed's texture source carries the picture to its layers. Frames come through
 * the event loop, so a test sends one and then waits for it, whereas the stop of an idle feed
 * comes from advancing the clock.
 */
#include "FakeCamera.h"

#include "media/LiveInputs.h"
#include "media/calls/CallSources.h"
#include "media/capture/CaptureFeed.h"
#include "media/ndi/NdiRuntime.h"
#include "media/ndi/NdiSources.h"
#include "platform/FakeTime.h"
#include "render/Layer.h"

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::media;
using zevor::media::test::FakeCamera;
using zevor::media::test::waitFor;

namespace {

// The registry is built from the addresses of the members above it. It is declared last so that it
// is destroyed first, while the clock, the camera and the other sources still exist.
struct Rig {
    VirtualTime time;
    FakeCamera camera;
    CallsOff calls;
    NdiSources ndi{nullptr};  // no runtime installed
    std::unique_ptr<LiveInputs> inputs;

    Rig() {
        // The camera has to be on the list before the registry is built: the tests use cam-a
        // without a refresh.
        camera.devices.push_back({"cam-a", "Videocamera A", "fake"});
        inputs = std::make_unique<LiveInputs>(time, LiveInputs::Sources{&camera, nullptr, &ndi, &calls});
    }
    // Sends one frame and waits until the registry saw it.
    bool frame(const QString& id, QColor c, QSize size = {32, 18}) {
        auto feed = std::dynamic_pointer_cast<FeedBase>(inputs->feed(id));
        if (!feed || !camera.send(id, size, c)) return false;
        // The serial can be read after the send because the frame is only queued by then. It
        // changes once the event loop has delivered the picture to the texture.
        const uint64_t before = feed->texture()->serial();
        return waitFor([&] { return feed->texture()->serial() != before; });
    }
};

QColor shown(const render::LayerPtr& layer) {
    auto src = layer->contents().source;
    // No source and no picture both give an invalid colour, which equals QColor() and no real
    // colour.
    if (!src) return {};
    auto f = src->currentFrame();
    return f.image.isNull() ? QColor() : f.image.pixelColor(0, 0);
}

}  // namespace

TEST(LiveInputs, LayersOfOneSourceShareOneFeedAndOnePicture) {
    Rig r;
    auto a = render::Layer::create(), b = render::Layer::create();
    r.inputs->attach(a, "cam-a");
    r.inputs->attach(b, "cam-a");
    EXPECT_EQ(r.camera.opened, 1);
    ASSERT_TRUE(r.frame("cam-a", Qt::red));
    // One texture source for both: the compositor uploads each frame once.
    EXPECT_EQ(a->contents().source, b->contents().source);
    EXPECT_EQ(shown(a), QColor(Qt::red));
    EXPECT_EQ(r.inputs->frameSize("cam-a"), QSize(32, 18));
    EXPECT_TRUE(r.inputs->receiving().contains("cam-a"));

    r.inputs->detach(a, "cam-a");
    // Five seconds is well past the idle time, so only b's attachment can be keeping the camera
    // open.
    r.time.advance(5);
    EXPECT_TRUE(r.camera.isOpen("cam-a"));  // b still shows it
    EXPECT_TRUE(a->contents().isNull());

    // A layer attached later shows the frame already held at once.
    auto c = render::Layer::create();
    r.inputs->attach(c, "cam-a");
    EXPECT_EQ(shown(c), QColor(Qt::red));
    EXPECT_EQ(r.camera.opened, 1);
}

TEST(LiveInputs, AFeedWithoutLayersStopsAfterTwoSecondsUnlessReattached) {
    Rig r;
    auto a = render::Layer::create();
    r.inputs->attach(a, "cam-a");
    ASSERT_TRUE(r.frame("cam-a", Qt::green));
    auto feed = r.inputs->feed("cam-a");

    r.inputs->detach(a, "cam-a");
    // The detach at 0 s sets a check for 2 s. The layer b arrives at 1.9 s and the clock then runs
    // to 2.9 s, so that check finds a layer and must leave the feed alone.
    r.time.advance(1.9);
    auto b = render::Layer::create();
    r.inputs->attach(b, "cam-a");
    r.time.advance(1.0);  // the first check finds it busy
    EXPECT_EQ(r.inputs->feed("cam-a"), feed);
    EXPECT_EQ(r.camera.opened, 1);
    EXPECT_TRUE(r.inputs->receiving().contains("cam-a"));
    EXPECT_EQ(shown(b), QColor(Qt::green));

    r.inputs->detach(b, "cam-a");
    // The idle time counts anew from the second detach: at 1.99 s the camera is still open, at
    // 2.01 s it is closed and the feed is gone.
    r.time.advance(1.99);
    EXPECT_TRUE(r.camera.isOpen("cam-a"));
    r.time.advance(0.02);
    EXPECT_FALSE(r.camera.isOpen("cam-a"));
    EXPECT_EQ(r.inputs->feed("cam-a"), nullptr);
    EXPECT_FALSE(r.inputs->receiving().contains("cam-a"));
    EXPECT_EQ(r.inputs->problem(QString("cam-a")), "Nessun segnale");
}

TEST(LiveInputs, AStaleStopCheckLeavesANewFeedOfTheSameIdRunning) {
    Rig r;
    auto a = render::Layer::create();
    r.inputs->attach(a, "cam-a");
    r.inputs->detach(a, "cam-a");
    // The first feed ends at 2 s. The second starts at 2.5 s and loses its layer at once, which
    // sets a check for 4.5 s, but the layer is back at 3.5 s. When the clock passes 4.5 s the feed
    // is in use, so the camera has been opened twice and not a third time.
    r.time.advance(2.5);  // stopped and removed
    r.inputs->attach(a, "cam-a");
    r.inputs->detach(a, "cam-a");
    r.time.advance(1.0);
    r.inputs->attach(a, "cam-a");
    r.time.advance(5.0);
    EXPECT_TRUE(r.camera.isOpen("cam-a"));
    EXPECT_EQ(r.camera.opened, 2);
}

TEST(LiveInputs, ProblemTextsAndNames) {
    Rig r;
    struct Case {
        std::optional<QString> id;
        std::optional<QString> problem;
    };
    // The form of the id picks the text, even for a kind whose source is null here, as PipeWire's
    // is. The id cam-a is on the list but has no feed yet.
    const std::vector<Case> cases = {
        {std::nullopt, "Nessuna sorgente scelta"},
        {"call:1", "Chiamate spente (Show \u25B8 Chiamate\u2026)"},
        {"ndi:STUDIO", ndiInstallText()},
        {"pipewire:gone", "Sorgente non trovata (l'app o il computer che la manda è spento?)"},
        {"cam-zz", "Sorgente non collegata"},
        {"cam-a", "Nessun segnale"},
    };
    for (const auto& c : cases) EXPECT_EQ(r.inputs->problem(c.id), c.problem) << c.id.value_or("(none)").toStdString();
    EXPECT_TRUE(ndiInstallText().contains("https://"));

    EXPECT_EQ(r.inputs->name(std::nullopt), "nessuna");
    EXPECT_EQ(r.inputs->name(QString("cam-a")), "Videocamera A");
    EXPECT_EQ(r.inputs->name(QString("cam-zz")), "Non collegata");
    EXPECT_TRUE(r.inputs->isAvailable(QString("cam-a")));
    EXPECT_FALSE(r.inputs->isAvailable(std::nullopt));

    auto a = render::Layer::create();
    r.inputs->attach(a, "cam-a");
    // An attached feed without a frame still counts as no signal, and it has no size to report.
    EXPECT_EQ(r.inputs->problem(QString("cam-a")), "Nessun segnale");
    EXPECT_FALSE(r.inputs->frameSize("cam-a"));
    ASSERT_TRUE(r.frame("cam-a", Qt::blue));
    EXPECT_EQ(r.inputs->problem(QString("cam-a")), std::nullopt);
}

TEST(LiveInputs, ACameraThatGoesAwayKeepsItsLastFrameAndComesBackUnderItsId) {
    Rig r;
    int listChanges = 0;
    QObject::connect(r.inputs.get(), &LiveInputs::sourcesChanged, [&] { ++listChanges; });
    auto a = render::Layer::create();
    r.inputs->attach(a, "cam-a");
    ASSERT_TRUE(r.frame("cam-a", Qt::yellow));

    r.camera.unplug("cam-a");
    ASSERT_TRUE(waitFor([&] { return !r.camera.isOpen("cam-a"); }));
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(shown(a), QColor(Qt::yellow));
    EXPECT_EQ(r.inputs->problem(QString("cam-a")), "Sorgente non collegata");

    // The layer was never detached, so plugging the camera in again must reopen it without a new
    // attach, and before plug returns.
    r.camera.plug("cam-a", "Videocamera A");
    EXPECT_EQ(listChanges, 2);
    EXPECT_TRUE(r.camera.isOpen("cam-a"));
    EXPECT_EQ(r.camera.opened, 2);
    ASSERT_TRUE(r.frame("cam-a", Qt::cyan));
    EXPECT_EQ(shown(a), QColor(Qt::cyan));

    r.inputs->refresh();  // same list: no notification
    EXPECT_EQ(listChanges, 2);
}

TEST(LiveInputs, FramesOnTheirWayWhenAFeedStopsAreDropped) {
    Rig r;
    auto a = render::Layer::create();
    r.inputs->attach(a, "cam-a");
    auto feed = std::dynamic_pointer_cast<CaptureFeed>(r.inputs->feed("cam-a"));
    ASSERT_TRUE(feed);
    ASSERT_TRUE(r.camera.send("cam-a", {8, 8}, Qt::red));  // queued, not yet shown
    feed->stop();
    // Running the events gives the queued red frame its chance to arrive; the stopped feed must
    // ignore it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(feed->hasFrame());
    EXPECT_TRUE(shown(a) == QColor());
    // After a restart the first frame counts as first once more.
    int firsts = 0;
    feed->setOnFirstFrame([&] { ++firsts; });
    feed->restartIfNeeded();
    ASSERT_TRUE(r.camera.send("cam-a", {8, 8}, Qt::red));
    ASSERT_TRUE(waitFor([&] { return feed->hasFrame(); }));
    EXPECT_EQ(firsts, 1);
}

TEST(LiveInputs, ALayerThatGoesAwayLeavesTheFeedIdle) {
    Rig r;
    {
        // The layer dies with this block and is never detached. The feed must neither keep it
        // alive nor go on counting it, or it would never become idle.
        auto a = render::Layer::create();
        r.inputs->attach(a, "cam-a");
    }
    EXPECT_TRUE(r.inputs->feed("cam-a")->isIdle());
}
