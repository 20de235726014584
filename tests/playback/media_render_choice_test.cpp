// The video render path named by ZEVOR_MEDIA_RENDER and the start-up line.
#include "playback/mpv/MpvMediaPlayer.h"

#include <gtest/gtest.h>

namespace zevor {
namespace {

// Checks parseMediaRender and mediaRenderLine against fixed texts: an empty value means the
// automatic path, letter case and outer spaces do not matter, and an unknown name or extra text
// gives no value instead of quietly falling back to automatic.
TEST(MediaRenderChoice, NamedPathsAndTheStartUpLine) {
    using R = MpvOptions::Render;
    const struct {
        const char* value;
        std::optional<R> render;
    } cases[] = {
        {"", R::automatic},        {"automatic", R::automatic}, {"opengl", R::opengl},
        {" OpenGL ", R::opengl},   {"software", R::software},   {"gpu", std::nullopt},
        {"opengl;rm", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseMediaRender(QString::fromUtf8(c.value)), c.render) << c.value;
    EXPECT_EQ(mediaRenderLine(true), "Video: OpenGL");
    EXPECT_EQ(mediaRenderLine(false), "Video: software");
}

}  // namespace
}  // namespace zevor
