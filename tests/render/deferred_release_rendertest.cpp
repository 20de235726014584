// A window's drawing thread frees what its frame left unused after the other
// windows had their turn: jobs start by order, and a renderer told to defer
// keeps its textures until asked to let them go (needs X and OpenGL).
#include "SampleTrees.h"

#include "render/DrawThread.h"
#include "render/RenderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace zevor::render;
using namespace zevor::render::test;

namespace {

// Runs `fn` on `thread` and waits for it (a safety net, not a measurement).
template <class F>
bool runOn(DrawThread& thread, uint64_t key, F fn) {
    // The job runs on the drawing thread while the caller blocks on the future; false means 20
    // seconds passed without it finishing.
    std::promise<void> done;
    auto finished = done.get_future();
    thread.post(key, 0, [&](DrawThread& t) {
        fn(t);
        done.set_value();
    });
    return finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

}  // namespace

TEST(DeferredRelease, OfTheJobsWaitingTheLowestOrderStartsFirst) {
    auto thread = DrawThread::start(surfaceFormat(), QStringLiteral("test.draw"));
    if (!thread) GTEST_SKIP() << "no OpenGL context";
    std::promise<void> open;
    // A shared_future can be copied into the job below, which a plain future cannot.
    std::shared_future<void> gate = open.get_future().share();
    std::mutex m;
    std::vector<std::string> ran;
    auto record = [&](std::string what) {
        // The text is copied, since the parameter is gone by the time the job runs.
        return [&, what](DrawThread&) {
            const std::lock_guard lock(m);
            ran.push_back(what);
        };
    };
    // Keeps the thread busy until the gate opens, so the four jobs posted next wait together and
    // their order decides, not their arrival.
    thread->post(1, 0, [gate](DrawThread&) { gate.wait(); });
    thread->post(2, 0, record("release"), 4);
    thread->post(3, 0, record("pane"));
    thread->post(4, 0, record("output"), -2);
    thread->post(5, 0, record("pane again"));
    open.set_value();
    ASSERT_TRUE(runOn(*thread, 6, [](DrawThread&) {}));
    // The release, posted first with order 4, comes last; the two panes have equal order and keep
    // the order of posting.
    const std::vector<std::string> expected{"output", "pane", "pane again", "release"};
    EXPECT_EQ(ran, expected);
}

TEST(DeferredRelease, ARendererThatDefersKeepsUnusedTexturesUntilAskedToLetThemGo) {
    auto thread = DrawThread::start(surfaceFormat(), QStringLiteral("test.draw"));
    if (!thread) GTEST_SKIP() << "no OpenGL context";
    QOffscreenSurface surface;
    surface.setFormat(surfaceFormat());
    surface.create();
    auto root = layer(QRectF(0, 0, 16, 16), Qt::black);
    auto still = layer(QRectF(0, 0, 16, 16));
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    still->setContents(picture);
    root->addSublayer(still);
    // Made and freed in jobs on the drawing thread, where the context it belongs to is current.
    std::unique_ptr<QOpenGLFramebufferObject> fbo;
    RenderStats stats;
    QColor drawn;
    auto draw = [&](bool release) {
        return [&, release](DrawThread& t) {
            // If the first job returns early, the colour stays invalid and the check for red
            // fails.
            if (!t.context().makeCurrent(&surface)) return;
            if (!fbo) fbo = std::make_unique<QOpenGLFramebufferObject>(QSize(16, 16), QOpenGLFramebufferObject::CombinedDepthStencil);
            fbo->bind();
            GLRenderer* r = t.renderer();
            if (!r) return;
            r->setReleaseDeferred(true);
            // Comes before render(), so that the stats read after it already leave out the
            // textures let go.
            if (release) r->releaseUnused();
            r->render(*root, QSize(16, 16), 1.0, 0);
            stats = r->lastStats();
            drawn = fbo->toImage().pixelColor(8, 8);
        };
    };
    ASSERT_TRUE(runOn(*thread, 1, draw(false)));
    ASSERT_EQ(drawn, QColor(Qt::red));
    // Other textures may be counted here too, so the later checks compare with this number and not
    // with 1.
    const int held = stats.texturesHeld;
    // Three holders have to let go: the tree, the local layer and the local QImage, which shares
    // its pixels with the contents. With one left the picture would still be in use, and its
    // texture would stay even when asked to go.
    still->removeFromSuperlayer();
    still.reset();
    picture = QImage();
    ASSERT_TRUE(runOn(*thread, 1, draw(false)));
    EXPECT_EQ(drawn, QColor(Qt::black));
    EXPECT_EQ(stats.texturesHeld, held) << "nothing freed while deferred";
    ASSERT_TRUE(runOn(*thread, 1, draw(true)));
    EXPECT_EQ(stats.texturesHeld, held - 1) << "the picture nobody holds went when asked";
    ASSERT_TRUE(runOn(*thread, 1, [&](DrawThread& t) {
        if (t.context().makeCurrent(&surface)) fbo.reset();
    }));
    thread->stop(&surface);
}
