// A live cue on air in a layer window, drawn as an output window draws it (its
// own thread, frozen copies, its own textures), fed by a feed whose pictures
// are known: the picture of every kind of live input shows whole, refilled in
// place frame after frame and again after a change of size (needs X and OpenGL).
#include "support/stage/StageRig.h"

#include "media/FrameFeed.h"
#include "render/LayerWindow.h"
#include "stage/elements/ElementContent.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

using namespace zevor;
using namespace zevor::media;

namespace {

class OneFeedHub final : public LiveLayerHub {
public:
    std::shared_ptr<FeedBase> feed = std::make_shared<FeedBase>();
    void attach(const render::LayerPtr& layer, const QString&) override { feed->attach(layer); }
    void detach(const render::LayerPtr& layer, const QString&) override { feed->detach(layer); }
};

// Black bars of an eighth of the width at each side (a 4:3 camera in the
// guest page's 16:9 picture), `middle` between them.
QImage barred(QSize size, QImage::Format format, QColor middle) {
    QImage img(size, format);
    img.fill(Qt::black);
    QPainter p(&img);
    const int bar = size.width() / 8;
    p.fillRect(bar, 0, size.width() - 2 * bar, size.height(), middle);
    return img;
}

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

QImage onScreen(const QWindow& w) {
    const QRect r(w.mapToGlobal(QPoint(0, 0)), w.size());
    return QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// What the window shows across its middle row: the bars, the colour right
// inside each bar, and the middle.
struct Row {
    QColor leftBar, leftInside, centre, rightInside, rightBar;
};

Row rowOf(const QImage& shot) {
    const int y = shot.height() / 2, w = shot.width();
    // The picture fills the 16:9 window: bars at 0 … w/8 and 7w/8 … w.
    return {shot.pixelColor(w / 16, y), shot.pixelColor(w / 8 + 6, y), shot.pixelColor(w / 2, y),
            shot.pixelColor(w - w / 8 - 6, y), shot.pixelColor(w - w / 16, y)};
}

bool shows(const QImage& shot, QColor middle) {
    if (shot.isNull()) return false;
    const Row r = rowOf(shot);
    return near(r.leftBar, Qt::black) && near(r.rightBar, Qt::black) && near(r.leftInside, middle) &&
           near(r.centre, middle) && near(r.rightInside, middle);
}

std::string describe(const QImage& shot) {
    if (shot.isNull()) return "nessuna immagine";
    const Row r = rowOf(shot);
    std::string out;
    for (QColor c : {r.leftBar, r.leftInside, r.centre, r.rightInside, r.rightBar}) out += c.name().toStdString() + " ";
    return out;
}

}  // namespace

TEST(LiveFeedOnAWindow, EveryInputsPictureShowsWholeFrameAfterFrameAndAfterANewSize) {
    // Calls and cameras deliver premultiplied ARGB, cameras also plain RGB32,
    // NDI and PipeWire RGB32 or straight ARGB.
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_ARGB32};
    for (QImage::Format format : formats) {
        SCOPED_TRACE(int(format));
        zevor::test::StageRig rig;
        OneFeedHub hub;
        OutputConfig out(QStringLiteral("Uscita 1"));
        out.windowed = true;
        rig.engine->setOutputs({out});
        Cue cue;
        cue.kind = CueKind::live;
        cue.liveSourceID = QStringLiteral("call:1");
        cue.transition = TransitionKind::cut;
        rig.engine->go(cue);
        StageView::Services services = rig.services();
        services.live = &hub;
        StageView view(*rig.engine, StageSource::program(), services);
        view.setDisplayScale(1.0);
        view.setViewSize({960, 540});
        view.setOutputID(out.id);

        render::LayerWindow window([&] { return rig.time.now(); });
        window.setRoot(view.rootLayer());
        window.resize(960, 540);
        window.show();
        hub.feed->show(barred({1280, 720}, format, Qt::green));
        QImage shot;
        if (!waitFor([&] { return window.framesPresented() > 0; })) GTEST_SKIP() << "nessun fotogramma presentato (OpenGL assente?)";
        EXPECT_TRUE(waitFor([&] { return shows(shot = onScreen(window), Qt::green); })) << describe(shot);
        // The next frames of that size refill the same texture.
        for (QColor c : {QColor(224, 24, 24), QColor(24, 24, 224)}) {
            hub.feed->show(barred({1280, 720}, format, c));
            EXPECT_TRUE(waitFor([&] { return shows(shot = onScreen(window), c); })) << describe(shot);
        }
        // A guest turning the phone: a new size, a new texture.
        hub.feed->show(barred({640, 360}, format, Qt::white));
        EXPECT_TRUE(waitFor([&] { return shows(shot = onScreen(window), Qt::white); })) << describe(shot);
        hub.feed->stop();
    }
}
