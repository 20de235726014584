// zevor-probe render-test draws its built-in tree into a PNG (needs X and OpenGL).
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ProbeRenderTest, WritesThePictureAndRefusesBadArguments) {
    QTemporaryDir dir;
    const QString png = dir.filePath("tree.png");
    auto r = zevor::test::runProbe({"render-test", png, "--size", "320x180"});
    if (r.exitCode == 1 && r.err.contains("OpenGL")) GTEST_SKIP() << r.err.toStdString();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("immagine 320x180 ")) << r.out.toStdString();
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(320, 180));
    // Red over blue at half opacity each, over the grey ground (40).
    const QColor mix = img.pixelColor(int(320 * 0.875), 180 - 1 - int(180 * 0.15));
    EXPECT_NEAR(mix.red(), 138, 3);
    EXPECT_NEAR(mix.blue(), 74, 3);

    for (const QStringList& bad : {QStringList{"render-test"}, QStringList{"render-test", png, "--size", "0x10"},
                                   QStringList{"render-test", png, "--scale", "99"}}) {
        auto e = zevor::test::runProbe(bad);
        EXPECT_EQ(e.exitCode, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(e.err.isEmpty());
    }
}

}  // namespace
