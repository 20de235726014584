// The scan tablet's camera as a calibration camera, on a fake tablet link and virtual time.
#include "CameraFixtures.h"

#include "calibration/RemoteCalibrationCamera.h"
#include "platform/FakeTime.h"

#include <gtest/gtest.h>

using namespace zevor;
using Action = devicelink::ScanCameraCommand::Action;
using Command = devicelink::ScanCameraCommand;

namespace {

struct TabletRig {
    VirtualTime time;
    test::FakeTabletLink link;
    std::map<int, std::optional<QImage>> answers;  // by call number
    int calls = 0;
    std::vector<QSize> previews;
    // Last: a camera let go answers its waits into the members above.
    std::unique_ptr<RemoteCalibrationCamera> camera;

    explicit TabletRig(bool start = true) {
        link.connect("iPad di sala");
        camera = std::move(std::get<std::unique_ptr<RemoteCalibrationCamera>>(RemoteCalibrationCamera::make(link, time)));
        camera->onPreview = [this](const QImage& p) { previews.push_back(p.size()); };
        if (start) {
            EXPECT_EQ(camera->start(), std::nullopt);
        }
    }
    int ask() {
        const int call = ++calls;
        camera->nextFrame([this, call](std::optional<QImage> p) {
            EXPECT_FALSE(answers.count(call)) << "call " << call << " answered twice";
            answers[call] = std::move(p);
        });
        return call;
    }
    void shot(uint32_t id, const QByteArray& data) { link.onCameraShot(id, data); }
};

}  // namespace

TEST(TabletCalibrationCamera, MakingAndStartingNeedAConnectedTabletThatLendsItsCamera) {
    VirtualTime time;
    test::FakeTabletLink link;
    auto missing = RemoteCalibrationCamera::make(link, time);
    EXPECT_EQ(std::get<CalibrationCameraError>(missing), CalibrationCameraError::iPadMissing);
    link.connect("iPad", false);
    EXPECT_EQ(std::get<CalibrationCameraError>(RemoteCalibrationCamera::make(link, time)), CalibrationCameraError::iPadOld);
    EXPECT_EQ(text(CalibrationCameraError::iPadOld),
              "KIVO Scan sull'iPad è una versione vecchia: aggiornala per usarla come camera.");

    TabletRig rig(false);
    EXPECT_EQ(rig.camera->name(), "iPad di sala");
    // Never started: no picture at once, nothing sent.
    rig.ask();
    EXPECT_TRUE(rig.answers.at(1) == std::nullopt);
    EXPECT_TRUE(rig.link.sent.empty());
    // Locking before start is sent and remembered.
    rig.camera->lockExposure();
    EXPECT_EQ(rig.link.sent, (std::vector<Command>{{Action::lock, 0}}));
    EXPECT_TRUE(rig.camera->locked());
    rig.link.drop();
    EXPECT_EQ(rig.camera->start(), CalibrationCameraError::iPadMissing);
    EXPECT_FALSE(rig.camera->running());
    EXPECT_FALSE(rig.link.onCameraShot);
}

TEST(TabletCalibrationCamera, ShotsArePicturesOnlyWhenTheyDecodeSafely) {
    TabletRig rig;
    struct Case {
        const char* file;
        std::optional<QSize> picture;
    };
    const Case cases[] = {
        {"shot-64x48.jpg", QSize(64, 48)},
        {"huge-header.jpg", std::nullopt},  // claims 60000 x 60000
        {"truncated.jpg", std::nullopt},    // cut off half way
        {nullptr, std::nullopt},            // not a picture at all
    };
    for (const Case& c : cases) {
        const int call = rig.ask();
        const QByteArray data = c.file ? test::testData(c.file) : QByteArray("\xff\xd8 nient'altro", 14);
        if (c.file) {
            ASSERT_FALSE(data.isEmpty()) << c.file;
        }
        rig.shot(uint32_t(call), data);
        ASSERT_TRUE(rig.answers.count(call)) << (c.file ? c.file : "garbage");
        const auto& got = rig.answers.at(call);
        EXPECT_EQ(got ? std::optional<QSize>(got->size()) : std::nullopt, c.picture) << (c.file ? c.file : "garbage");
        // Previews of the same data: a picture or ignored.
        const size_t before = rig.previews.size();
        rig.link.onCameraPreview(data);
        EXPECT_EQ(rig.previews.size(), before + (c.picture ? 1 : 0)) << (c.file ? c.file : "garbage");
    }
    EXPECT_EQ(rig.time.pendingCount(), 0u);
}

TEST(TabletCalibrationCamera, ShotsAreMatchedByIdAndEachWaitEndsOnce) {
    TabletRig rig;
    const QByteArray jpeg = test::testData("shot-64x48.jpg");
    rig.ask();
    rig.ask();
    EXPECT_EQ(rig.link.sent, (std::vector<Command>{{Action::start, 0}, {Action::shot, 1}, {Action::shot, 2}}));
    EXPECT_EQ(rig.camera->waitingIDs(), (std::vector<uint32_t>{1, 2}));
    rig.shot(2, jpeg);
    EXPECT_TRUE(rig.answers.at(2));
    EXPECT_FALSE(rig.answers.count(1));
    rig.shot(77, jpeg);  // nobody waits for it
    rig.shot(2, jpeg);   // already answered
    EXPECT_EQ(rig.answers.size(), 1u);

    // Shot 1 never comes: no picture at 8 s, and the late shot at 9 s is dropped.
    rig.time.advance(7.9);
    EXPECT_FALSE(rig.answers.count(1));
    rig.time.advance(0.2);
    ASSERT_TRUE(rig.answers.count(1));
    EXPECT_FALSE(rig.answers.at(1));
    rig.time.advance(0.9);
    rig.shot(1, jpeg);
    EXPECT_FALSE(rig.answers.at(1));
    EXPECT_TRUE(rig.camera->waitingIDs().empty());
}

TEST(TabletCalibrationCamera, ALostTabletEndsTheWaitsAndANewOneIsStartedAndLockedAgain) {
    TabletRig rig;
    rig.camera->lockExposure();
    rig.ask();
    rig.link.drop();
    ASSERT_TRUE(rig.answers.count(1));
    EXPECT_FALSE(rig.answers.at(1));
    EXPECT_TRUE(rig.camera->running());
    // Gone: no picture at once, nothing sent.
    rig.ask();
    EXPECT_FALSE(rig.answers.at(2));
    rig.link.sent.clear();
    rig.link.connect("iPad nuovo");
    EXPECT_EQ(rig.link.sent, (std::vector<Command>{{Action::start, 0}, {Action::lock, 0}}));
    rig.ask();
    EXPECT_EQ(rig.link.sent.back(), (Command{Action::shot, 2}));  // ids only grow
}

TEST(TabletCalibrationCamera, StopEndsEveryWaitSendsStopAndGivesTheCallbacksBack) {
    TabletRig rig;
    const QByteArray jpeg = test::testData("shot-64x48.jpg");
    rig.ask();
    rig.ask();
    const auto shot = rig.link.onCameraShot;
    rig.camera->stop();
    ASSERT_EQ(rig.answers.size(), 2u);
    EXPECT_FALSE(rig.answers.at(1) || rig.answers.at(2));
    EXPECT_EQ(rig.link.sent.back(), (Command{Action::stop, 0}));
    EXPECT_FALSE(rig.link.onCameraShot || rig.link.onCameraPreview || rig.link.onCameraDevice);
    EXPECT_EQ(rig.time.pendingCount(), 0u);
    shot(1, jpeg);  // a late shot through a callback kept from before
    EXPECT_FALSE(rig.answers.at(1));
    const size_t sent = rig.link.sent.size();
    rig.camera->stop();  // not running: nothing
    EXPECT_EQ(rig.link.sent.size(), sent);

    // A camera let go while it waits ends its wait too; its time-out finds nothing.
    TabletRig other;
    other.ask();
    other.camera.reset();
    ASSERT_TRUE(other.answers.count(1));
    EXPECT_FALSE(other.answers.at(1));
    other.time.advance(10);
}
