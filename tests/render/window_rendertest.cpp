// The layer window presents its tree on screen (needs X and OpenGL), and
// draws again only when its own tree changed.
#include "render/LayerWindow.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace zevor::render;

namespace {

TEST(LayerWindow, PresentsAFrameAndFollowsItsSize) {
    LayerWindow window([] { return 0.0; });
    auto root = Layer::create();
    root->setBackgroundColor(Qt::green);
    window.setRoot(root);
    window.resize(160, 90);
    int frames = 0;
    QEventLoop loop;
    QObject::connect(&window, &LayerWindow::framePresented, &loop, [&] {
        ++frames;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a safety net, not a measurement
    window.show();
    loop.exec();
    if (frames == 0) GTEST_SKIP() << "nessun fotogramma presentato (OpenGL assente?)";
    EXPECT_EQ(root->bounds(), QRectF(0, 0, 160, 90));
    EXPECT_EQ(root->anchorPoint(), QPointF(0, 0));
}

// Waits for `done` while the main loop runs (a safety net, not a measurement).
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QColor onScreen(const QWindow& w) {
    const QRect r(w.mapToGlobal(QPoint(0, 0)), w.size());
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    return shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

// A picture that keeps the window's thread busy for a while each frame.
LayerPtr heavyRoot(QColor colour) {
    auto root = Layer::create();
    root->setBackgroundColor(colour);
    QImage big(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    big.fill(QColor(0, 0, 0, 0));
    for (int i = 0; i < 8; ++i) {
        auto l = Layer::create();
        l->setAnchorPoint({0, 0});
        l->setFrame(QRectF(0, 0, 640, 360));
        l->setContents(big.copy());
        root->addSublayer(l);
    }
    return root;
}

// The drawing thread draws into the native window: the window's surface can
// go, and the window itself, while a frame is being drawn; shown again, it draws.
TEST(LayerWindow, ItsSurfaceOrItselfGoesWhileItsThreadDrawsAndItDrawsAgainWhenShown) {
    LayerWindow window([] { return 0.0; });
    window.setRoot(heavyRoot(Qt::green));
    window.resize(640, 360);
    window.setPosition(0, 0);
    window.show();
    if (!waitFor([&] { return window.framesPresented() > 0; })) GTEST_SKIP() << "nessun fotogramma presentato (OpenGL assente?)";

    const QColor colours[] = {Qt::blue, Qt::red, Qt::green};
    for (const QColor& c : colours) {
        window.root()->setBackgroundColor(c);
        FrameClock::shared().runFrame();  // handed to the thread, not drawn yet
        window.destroy();
        const uint64_t before = window.framesPresented();
        window.show();
        EXPECT_TRUE(waitFor([&] { return window.framesPresented() > before; })) << c.name().toStdString();
        EXPECT_TRUE(waitFor([&] {
            const QColor seen = onScreen(window);
            return std::abs(seen.red() - c.red()) < 8 && std::abs(seen.green() - c.green()) < 8 &&
                   std::abs(seen.blue() - c.blue()) < 8;
        })) << c.name().toStdString() << " seen " << onScreen(window).name().toStdString();
    }

    for (int i = 0; i < 4; ++i) {
        auto w = std::make_unique<LayerWindow>([] { return 0.0; });
        w->setRoot(heavyRoot(Qt::yellow));
        w->resize(640, 360);
        w->show();
        waitFor([&] { return w->isExposed(); });
        w->root()->setBackgroundColor(Qt::cyan);
        FrameClock::shared().runFrame();
        w.reset();  // while its thread draws
    }
}

// A change in another window's tree moves the one change serial all trees
// share; this window's frozen copy is the same, so it hands nothing over.
TEST(LayerWindow, DrawsOnlyWhenItsOwnTreeChanged) {
    LayerWindow a([] { return 0.0; }), b([] { return 0.0; });
    a.setTitle(QStringLiteral("a"));
    b.setTitle(QStringLiteral("b"));
    for (LayerWindow* w : {&a, &b}) {
        auto root = Layer::create();
        root->addSublayer(Layer::create());
        root->setBackgroundColor(Qt::darkGreen);
        w->setRoot(root);
        w->resize(160, 90);
        w->show();
    }
    if (!waitFor([&] { return a.framesPresented() > 0 && b.framesPresented() > 0; }))
        GTEST_SKIP() << "nessun fotogramma presentato (OpenGL assente?)";
    const auto presenter = [](const char* name) -> FramePresenter* {
        for (FramePresenter* p : FrameClock::shared().presenters())
            if (p && p->presenterName() == QLatin1String(name)) return p;
        return nullptr;
    };
    FramePresenter* pa = presenter("a");
    FramePresenter* pb = presenter("b");
    ASSERT_TRUE(pa && pb);
    FrameClock::shared().runFrame();  // what the showing asked for
    pa->presentFrame();
    pb->presentFrame();

    b.root()->sublayers().front()->setOpacity(0.5);
    EXPECT_FALSE(pa->presentFrame()) << "a drew for a change in b";
    EXPECT_TRUE(pb->presentFrame());
    a.root()->sublayers().front()->setOpacity(0.5);
    EXPECT_TRUE(pa->presentFrame());
    a.scheduleRedraw();
    EXPECT_TRUE(pa->presentFrame()) << "a redraw asked for draws the same copy";
}

}  // namespace
