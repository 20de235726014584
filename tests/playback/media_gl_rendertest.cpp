// The libmpv player's pictures on both render paths, and the OpenGL path's
// texture drawn by the stage renderer (needs X and OpenGL: runs under Xvfb
// with Mesa, where the OpenGL path is forced).
#include "media_fixtures.h"
#include "playback/mpv/MpvMediaPlayer.h"
#include "platform/Time.h"
#include "render/Layer.h"
#include "render/OffscreenRenderer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zevor {
namespace {

using testmedia::waitFor;

// Top half red, bottom half blue: shows whether the picture is upside down.
bool makeHalves(const QString& movie) {
    return testmedia::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x120:rate=30", "-f", "lavfi", "-i",
                                 "color=c=blue:size=320x120:rate=30", "-filter_complex", "vstack", "-t", "1",
                                 "-pix_fmt", "yuv420p", movie});
}

// Where the red half shows once the picture is upright.
enum class Red { top, bottom, left, right };

void expectHalves(const QImage& picture, const char* what, Red red = Red::top) {
    SCOPED_TRACE(what);
    const QImage im = picture.convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(im.isNull());
    const int w = im.width(), h = im.height();
    const bool across = red == Red::left || red == Red::right;
    QColor a = across ? im.pixelColor(w / 8, h / 2) : im.pixelColor(w / 2, h / 8);
    QColor b = across ? im.pixelColor(w * 7 / 8, h / 2) : im.pixelColor(w / 2, h * 7 / 8);
    if (red == Red::bottom || red == Red::right) std::swap(a, b);
    EXPECT_GT(a.red(), 200);
    EXPECT_LT(a.blue(), 60);
    EXPECT_GT(b.blue(), 200);
    EXPECT_LT(b.red(), 60);
}

class MpvPictures : public ::testing::TestWithParam<MpvOptions::Render> {};

// Phone footage carries a display matrix: the picture is turned upright, at
// its displayed size, as FFmpeg turns it (the software renderer used to abort).
TEST_P(MpvPictures, ArriveUprightAtTheDisplayedSize) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    const QString movie = dir.filePath("halves.mp4");
    ASSERT_TRUE(makeHalves(movie));
    MpvOptions o;
    o.audioOutput = "null";
    o.render = GetParam();
    MpvBackend backend(mainScheduler(), o);
    const bool gl = GetParam() == MpvOptions::Render::opengl;
    if (gl && !backend.usesOpenGL()) GTEST_SKIP() << "no OpenGL context here";
    EXPECT_EQ(backend.usesOpenGL(), gl);
    const struct {
        const char* rotate;  // the tag ffmpeg turns into a display matrix
        QSize size;
        Red red;
    } cases[] = {{nullptr, {320, 240}, Red::top},
                 {"90", {240, 320}, Red::left},
                 {"180", {320, 240}, Red::bottom},
                 {"270", {240, 320}, Red::right}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate ? c.rotate : "0");
        QString file = movie;
        if (c.rotate) {
            file = dir.filePath(QStringLiteral("rot%1.mp4").arg(c.rotate));
            ASSERT_TRUE(testmedia::runFfmpeg(
                {"-i", movie, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(c.rotate), file}));
        }
        auto p = backend.createPlayer();
        p->load(file);
        ASSERT_TRUE(waitFor([&] { return p->frameSource().frameSerial() > 0 && !p->pictureSize().isEmpty(); }));
        EXPECT_EQ(p->pictureSize(), c.size);
        EXPECT_EQ(p->frameSource().currentTexture() != 0, gl);
        EXPECT_EQ(p->frameSource().frameSize(), c.size);
        const QImage im = p->frameSource().currentImage();
        EXPECT_EQ(im.size(), c.size);
        expectHalves(im, "currentImage", c.red);
        // Playing on keeps it turned.
        bool ended = false;
        p->addEndObserver([&] { ended = true; });
        p->play();
        ASSERT_TRUE(waitFor([&] { return ended; }));
        expectHalves(p->frameSource().currentImage(), "last picture", c.red);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, MpvPictures,
                         ::testing::Values(MpvOptions::Render::software, MpvOptions::Render::opengl),
                         [](const auto& info) {
                             return std::string(info.param == MpvOptions::Render::opengl ? "opengl" : "software");
                         });

// The texture is made in mpv's own context; the renderer draws it from its
// context of the share group. Outside that group the name means nothing there.
TEST(MpvOpenGL, TheStageRendererDrawsThePlayersTexture) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    const QString movie = dir.filePath("halves.mp4");
    ASSERT_TRUE(makeHalves(movie));
    MpvOptions o;
    o.audioOutput = "null";
    o.render = MpvOptions::Render::opengl;
    MpvBackend backend(mainScheduler(), o);
    if (!backend.usesOpenGL()) GTEST_SKIP() << "no OpenGL context here";
    render::OffscreenRenderer renderer;
    ASSERT_TRUE(renderer.isValid()) << renderer.errorText().toStdString();
    std::shared_ptr<MediaPlayer> p = backend.createPlayer();
    p->load(movie);
    ASSERT_TRUE(waitFor([&] { return p->frameSource().frameSerial() > 0; }));

    struct PlayerFeed : render::TextureSource {
        std::shared_ptr<MediaPlayer> player;
        render::TextureFrame currentFrame() override {
            render::TextureFrame f;
            VideoFrameSource& src = player->frameSource();
            f.serial = src.frameSerial();
            f.size = src.frameSize();
            f.texture = src.currentTexture();
            return f;
        }
    };
    auto feed = std::make_shared<PlayerFeed>();
    feed->player = p;
    ASSERT_NE(feed->currentFrame().texture, 0u);
    auto root = render::Layer::create();
    root->setAnchorPoint({0, 0});
    root->setFrame(QRectF(0, 0, 160, 120));
    auto l = render::Layer::create();
    l->setAnchorPoint({0, 0});
    l->setFrame(QRectF(0, 0, 160, 120));
    l->setContents(feed);
    root->addSublayer(l);
    const QImage out = renderer.render(*root, {160, 120}, 1.0, 0);
    ASSERT_EQ(out.size(), QSize(160, 120));
    expectHalves(out, "drawn by the renderer");
}

}  // namespace
}  // namespace zevor
