// What a projector receives after the projector side of the mapping window
// changed its output, drawn by `zevor-probe render --output 1`: the blend
// band darkens the right edge, an LED output's signal holds its part where
// it was put, and a projected reference photo lies over the picture, opaque.

#include "outputs/StageSurface.h"
#include "support/Probe.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zevor {
namespace {

QImage renderOutput(const QByteArray& script, const QString& size = QStringLiteral("192x108")) {
    const QString file = test::writeTempFile(QStringLiteral("script.txt"), script);
    const QString png = test::writeTempFile(QStringLiteral("uscita.png"), {});
    const auto r = test::runProbe({QStringLiteral("render"), QStringLiteral("new"), QStringLiteral("--script"), file,
                                   QStringLiteral("--output"), QStringLiteral("1"), QStringLiteral("--size"), size,
                                   QStringLiteral("--png"), png});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return QImage(png);
}

int grey(const QImage& img, double fx, double fy) {
    return qGray(img.pixel(int(fx * (img.width() - 1)), int(fy * (img.height() - 1))));
}

constexpr char kLit[] = "add generator solid\n{\"action\":\"go\"}\nadvance 1\nmapping open\nmapping mode projector\n";

TEST(ProjectorOnTheOutput, BlendBandDarkensTheRightEdge) {
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL assente";
    const QImage plain = renderOutput(kLit);
    ASSERT_FALSE(plain.isNull());
    const QImage img = renderOutput(QByteArray(kLit) + "mapping blend on\nmapping blend right 25\n");
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(grey(plain, 0.99, 0.5), 200);
    EXPECT_NEAR(grey(img, 0.3, 0.5), grey(plain, 0.3, 0.5), 2);  // outside the band: untouched
    EXPECT_NEAR(grey(img, 0.7, 0.5), grey(plain, 0.7, 0.5), 2);
    // Within the band the picture fades towards the edge.
    EXPECT_LT(grey(img, 0.99, 0.5), 40);
    EXPECT_LT(grey(img, 0.9, 0.5), grey(img, 0.8, 0.5));
    EXPECT_LT(grey(img, 0.8, 0.5), grey(plain, 0.8, 0.5));
}

TEST(ProjectorOnTheOutput, LEDSignalHoldsItsPartWhereItWasPut) {
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL assente";
    // The left half of the canvas, moved to the right half of the signal.
    const QImage img = renderOutput(QByteArray(kLit) +
                                    "mapping led on\n"
                                    "mapping led set slice.1.source.width 960\n"
                                    "mapping led set slice.1.x 960\n");
    ASSERT_FALSE(img.isNull());
    EXPECT_LT(grey(img, 0.2, 0.5), 30);
    EXPECT_LT(grey(img, 0.45, 0.5), 30);
    EXPECT_GT(grey(img, 0.55, 0.5), 200);
    EXPECT_GT(grey(img, 0.95, 0.1), 200);
}

TEST(ProjectorOnTheOutput, ProjectedPhotoIsOpaqueOverThePicture) {
    if (!StageSurface::openGLAvailable()) GTEST_SKIP() << "OpenGL assente";
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("rossa.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("convert"),
                                {QStringLiteral("-size"), QStringLiteral("320x180"), QStringLiteral("xc:#ff0000"), photo}),
              0);
    const QByteArray place = QByteArray(kLit) + "mapping photo " + photo.toUtf8() +
                             "\nadvance 0.1\nmapping photo set opacity 0.3\nmapping photo set scale 0.5\n";
    const QImage hidden = renderOutput(place);
    ASSERT_FALSE(hidden.isNull());
    EXPECT_GT(grey(hidden, 0.5, 0.5), 200);  // not projected: the picture alone

    const QImage img = renderOutput(place + "mapping photo show on\n");
    ASSERT_FALSE(img.isNull());
    const QColor centre = img.pixelColor(img.width() / 2, img.height() / 2);
    EXPECT_GT(centre.red(), 240);  // opaque whatever the canvas opacity
    EXPECT_LT(centre.green(), 15);
    EXPECT_LT(centre.blue(), 15);
    EXPECT_GT(grey(img, 0.1, 0.1), 200);  // outside the half-size photo
}

}  // namespace
}  // namespace zevor
