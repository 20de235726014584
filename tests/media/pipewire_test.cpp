// Receives another program's video over PipeWire: a private daemon and a
// test picture sender are started for each test, when this machine has them.
#include "FakeCamera.h"
#include "PipeWireRig.h"

#include "media/LiveInputs.h"
#include "media/pipewire/PipeWireVideo.h"
#include "media/share/PipeWireShareSender.h"
#include "platform/FakeTime.h"
#include "render/Layer.h"
#include "support/Probe.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::media;
using zevor::media::test::waitFor;
using zevor::media::test::PipeWireRig;

namespace {


QColor shown(const render::LayerPtr& layer) {
    auto src = layer->contents().source;
    if (!src) return {};
    auto f = src->currentFrame();
    return f.image.isNull() ? QColor() : f.image.pixelColor(f.image.width() / 2, f.image.height() / 2);
}

}  // namespace

TEST(PipeWireVideo, WithoutADaemonItSaysSoAndListsNothing) {
    QTemporaryDir empty;
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", empty.path().toUtf8());
    {
        PipeWireVideo pw;
        EXPECT_FALSE(pw.available());
        EXPECT_TRUE(pw.unavailableText().contains("PipeWire"));
        EXPECT_TRUE(pw.videoDevices().empty());
        EXPECT_EQ(pw.open("pipewire:any", {}), nullptr);
        VirtualTime time;
        LiveInputs inputs(time, LiveInputs::Sources{nullptr, &pw, nullptr, nullptr});
        EXPECT_EQ(inputs.problem(QString("pipewire:any")), pw.unavailableText());
        EXPECT_EQ(inputs.problem(QString("cam-0")), "Sorgente non collegata");
    }
    qputenv("XDG_RUNTIME_DIR", old);
}

TEST_F(PipeWireRig, AStreamOfAnotherProgramIsListedReceivedAndReattachedWhenItReturns) {
    PipeWireVideo pw;
    ASSERT_TRUE(pw.available());
    VirtualTime time;
    LiveInputs inputs(time, LiveInputs::Sources{nullptr, &pw, nullptr, nullptr});
    startSender("zevor-test-out");
    const QString id = "pipewire:zevor-test-out";
    ASSERT_TRUE(waitFor([&] { return inputs.isAvailable(id); }));
    EXPECT_EQ(inputs.sources().at(0).model, "PipeWire");

    auto layer = render::Layer::create();
    inputs.attach(layer, id);
    ASSERT_TRUE(waitFor([&] { return inputs.receiving().contains(id); }));
    EXPECT_EQ(inputs.frameSize(id), QSize(320, 240));
    EXPECT_EQ(shown(layer), QColor(0x20, 0x40, 0x80));

    // The sender quits: the last frame stays and the problem is named.
    stopSender();
    ASSERT_TRUE(waitFor([&] { return !inputs.isAvailable(id); }));
    EXPECT_EQ(shown(layer), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(inputs.problem(id), "Sorgente non trovata (l'app o il computer che la manda è spento?)");

    // It comes back under the same name: the same layer shows it again. Now
    // and then the test's sender, restarted in a graph without a session
    // manager, serves no frames to anyone (a fresh receiver gets none either):
    // such a sender is started again, up to three times in all.
    auto feed = std::dynamic_pointer_cast<FeedBase>(inputs.feed(id));
    const uint64_t serial = feed->texture()->serial();
    bool again = false;
    for (int attempt = 0; attempt < 3 && !again; ++attempt) {
        if (attempt > 0) {
            stopSender();
            ASSERT_TRUE(waitFor([&] { return !inputs.isAvailable(id); }));
        }
        startSender("zevor-test-out");
        ASSERT_TRUE(waitFor([&] { return inputs.isAvailable(id); }));
        again = waitFor([&] { return feed->texture()->serial() > serial + 2; });
    }
    EXPECT_TRUE(again);
    EXPECT_EQ(shown(layer), QColor(0x20, 0x40, 0x80));
}

TEST_F(PipeWireRig, TheProbeListsAndGrabsTheStream) {
    startSender("zevor-probe-out");
    QTemporaryDir out;
    auto grab = ::zevor::test::runProbe({"live", "grab", "pipewire:zevor-probe-out", out.path() + "/f.png", "--timeout", "20"});
    ASSERT_EQ(grab.exitCode, 0) << grab.err.toStdString();
    QImage img(out.path() + "/f.png");
    ASSERT_EQ(img.size(), QSize(320, 240));
    EXPECT_EQ(img.pixelColor(10, 10), QColor(0x20, 0x40, 0x80));

    // A fresh sender: the test sender takes its time to serve a second reader.
    stopSender();
    startSender("zevor-probe-list");
    auto list = ::zevor::test::runProbe({"live", "list", "--for", "3"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_TRUE(list.out.contains(R"("id":"pipewire:zevor-probe-list")")) << list.out.toStdString();
    EXPECT_TRUE(list.out.contains(R"("kind":"pipewire")"));
    EXPECT_TRUE(list.out.contains(R"("width":320)"));
}

TEST_F(PipeWireRig, TheProgramIsAVideoSourceThatAReceiverGetsTopFirstAndIsCounted) {
    auto sender = PipeWireShareSender::make("KIVO Zevor Prova", {64, 36});
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->receivers(), 0);
    QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::blue);
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 64; ++x) frame.setPixel(x, y, qRgb(255, 0, 0));

    // Another program asks for the node by name and writes what it receives.
    QTemporaryDir out;
    const QString raw = out.path() + "/frames.raw";
    QProcess receiver;
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    auto stopReceiver = qScopeGuard([&] {
        receiver.kill();
        receiver.waitForFinished(5000);
    });
    receiver.start(gst_, {"-q", "pipewiresrc", "target-object=KIVO Zevor Prova", "num-buffers=3", "!",
                          "video/x-raw,format=BGRA,width=64,height=36", "!", "filesink", "location=" + raw});
    ASSERT_TRUE(receiver.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return sender->receivers() == 1; }, 20000)) << "the receiver was never linked";
    ASSERT_TRUE(waitFor([&] { return sender->negotiated() == QSize(64, 36); })) << "no format agreed";
    int sent = 0;
    EXPECT_TRUE(waitFor([&] {
        sent += sender->send(frame) ? 1 : 0;
        return receiver.state() == QProcess::NotRunning;
    }, 20000));
    receiver.waitForFinished(5000);
    EXPECT_GE(sent, 3);
    QFile f(raw);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_EQ(bytes.size(), 3 * 64 * 36 * 4);
    const QImage got(reinterpret_cast<const uchar*>(bytes.constData()), 64, 36, QImage::Format_ARGB32);
    EXPECT_EQ(got.pixelColor(10, 2), QColor(255, 0, 0));
    EXPECT_EQ(got.pixelColor(10, 33), QColor(0, 0, 255));
    // The receiver left: nobody is counted, the node stays announced.
    EXPECT_TRUE(waitFor([&] { return sender->receivers() == 0; }));
    EXPECT_NE(sender->nodeID(), 0xffffffffu);
}
