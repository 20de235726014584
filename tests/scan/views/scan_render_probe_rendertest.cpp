// zevor-probe scan render on saved scans: the framing distances of an 8 × 4 × 8 m scan and of a
// small one, the empty scan, and a picture of the asked size.
#include "scan/SavedScan.h"
#include "support/Probe.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// One triangle is enough: its third vertex reuses coordinates of the two corners, so the bounds
// stay exactly lo to hi.
scan::PacketRef box(std::array<float, 3> lo, std::array<float, 3> hi) {
    auto p = std::make_shared<devicelink::ScanMeshPacket>();
    p->id = QUuid::createUuid();
    p->transform = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    p->vertices = {lo, hi, {hi[0], lo[1], lo[2]}};
    p->indices = {0, 1, 2};
    return p;
}

}  // namespace

TEST(ScanRenderProbe, PrintsPiecesCentreAndFramingDistance) {
    QTemporaryDir dir;
    // The first two pieces together span (-4, 0, -4) to (4, 4, 4): centre (0, 2, 0), diagonal 12.
    // The small piece measures 0.5 × 0.2 × 0.3, a half diagonal of about 0.31, so the 0.5 minimum
    // radius sets its distance. The empty scan still prints a centre and a distance and still
    // writes a picture.
    const struct {
        std::vector<scan::PacketRef> pieces;
        QString printed;
    } cases[] = {
        {{box({-4, 0, -4}, {0, 4, 0}), box({0, 0, 0}, {4, 1, 4})}, "pezzi 2\ncentro 0.000 2.000 0.000\ndistanza 12.678\n"},
        {{box({1, 1, 1}, {1.5f, 1.2f, 1.3f})}, "pezzi 1\ncentro 1.250 1.100 1.150\ndistanza 1.057\n"},
        {{}, "pezzi 0\ncentro 0.000 0.800 0.000\ndistanza 4.079\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString file = writeTempFile(QStringLiteral("scan%1.dorbelscan").arg(n), scan::savedScanBytes(c.pieces));
        // The counter moves on here, after the scan file name has used it, so both files of a case
        // share one number.
        const QString png = dir.filePath(QStringLiteral("%1.png").arg(n++));
        const auto r = runProbe({"scan", "render", file, "--size", "320x200", "--png", png});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.printed);
        EXPECT_EQ(QImage(png).size(), QSize(320, 200));
    }
    // A zero size must end with exit code 2.
    EXPECT_EQ(runProbe({"scan", "render", "x.dorbelscan", "--size", "0x0", "--png", "y.png"}).exitCode, 2);
}

TEST(ScanRenderProbe, GrabScanDrawsThePieceInThePane) {
    QTemporaryDir dir;
    const QString saved = writeTempFile(QStringLiteral("muro.dorbelscan"), scan::savedScanBytes({box({-2, 0, 0}, {2, 3, 0})}));
    const QString script = writeTempFile(QStringLiteral("muro.txt"), ("scanwindow pieces " + saved + "\n").toUtf8());
    const QString png = dir.filePath("scan.png");
    const auto r = runProbe({"grab", "scan", "new", "--script", script, "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QImage picture(png);
    // The pane's middle third: the lit grey piece somewhere, the background around it.
    int grey = 0, background = 0;
    // Every fourth pixel each way gives 60 × 90 = 5400 samples, of which more than 100 must be
    // grey.
    for (int y = 240; y < 480; y += 4)
        for (int x = 500; x < 860; x += 4) {
            // Grey means brighter than 60 with red and blue less than 12 apart, which leaves out
            // strongly tinted pixels.
            const QRgb c = picture.pixel(x, y);
            if (qRed(c) == 20 && qGreen(c) == 20) ++background;
            else if (qRed(c) > 60 && std::abs(qRed(c) - qBlue(c)) < 12) ++grey;
        }
    EXPECT_GT(grey, 100);
    EXPECT_GT(background, 0);
}
