// The libmpv player's OpenGL path: pictures land in a texture of Qt's share
// group (needs X and OpenGL: runs under Xvfb with Mesa).
#include "media_fixtures.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "platform/Time.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace zevor {
namespace {

using testmedia::waitFor;

TEST(MpvOpenGL, PicturesArriveInATextureUpright) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    // Top half red, bottom half blue: shows whether the picture is upside down.
    const QString movie = dir.filePath("halves.mp4");
    ASSERT_TRUE(testmedia::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x120:rate=30", "-f", "lavfi", "-i",
                                      "color=c=blue:size=320x120:rate=30", "-filter_complex", "vstack", "-t", "1",
                                      "-pix_fmt", "yuv420p", movie}));
    MpvOptions o;
    o.audioOutput = "null";
    o.render = MpvOptions::Render::opengl;
    MpvBackend backend(mainScheduler(), o);
    if (!backend.usesOpenGL()) GTEST_SKIP() << "no OpenGL context here";
    auto p = backend.createPlayer();
    p->load(movie);
    ASSERT_TRUE(waitFor([&] { return p->frameSource().frameSerial() > 0; }));
    EXPECT_NE(p->frameSource().currentTexture(), 0u);
    EXPECT_EQ(p->frameSource().frameSize(), QSize(320, 240));
    const QImage im = p->frameSource().currentImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(im.size(), QSize(320, 240));
    const QColor top = im.pixelColor(160, 30), bottom = im.pixelColor(160, 210);
    EXPECT_GT(top.red(), 200);
    EXPECT_LT(top.blue(), 60);
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 60);
}

}  // namespace
}  // namespace zevor
