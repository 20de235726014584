// `zevor-probe render --output` with the test signal set by its script draws the same pixels as
// the picture the output windows are given.
#include "checks/TestSignalImage.h"
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

// Runs the probe's render command on a new show with two test signal scripts and checks the PNG it
// writes for output 1. The expected picture comes from TestSignalImage, given the same pattern,
// pixel size and output name. The two are compared pixel by pixel, after converting both to
// RGBA8888 so that the stored format can't matter.
TEST(ChecksRender, OutputShowsTheTestPictureAtItsPixelSize) {
    QTemporaryDir dir;
    struct Case {
        const char* script;
        TestSignal signal;
        QSize size;
    };
    const Case cases[] = {
        {"testsignal grid\n", {TestSignalPattern::grid, std::nullopt, true}, {641, 361}},
        {"testsignal ramp nolabel output 1\n", {TestSignalPattern::ramp, std::nullopt, false}, {963, 541}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const QString script = writeTempFile(QStringLiteral("signal.txt"), c.script);
        const QString png = dir.filePath(QStringLiteral("out.png"));
        const auto r = runProbe({"render", "new", "--script", script, "--output", "1", "--size",
                                 QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()), "--png", png});
        // GTEST_SKIP leaves the whole test, so when the probe reports that it can't render, the
        // second case isn't tried either.
        if (r.exitCode == 1 && r.err.contains(QStringLiteral("rendering impossibile"))) GTEST_SKIP() << r.err.toStdString();
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QImage got = QImage(png).convertToFormat(QImage::Format_RGBA8888);
        const QImage want =
            TestSignalImage::image(c.signal, c.size, QStringLiteral("Uscita 1")).convertToFormat(QImage::Format_RGBA8888);
        // The sizes must agree before the loops start, since the coordinates come from got but are
        // also used to read want.
        ASSERT_EQ(got.size(), want.size());
        int differing = 0, worst = 0;
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
                // A pixel counts by its largest channel difference: 3 off in red and 1 in blue
                // gives 3. Alpha isn't compared.
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                if (d > 0) ++differing;
                worst = std::max(worst, d);
            }
        EXPECT_EQ(differing, 0) << "worst difference " << worst;
    }
}
