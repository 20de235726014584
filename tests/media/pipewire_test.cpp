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

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>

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

// Another program's sender that never says which buffers it needs, as a slow
// one whose word comes only after the link allocated them. It drives the
// graph itself, a picture every 33 ms, and fills only a buffer a whole
// picture fits in.
class SenderWithoutBufferSizes {
public:
    static constexpr int kWidth = 320, kHeight = 240;

    explicit SenderWithoutBufferSizes(const char* name) {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("test.sender", nullptr);
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
        pw_thread_loop_start(loop_);
        pw_thread_loop_lock(loop_);
        core_ = pw_context_connect(context_, nullptr, 0);
        if (core_) {
            stream_ = pw_stream_new(core_, name,
                                    pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, name, nullptr));
            static const pw_stream_events events = [] {
                pw_stream_events e{};
                e.version = PW_VERSION_STREAM_EVENTS;
                e.process = &SenderWithoutBufferSizes::onProcess;
                return e;
            }();
            pw_stream_add_listener(stream_, &hook_, &events, this);
            uint8_t buffer[512];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            const spa_rectangle size{kWidth, kHeight};
            const spa_fraction rate{30, 1};
            const spa_pod* params[1] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
                &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
                SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
                SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)))};
            pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                              pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
            timer_ = pw_loop_add_timer(pw_thread_loop_get_loop(loop_), &SenderWithoutBufferSizes::onTimer, this);
            timespec period{0, 33 * 1000 * 1000};
            pw_loop_update_timer(pw_thread_loop_get_loop(loop_), timer_, &period, &period, false);
        }
        pw_thread_loop_unlock(loop_);
    }

    ~SenderWithoutBufferSizes() {
        pw_thread_loop_stop(loop_);
        if (timer_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), timer_);
        if (stream_) pw_stream_destroy(stream_);
        if (core_) pw_core_disconnect(core_);
        pw_context_destroy(context_);
        pw_thread_loop_destroy(loop_);
    }

private:
    static void onTimer(void* data, uint64_t) {
        auto* self = static_cast<SenderWithoutBufferSizes*>(data);
        if (pw_stream_get_state(self->stream_, nullptr) == PW_STREAM_STATE_STREAMING)
            pw_stream_trigger_process(self->stream_);
    }

    static void onProcess(void* data) {
        auto* self = static_cast<SenderWithoutBufferSizes*>(data);
        pw_buffer* b = pw_stream_dequeue_buffer(self->stream_);
        if (!b) return;
        spa_data& d = b->buffer->datas[0];
        const uint32_t stride = kWidth * 4, bytes = stride * kHeight;
        if (d.data && d.chunk && d.maxsize >= bytes) {
            auto* px = static_cast<uint32_t*>(d.data);
            std::fill(px, px + kWidth * kHeight, 0xff204080u);  // B 0x80, G 0x40, R 0x20, x
            d.chunk->offset = 0;
            d.chunk->stride = int32_t(stride);
            d.chunk->size = bytes;
        } else if (d.chunk) {
            d.chunk->size = 0;
        }
        pw_stream_queue_buffer(self->stream_, b);
    }

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook hook_{};
    spa_source* timer_ = nullptr;
};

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

    // It comes back under the same name: the same layer shows it again.
    auto feed = std::dynamic_pointer_cast<FeedBase>(inputs.feed(id));
    const uint64_t serial = feed->texture()->serial();
    startSender("zevor-test-out");
    ASSERT_TRUE(waitFor([&] { return inputs.isAvailable(id); }));
    EXPECT_TRUE(waitFor([&] { return feed->texture()->serial() > serial + 2; }));
    EXPECT_EQ(shown(layer), QColor(0x20, 0x40, 0x80));
}

// The link allocates the buffers as soon as both ends have a format: a sender
// that has not said by then how big its pictures are must still get buffers
// that hold one, or no picture ever arrives.
TEST_F(PipeWireRig, ASenderThatNamesNoBufferSizeIsStillReceived) {
    PipeWireVideo pw;
    ASSERT_TRUE(pw.available());
    VirtualTime time;
    LiveInputs inputs(time, LiveInputs::Sources{nullptr, &pw, nullptr, nullptr});
    SenderWithoutBufferSizes sender("zevor-test-quiet");
    const QString id = "pipewire:zevor-test-quiet";
    ASSERT_TRUE(waitFor([&] { return inputs.isAvailable(id); }));
    auto layer = render::Layer::create();
    inputs.attach(layer, id);
    ASSERT_TRUE(waitFor([&] { return inputs.receiving().contains(id); })) << "no picture arrived";
    EXPECT_EQ(inputs.frameSize(id), QSize(320, 240));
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
    // One look of three seconds can end before a loaded machine has shown a
    // frame of it: the probe looks again until the stream is listed with its size.
    stopSender();
    startSender("zevor-probe-list");
    ::zevor::test::ProbeResult list;
    ASSERT_TRUE(waitFor([&] {
        list = ::zevor::test::runProbe({"live", "list", "--for", "3"});
        return list.exitCode != 0 || list.out.contains(R"("width":320)");
    }, 120000)) << list.out.toStdString();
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
    ASSERT_TRUE(waitFor([&] { return sender->receivers() == 1; })) << "the receiver was never linked";
    ASSERT_TRUE(waitFor([&] { return sender->negotiated() == QSize(64, 36); })) << "no format agreed";
    int sent = 0;
    EXPECT_TRUE(waitFor([&] {
        sent += sender->send(frame) ? 1 : 0;
        return receiver.state() == QProcess::NotRunning;
    }));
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
