#pragma once
// The libmpv player on real movies (made with ffmpeg), with no sound card, on
// the render path given as the parameter: the slow tests run the cases of
// media_mpv_cases.cpp on the software renderer, the render tests (X and
// OpenGL) on the OpenGL one. Real time passes: every wait is for an event
// with a generous limit, and time is checked only from below.
#include "media_fixtures.h"
#include "playback/AudioRouting.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "platform/Time.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

namespace zevor {

class MpvPlayerTest : public ::testing::TestWithParam<MpvOptions::Render> {
protected:
    static void SetUpTestSuite() {
        if (!testmedia::haveFfmpeg()) return;
        dir = new QTemporaryDir;
        movie2s = dir->filePath("two.mp4");
        movie1s = dir->filePath("one.mp4");
        ok = testmedia::makeMovie(movie2s, 2.0, 320, 240, 30, true) &&
             testmedia::makeMovie(movie1s, 1.0, 160, 120, 30, true);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        if (!ok) GTEST_SKIP() << "ffmpeg missing or failed";
        MpvOptions o;
        o.audioOutput = "null";
        o.render = GetParam();
        backend = std::make_unique<MpvBackend>(mainScheduler(), o);
        if (GetParam() == MpvOptions::Render::opengl && !backend->usesOpenGL())
            GTEST_SKIP() << "no OpenGL context here";
    }
    std::unique_ptr<MediaPlayer> ready(const QString& path) {
        auto p = backend->createPlayer();
        p->load(path);
        EXPECT_TRUE(testmedia::waitFor([&] { return p->status() != MediaPlayer::Status::loading; }));
        EXPECT_EQ(p->status(), MediaPlayer::Status::ready) << p->errorText().toStdString();
        return p;
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString movie2s, movie1s;
    static inline bool ok = false;
    std::unique_ptr<MpvBackend> backend;
};

inline std::string renderName(const ::testing::TestParamInfo<MpvOptions::Render>& info) {
    return info.param == MpvOptions::Render::opengl ? "opengl" : "software";
}

}  // namespace zevor
