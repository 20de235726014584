// The libmpv player's cases, instantiated on each render path by
// media_mpv_slowtest.cpp and media_mpv_rendertest.cpp.
#include "media_mpv_cases.h"

namespace zevor {
namespace {

using testmedia::waitFor;

TEST_P(MpvPlayerTest, ReadyWithDurationSizeAndAFirstPictureBeforePlaying) {
    auto p = ready(movie2s);
    ASSERT_TRUE(waitFor([&] { return p->duration().has_value() && !p->pictureSize().isEmpty(); }));
    EXPECT_NEAR(*p->duration(), 2.0, 0.05);
    EXPECT_EQ(p->pictureSize(), QSize(320, 240));
    ASSERT_TRUE(waitFor([&] { return p->frameSource().frameSerial() > 0; }));
    const QImage im = p->frameSource().currentImage();
    EXPECT_EQ(im.size(), QSize(320, 240));
    EXPECT_EQ(p->rate(), 0);
}

// mpv holds a picture it announced for a fifth of a second, then counts it
// shown: a main thread that came later (a loaded machine) still gets the first
// picture of a paused movie, or the movie stays black for good.
TEST_P(MpvPlayerTest, AFirstPictureAnnouncedWhileTheMainThreadWasBusyStillArrives) {
    auto p = backend->createPlayer();
    p->setOnStatus([](MediaPlayer::Status s) {
        if (s == MediaPlayer::Status::ready) QThread::msleep(1500);  // busy while the first picture comes
    });
    p->load(movie2s);
    ASSERT_TRUE(waitFor([&] { return p->status() == MediaPlayer::Status::ready; }));
    EXPECT_TRUE(waitFor([&] { return p->frameSource().frameSerial() > 0; })) << "no first picture";
    EXPECT_EQ(p->frameSource().frameSize(), QSize(320, 240));
    EXPECT_EQ(p->rate(), 0);
}

TEST_P(MpvPlayerTest, HoldLastFramePausesOnTheEndAndReportsItOnce) {
    auto p = ready(movie1s);
    int ends = 0;
    p->addEndObserver([&] { ++ends; });
    p->play();
    ASSERT_TRUE(waitFor([&] { return ends > 0; }));
    EXPECT_EQ(p->rate(), 0);
    EXPECT_GT(p->currentTime(), 0.9);
    const uint64_t serial = p->frameSource().frameSerial();
    EXPECT_GT(serial, 1u);
    p->play();  // at the end: nothing more
    waitFor([] { return false; }, 600);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(p->frameSource().currentImage().isNull());  // the last picture stays
}

TEST_P(MpvPlayerTest, InAndOutPointsAndBoundaries) {
    auto p = ready(movie2s);
    int ends = 0;
    std::vector<double> crossed;
    p->addEndObserver([&] { ++ends; });
    p->addBoundaryObserver(0.9, [&] { crossed.push_back(p->currentTime()); });
    p->addBoundaryObserver(0.3, [&] { crossed.push_back(-1); });  // before the in point: never crossed
    p->seek(0.6);
    p->setEndTime(1.2);
    p->play();
    ASSERT_TRUE(waitFor([&] { return ends > 0; }));
    EXPECT_EQ(ends, 1);
    ASSERT_EQ(crossed.size(), 1u);
    EXPECT_NEAR(crossed[0], 0.9, 0.1);
    EXPECT_NEAR(p->currentTime(), 1.2, 0.1);
    EXPECT_EQ(p->rate(), 0);
}

TEST_P(MpvPlayerTest, HalfSpeedDoublesThePlayTime) {
    auto p = ready(movie1s);
    bool ended = false;
    p->addEndObserver([&] { ended = true; });
    p->setDefaultRate(0.5);
    QElapsedTimer wall;
    wall.start();
    p->play();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_GE(wall.elapsed(), 1800);  // 1 s of media at half speed (from below only)
    EXPECT_NEAR(mpvProperty(*p, "speed").toDouble(), 0.5, 1e-6);
}

TEST_P(MpvPlayerTest, ALoopRangeRepeatsWithoutEnd) {
    auto p = ready(movie2s);
    int ends = 0, wraps = 0;
    double last = 0, highest = 0;
    p->addEndObserver([&] { ++ends; });
    p->addPeriodicObserver(1.0 / 30, [&](double t) {
        if (t < last - 0.2) ++wraps;
        last = t;
        highest = std::max(highest, t);
    });
    p->setLoopRange(MediaTimeRange{0.2, 0.7});
    p->seek(0.2);
    p->play();
    ASSERT_TRUE(waitFor([&] { return wraps >= 2; }));
    EXPECT_EQ(ends, 0);
    EXPECT_LT(highest, 0.85);
}

TEST_P(MpvPlayerTest, ALoopRangeStartsItsFirstPassAtItsStart) {
    auto p = backend->createPlayer();
    p->setLoopRange(MediaTimeRange{0.8, 1.4});
    p->load(movie2s);
    EXPECT_NEAR(p->currentTime(), 0.8, 1e-6);
    ASSERT_TRUE(waitFor([&] { return p->status() == MediaPlayer::Status::ready; }));
    double lowest = 10, highest = 0;
    int samples = 0;
    p->addPeriodicObserver(1.0 / 60, [&](double t) {
        ++samples;
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
    });
    p->play();
    ASSERT_TRUE(waitFor([&] { return samples >= 20 && highest > 1.0; }));
    EXPECT_GE(lowest, 0.75);
}

// The end of a sound comes once the output played it all, not when its last
// samples were handed over (0.4 s early, with the tail held back by the pause).
TEST_P(MpvPlayerTest, ASoundEndsWhenItHasPlayedOut) {
    const QString tone = dir->filePath("tone.wav");
    ASSERT_TRUE(testmedia::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1.5", tone}));
    auto p = backend->createPlayer(false);
    p->load(tone);
    ASSERT_TRUE(waitFor([&] { return p->status() == MediaPlayer::Status::ready; }));
    bool ended = false;
    p->addEndObserver([&] { ended = true; });
    QElapsedTimer wall;
    wall.start();
    p->play();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_GE(wall.elapsed(), 1450);  // from below only
    EXPECT_GT(p->currentTime(), 1.45);
}

// The software renderer draws into a few buffers that come back once the
// main thread dropped their pictures, not into a new one per frame.
TEST_P(MpvPlayerTest, SoftwarePicturesReuseAFewBuffers) {
    if (backend->usesOpenGL()) GTEST_SKIP() << "pictures are textures on this path";
    auto p = ready(movie1s);
    std::set<qint64> buffers;  // the image data behind each picture
    int frames = 0;
    p->frameSource().setOnFrame([&] {
        ++frames;
        buffers.insert(p->frameSource().currentImage().cacheKey() >> 32);
    });
    bool ended = false;
    p->addEndObserver([&] { ended = true; });
    p->play();
    ASSERT_TRUE(waitFor([&] { return ended; }));
    EXPECT_GE(frames, 20);
    EXPECT_LE(buffers.size(), 5u);
    // A picture kept by its user keeps its pixels while later frames arrive.
    const QImage kept = p->frameSource().currentImage();
    const QImage copy = kept.copy();
    p->seek(0.2);
    p->play();
    waitFor([&] { return p->currentTime() > 0.6; });
    EXPECT_EQ(kept, copy);
}

// The core is made on a worker: what is set before it arrives reaches it, and
// a player dropped before that leaves nothing behind that could call back.
TEST_P(MpvPlayerTest, SettingsMadeBeforeTheCoreArrivesReachIt) {
    auto p = backend->createPlayer();
    p->setVolume(0.125);
    p->setMuted(true);
    p->setAudioDevice(QString("alsa_output.usb-desk"));
    p->setDefaultRate(0.5);
    p->seek(0.5);
    p->play();
    p->load(movie2s);
    ASSERT_TRUE(waitFor([&] { return p->status() == MediaPlayer::Status::ready; }));
    ASSERT_TRUE(waitFor([&] { return mpvProperty(*p, "time-pos").toDouble() > 0.55; }));
    EXPECT_NEAR(mpvProperty(*p, "volume").toDouble(), 50.0, 1e-3);
    EXPECT_EQ(mpvProperty(*p, "mute"), "yes");
    EXPECT_EQ(mpvProperty(*p, "audio-device"), "pulse/alsa_output.usb-desk");
    EXPECT_NEAR(mpvProperty(*p, "speed").toDouble(), 0.5, 1e-6);
    EXPECT_EQ(mpvProperty(*p, "pause"), "no");

    for (int i = 0; i < 5; ++i) {
        auto dropped = backend->createPlayer();
        dropped->setOnStatus([](MediaPlayer::Status) { ADD_FAILURE() << "a dropped player called back"; });
        dropped->load(movie1s);
    }
    waitFor([] { return false; }, 500);  // their cores arrive and are shut down
}

TEST_P(MpvPlayerTest, AudioDeviceAndLinearVolume) {
    auto p = ready(movie1s);
    p->setAudioDevice(QString("alsa_output.usb-desk"));
    p->setVolume(0.125);
    p->setMuted(true);
    ASSERT_TRUE(waitFor([&] { return mpvProperty(*p, "audio-device") == "pulse/alsa_output.usb-desk"; }));
    ASSERT_TRUE(waitFor([&] { return std::abs(mpvProperty(*p, "volume").toDouble() - 50.0) < 1e-3; }));
    // Each setting reaches mpv on its own request: the mute may land after the volume.
    EXPECT_TRUE(waitFor([&] { return mpvProperty(*p, "mute") == "yes"; }));
    p->setAudioDevice(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return mpvProperty(*p, "audio-device") == "auto"; }));
    EXPECT_EQ(p->audioDevice(), std::nullopt);
}

TEST_P(MpvPlayerTest, BrokenMissingAndSpecialFilesFailWithAnItalianText) {
    QFile junk(dir->filePath("junk.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'q'));
    junk.close();
    const QString fifo = dir->filePath("pipe.mov");
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    struct Case {
        QString path, error;
    } cases[] = {
        {dir->filePath("missing.mov"), "impossibile riprodurre «missing.mov»: il file non esiste"},
        {fifo, "impossibile riprodurre «pipe.mov»: non è un file normale"},
        {junk.fileName(), "impossibile riprodurre «junk.mov»: "},
    };
    for (const auto& c : cases) {
        auto p = backend->createPlayer();
        std::optional<MediaPlayer::Status> reported;
        p->setOnStatus([&](MediaPlayer::Status s) { reported = s; });
        p->load(c.path);
        ASSERT_TRUE(waitFor([&] { return reported.has_value(); })) << c.path.toStdString();
        EXPECT_EQ(*reported, MediaPlayer::Status::failed);
        EXPECT_TRUE(p->errorText().startsWith(c.error)) << p->errorText().toStdString();
    }
}

TEST_P(MpvPlayerTest, AnEndCallbackMayDropThePlayer) {
    auto p = ready(movie1s);
    p->addEndObserver([&] { p.reset(); });
    p->play();
    ASSERT_TRUE(waitFor([&] { return p == nullptr; }));
    waitFor([] { return false; }, 200);  // late events of the dropped player go nowhere
}


}  // namespace
}  // namespace zevor
