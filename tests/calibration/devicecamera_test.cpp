// This computer's cameras as calibration cameras: the frame grabber between a
// capture stream and the photo requests, the camera list, and the device camera
// on the capture seam (the fake backend, real Qt video frames, and a real
// /dev/video0 where the machine has one).
#include "CameraFixtures.h"
#include "media/FakeCamera.h"

#include "calibration/CalibrationCamera.h"
#include "calibration/DeviceCalibrationCamera.h"
#include "calibration/FrameGrabber.h"
#include "calibration/Texts.h"
#include "media/qt/CaptureFormats.h"
#include "media/qt/QtCapture.h"
#include "platform/FakeTime.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace zevor;
using media::test::FakeCamera;
using media::test::waitFor;

namespace {

// One call of a waiter: its number, and the size of its picture. No size means that it was
// answered without a picture.
struct Answer {
    int waiter;
    std::optional<QSize> size;
};

// Connects a fake device straight to a grabber, with no camera class or thread hop between.
// Answers are therefore there as soon as frame() returns, and the preview throttle runs on virtual
// time. The time member has to come before the grabber, which is built from it.
struct GrabberRig {
    VirtualTime time;
    FakeCamera backend;
    std::shared_ptr<FrameGrabber> grabber = std::make_shared<FrameGrabber>(time);
    std::unique_ptr<media::CaptureStream> stream;
    std::vector<Answer> answers;
    std::vector<double> previews;  // clock times

    GrabberRig() {
        backend.plug("cam", "Camera di prova");
        grabber->onPreview = [this](const QImage&) { previews.push_back(time.now()); };
        stream = backend.open("cam", FrameGrabber::sinkOf(grabber, {}));
    }
    void wait(int waiter) {
        grabber->addWaiter([this, waiter](std::optional<QImage> p) {
            answers.push_back({waiter, p ? std::optional<QSize>(p->size()) : std::nullopt});
        });
    }
    void frame(QSize size = {64, 48}) { backend.send("cam", size, Qt::white); }
};

// Builds a real Qt frame with the same pixels. On a little-endian machine ARGB32 lies in memory as
// blue, green, red, alpha, which is the layout of BGRA8888, so rows can be copied as they are. A
// failed mapping gives an invalid frame, which the caller checks.
QVideoFrame videoFrameOf(const QImage& picture) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QVideoFrame f(QVideoFrameFormat(argb.size(), QVideoFrameFormat::Format_BGRA8888));
    // Rows are copied one at a time because a mapped frame may pad its lines: bytesPerLine can be
    // more than width × 4.
    if (!f.map(QVideoFrame::WriteOnly)) return {};
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(f.bits(0) + y * f.bytesPerLine(0), argb.constScanLine(y), size_t(argb.width()) * 4);
    f.unmap();
    return f;
}

}  // namespace

TEST(FrameGrabber, OneFrameAnswersEveryWaiterInOrderWithTheSamePicture) {
    GrabberRig rig;
    rig.wait(1);
    rig.wait(2);
    rig.frame();
    ASSERT_EQ(rig.answers.size(), 2u);
    EXPECT_EQ(rig.answers[0].waiter, 1);
    EXPECT_EQ(rig.answers[1].waiter, 2);
    EXPECT_EQ(rig.answers[0].size, QSize(64, 48));
    EXPECT_EQ(rig.answers[1].size, QSize(64, 48));
    // A waiter added later waits for the next frame.
    rig.wait(3);
    EXPECT_EQ(rig.answers.size(), 2u);
    // Only 0.01 s after the first frame, too soon for a preview, so this frame is converted for
    // its waiter alone.
    rig.time.advance(0.01);
    rig.frame();
    ASSERT_EQ(rig.answers.size(), 3u);
    EXPECT_EQ(rig.answers[2].waiter, 3);
}

TEST(FrameGrabber, PreviewsComeAtMostEveryTwelveHundredthsAndIdleFramesAreNotConverted) {
    GrabberRig rig;
    struct Step {
        double after;  // seconds since the previous frame
        bool waiter;
        bool converted, preview;
    };
    // The throttle counts from the last preview, not from the last frame. The frames come at 0,
    // 0.05, 0.10, 0.12, 0.20 and 0.35 s and the previews at 0, 0.20 and 0.35 s, so the fifth frame
    // previews although the one before it is only 0.08 s old.
    const Step steps[] = {
        {0.0, false, true, true},    // the first frame always previews
        {0.05, true, true, false},   // answers its waiter, too soon for a preview
        {0.05, false, false, false}, // 0.10 s after the preview, nobody waits: dropped unconverted
        {0.02, false, false, false}, // exactly 0.12 s: still dropped
        {0.08, false, true, true},   // 0.2 s: a preview
        {0.15, true, true, true},    // serves its waiter and doubles as a preview
    };
    // Running totals are compared after every step, so the message names the step at which a
    // conversion or preview was missing or too many.
    int converted = 0, previews = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        rig.time.advance(s.after);
        if (s.waiter) rig.wait(int(i));
        rig.frame();
        converted += s.converted;
        previews += s.preview;
        EXPECT_EQ(rig.backend.converted, converted) << "step " << i;
        EXPECT_EQ(int(rig.previews.size()), previews) << "step " << i;
    }
    EXPECT_EQ(rig.answers.size(), 2u);
}

TEST(FrameGrabber, AFrameThatConvertsToNothingAnswersNoneAndSendsNoPreview) {
    GrabberRig rig;
    rig.wait(1);
    rig.frame(QSize());  // converts to no picture
    // The waiter has to hear about the failure. If it were left in the list, it would take the
    // next good frame as the answer to an older request.
    ASSERT_EQ(rig.answers.size(), 1u);
    EXPECT_FALSE(rig.answers[0].size);
    EXPECT_TRUE(rig.previews.empty());
    // The throttle was not reset by it: the next frame still previews.
    rig.frame();
    // The clock has not moved since the failed frame, so this preview can only come if that frame
    // did not start the throttle.
    EXPECT_EQ(rig.previews.size(), 1u);
}

TEST(FrameGrabber, RealVideoFramesAreConvertedOnlyWhenWanted) {
    VirtualTime time;
    auto grabber = std::make_shared<FrameGrabber>(time);
    std::vector<QImage> previews;
    grabber->onPreview = [&](const QImage& p) { previews.push_back(p); };
    std::vector<std::optional<QImage>> answers;
    auto wait = [&] { grabber->addWaiter([&](std::optional<QImage> p) { answers.push_back(std::move(p)); }); };
    // These count the two halves of a delivery apart: how often the sink was asked whether it
    // wants a frame, and how often it was given a picture.
    int asked = 0, handed = 0;
    media::CaptureSink sink = FrameGrabber::sinkOf(grabber, {});
    // The original callbacks are copied out first, because the wrappers below take their places in
    // the sink and would otherwise call themselves.
    const auto wanted = sink.wanted;
    const auto frame = sink.frame;
    sink.wanted = [&] { ++asked; return wanted(); };
    sink.frame = [&](QImage p) { ++handed; frame(std::move(p)); };

    QImage picture(40, 30, QImage::Format_RGB32);
    // Three different channel values expose a swap of red and blue, and the single green pixel off
    // the diagonal exposes a flipped or transposed picture.
    picture.fill(qRgb(200, 40, 10));
    picture.setPixel(3, 2, qRgb(0, 255, 0));
    const QVideoFrame video = videoFrameOf(picture);
    ASSERT_TRUE(video.isValid());

    wait();
    media::deliverVideoFrame(video, sink);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->size(), QSize(40, 30));
    EXPECT_EQ(answers[0]->pixel(0, 0), qRgb(200, 40, 10));
    EXPECT_EQ(answers[0]->pixel(3, 2), qRgb(0, 255, 0));
    EXPECT_EQ(previews.size(), 1u);

    // Inside the throttle with nobody waiting: asked, never handed over.
    time.advance(0.05);
    media::deliverVideoFrame(video, sink);
    // Asked twice but handed over once: the second frame was turned down at the question, before
    // the cost of converting it.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(handed, 1);

    // A frame Qt cannot turn into a picture still answers its waiter.
    wait();
    media::deliverVideoFrame(QVideoFrame(), sink);
    ASSERT_EQ(answers.size(), 2u);
    // An invalid frame reaches the waiter as none, so a request does not hang on a frame that
    // could not be converted.
    EXPECT_FALSE(answers[1]);
    EXPECT_EQ(previews.size(), 1u);
}

TEST(CalibrationCameraList, TabletFirstDevicesInOrderSimulatorLast) {
    FakeCamera devices;
    test::FakeTabletLink tablet;
    CalibrationCameraSources sources{.devices = &devices, .tablet = &tablet};
    // Two ways to have nothing: sources that exist but list no device, and no sources at all. With
    // the simulator off both give an empty list.
    EXPECT_TRUE(CalibrationCameraInfo::available(false, sources).empty());
    EXPECT_TRUE(CalibrationCameraInfo::available(false, {}).empty());

    // Plugged in the reverse of their path order, to show that the list keeps the order of the
    // backend and does not sort.
    devices.plug("/dev/video2", "Webcam B");
    devices.plug("/dev/video0", "Webcam A");
    tablet.connect("iPad", false);  // listed even when it does not lend its camera
    const std::vector<CalibrationCameraInfo> expected{{"ipad", "iPad (KIVO Scan)"},
                                                      {"/dev/video2", "Webcam B"},
                                                      {"/dev/video0", "Webcam A"},
                                                      {"simulatore", "Camera simulata (prova)"}};
    EXPECT_EQ(CalibrationCameraInfo::available(true, sources), expected);
    // The tablet disappears from the list with its connection. With the simulator off as well,
    // only the two webcams are left.
    tablet.drop();
    EXPECT_EQ(CalibrationCameraInfo::available(false, sources).size(), 2u);
}

namespace {

// A whole device camera on the fake backend. Unlike the grabber rig, its photos and previews
// arrive through the event loop, so tests have to let it run before they look.
struct DeviceRig {
    VirtualTime time;
    FakeCamera backend;
    std::vector<std::optional<QImage>> answers;
    int previews = 0;
    // Last: a camera let go answers its waits into the members above.
    std::unique_ptr<DeviceCalibrationCamera> camera;

    DeviceRig() {
        backend.plug("cam", "Camera di prova");
        // The same virtual time is passed twice, as scheduler and as clock, so one advance() moves
        // the request time-out and the preview throttle together. The device must be plugged in
        // before this, because make() returns an error for an unknown id and std::get would then
        // throw.
        auto made = DeviceCalibrationCamera::make(backend, "cam", time, time);
        camera = std::move(std::get<std::unique_ptr<DeviceCalibrationCamera>>(made));
        camera->onPreview = [this](const QImage&) { ++previews; };
    }
    void ask() {
        camera->nextFrame([this](std::optional<QImage> p) { answers.push_back(std::move(p)); });
    }
};

// A device that is listed but that the backend cannot open.
class RefusingBackend final : public media::CaptureBackend {
public:
    std::vector<media::LiveSourceInfo> videoDevices() const override { return {{"busy", "Occupata", "fake"}}; }
    std::vector<media::LiveAudioSourceInfo> audioDevices() const override { return {}; }
    // A null stream stands for a failed open, and start() has to turn it into cannotOpen.
    std::unique_ptr<media::CaptureStream> open(const QString&, media::CaptureSink) override { return nullptr; }
};

}  // namespace

TEST(DeviceCalibrationCamera, ErrorsCarryTheirItalianTexts) {
    VirtualTime time;
    FakeCamera none;
    // Nothing is plugged in, so make() itself fails and there is no camera on which to call
    // start().
    auto made = DeviceCalibrationCamera::make(none, "/dev/video9", time, time);
    ASSERT_TRUE(std::holds_alternative<CalibrationCameraError>(made));
    EXPECT_EQ(std::get<CalibrationCameraError>(made), CalibrationCameraError::notFound);
    EXPECT_EQ(text(CalibrationCameraError::notFound), "Camera non trovata: è stata scollegata?");
    EXPECT_EQ(text(CalibrationCameraError::denied),
              "KIVO Zevor non ha il permesso di usare la camera: l'utente deve far parte del gruppo «video» "
              "(poi esci e rientra).");

    RefusingBackend refusing;
    // make() succeeds because the device is listed. Only start() opens it, which is why the two
    // kinds of failure show up in different calls.
    auto busy = std::get<std::unique_ptr<DeviceCalibrationCamera>>(DeviceCalibrationCamera::make(refusing, "busy", time, time));
    EXPECT_EQ(busy->start(), CalibrationCameraError::cannotOpen);
    EXPECT_EQ(text(CalibrationCameraError::cannotOpen), "Non riesco ad aprire la camera (forse è usata da un'altra app).");

    // Unplugged between the list and start().
    DeviceRig rig;
    // The camera was made while the device was still listed, so start() has to look again and
    // report it as not found rather than as busy.
    rig.backend.unplug("cam");
    EXPECT_EQ(rig.camera->start(), CalibrationCameraError::notFound);
}

TEST(DeviceCalibrationCamera, PhotosAndPreviewsReachTheMainThreadAndEveryRequestEnds) {
    DeviceRig rig;
    ASSERT_EQ(rig.camera->start(), std::nullopt);
    EXPECT_EQ(rig.camera->name(), "Camera di prova");
    rig.ask();
    rig.ask();
    EXPECT_TRUE(rig.backend.send("cam", {64, 48}, Qt::white));
    EXPECT_TRUE(rig.answers.empty());  // answered on the main thread's next turn
    // One frame ends both requests and gives one preview, but all of it is queued for the main
    // thread and needs the event loop to turn.
    ASSERT_TRUE(waitFor([&] { return rig.answers.size() == 2 && rig.previews == 1; }));
    EXPECT_TRUE(rig.answers[0] && rig.answers[1]);

    // A device that stops sending: the request ends with none after 5 s.
    rig.ask();
    // The two advances stop at 4.9 s and 5.1 s, on either side of the time-out.
    rig.time.advance(4.9);
    EXPECT_EQ(rig.answers.size(), 2u);
    rig.time.advance(0.2);
    ASSERT_EQ(rig.answers.size(), 3u);
    EXPECT_FALSE(rig.answers[2]);
    // The frame that comes later finds nobody waiting.
    rig.backend.send("cam", {64, 48}, Qt::white);
    // Gives the queued frame its chance to arrive, so that the count below proves it was ignored
    // and not merely late.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.answers.size(), 3u);

    // The device goes away: waiting requests end at once.
    rig.ask();
    // Virtual time stands still from here on, so the answer can only come from the loss of the
    // device, not from the time-out.
    rig.backend.unplug("cam");
    ASSERT_TRUE(waitFor([&] { return rig.answers.size() == 4; }));
    EXPECT_FALSE(rig.answers[3]);
}

TEST(DeviceCalibrationCamera, StopEndsEveryRequestAtOnceAndALateFrameFindsNothing) {
    DeviceRig rig;
    ASSERT_EQ(rig.camera->start(), std::nullopt);
    rig.ask();
    rig.ask();
    rig.camera->stop();
    // No event loop turn comes before this check: stop() answers the open requests before it
    // returns, each with none.
    ASSERT_EQ(rig.answers.size(), 2u);
    EXPECT_FALSE(rig.answers[0] || rig.answers[1]);
    EXPECT_EQ(rig.backend.closed, 1);
    // A time-out left in the scheduler would fire later for a request that has already ended.
    EXPECT_EQ(rig.time.pendingCount(), 0u);  // no time-out left behind
    // Not running: a request ends at once.
    rig.ask();
    // With no stream that could ever answer, the request gets none straight away instead of
    // waiting for the time-out.
    EXPECT_EQ(rig.answers.size(), 3u);

    // A frame in flight when the camera goes is dropped on the main thread.
    ASSERT_EQ(rig.camera->start(), std::nullopt);
    rig.ask();
    // The frame is sent but not yet delivered, since its delivery waits in the event queue. The
    // camera is destroyed before the loop turns, so the delivery arrives with its target gone.
    rig.backend.send("cam", {8, 8}, Qt::white);
    rig.camera.reset();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Two answers from stop(), one from the request made while stopped and one from this last
    // request. A fifth would mean that the late frame had reached a waiter already answered.
    EXPECT_EQ(rig.answers.size(), 4u);  // answered with none by the camera's end, not twice
    EXPECT_FALSE(rig.answers[3]);
}

TEST(DeviceCalibrationCamera, ANodeTheUserMayNotOpenIsDenied) {
    // Permission bits do not stop root, so for that user the refusal below could never happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open every node, so no permission can be refused";
    }
    QTemporaryDir dir;
    const QString node = dir.filePath("video0");
    QFile f(node);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The owner may still read the file but not write it, and start() must already call that
    // denied.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner));  // like a node of the «video» group
    VirtualTime time;
    FakeCamera backend;
    backend.plug(node, "Webcam");
    auto camera = std::get<std::unique_ptr<DeviceCalibrationCamera>>(DeviceCalibrationCamera::make(backend, node, time, time));
    EXPECT_EQ(camera->start(), CalibrationCameraError::denied);
    // The refusal must not leave a stream open on the backend, even though the fake one has this
    // device plugged in.
    EXPECT_FALSE(backend.isOpen(node));
}

TEST(DeviceCalibrationCamera, ADeviceWithNoFormatQtCanConvertIsNotOpened) {
    using F = QVideoFrameFormat;
    const struct {
        QList<F::PixelFormat> formats;
        bool opened;
    } cases[] = {
        {{}, false},
        {{F::Format_Invalid}, false},
        {{F::Format_SamplerExternalOES, F::Format_SamplerRect}, false},
        {{F::Format_Invalid, F::Format_YUYV}, true},
        {{F::Format_Jpeg}, true},
        {{F::Format_NV12, F::Format_BGRA8888}, true},
    };
    // One usable format is enough, even next to an invalid one. An empty list counts as not
    // convertible, so a device that names no format is not opened.
    for (const auto& c : cases) EXPECT_EQ(media::anyConvertible(c.formats), c.opened) << c.formats.size();
}

TEST(DeviceCalibrationCamera, AMachineWithoutThatCameraListsAndOpensNothing) {
    // The real Qt backend, whose devices depend on the machine, so the checks test the form of
    // each id and never expect a certain camera.
    media::QtCaptureBackend backend;
    VirtualTime time;
    CalibrationCameraSources sources{.devices = &backend, .scheduler = &time, .clock = &time};
    const auto list = CalibrationCameraInfo::available(false, sources);
    for (const auto& c : list) EXPECT_TRUE(c.id.startsWith("/dev/video")) << c.id.toStdString();
    // A path that no device has, so the lookup must fail on every machine and return an error
    // without a camera.
    const auto opened = makeCalibrationCamera("/dev/video-nessuna", sources);
    EXPECT_FALSE(opened.camera);
    EXPECT_EQ(opened.error, CalibrationCameraError::notFound);
    if (!QFileInfo::exists("/dev/video0")) {
        EXPECT_TRUE(list.empty());
    }
}

TEST(DeviceCalibrationCamera, TakesAPictureWithDevVideo0) {
    if (!QFileInfo::exists("/dev/video0")) {
        GTEST_SKIP() << "this machine has no /dev/video0";
    }
    media::QtCaptureBackend backend;
    auto made = DeviceCalibrationCamera::make(backend, "/dev/video0", mainScheduler(), systemMediaClock());
    // An unusable device skips the test instead of failing it, both here and after start(): it may
    // be busy or closed to this user. Once start() has succeeded, a missing picture is a real
    // failure.
    if (auto* e = std::get_if<CalibrationCameraError>(&made)) {
        GTEST_SKIP() << text(*e).toStdString();
    }
    auto& camera = std::get<std::unique_ptr<DeviceCalibrationCamera>>(made);
    const auto error = camera->start();
    if (error) {
        GTEST_SKIP() << "/dev/video0 cannot be used: " << text(*error).toStdString();
    }
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // picture. With a single one, no answer yet and an answer of none would look the same.
    std::optional<std::optional<QImage>> answer;
    camera->nextFrame([&](std::optional<QImage> p) { answer = std::move(p); });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_TRUE(*answer) << "no picture within the camera's time-out";
    EXPECT_FALSE((*answer)->isNull());
    // Called while the camera is still running. What a real device makes of the request varies, so
    // nothing is checked beyond the call returning and stop() working after it.
    camera->lockExposure();
    camera->stop();
}
