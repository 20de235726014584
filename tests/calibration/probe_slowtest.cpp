// The probe's calibration verbs end to end, with a camera made a second,
// independent way: the written pictures warped, blurred and noised by
// ImageMagick, then decoded by the probe.
#include "support/Probe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace zevor::test;

namespace {

// Where the picture's corners (pixel edges) land in the 1280 × 960 photo.
const double kCorners[4][2] = {{70, 140}, {1210, 100}, {1230, 860}, {50, 820}};

// The homography ImageMagick fits to the four corner pairs: picture fractions
// to photo pixel edges.
struct Homography {
    // Row-major, with w = m[6]u + m[7]v + m[8] as the divisor of both coordinates.
    double m[9];
    // Corners go round the quad: kCorners[0] is the image of (0, 0), [1] of (1, 0), [2] of (1, 1)
    // and [3] of (0, 1). Another order would give a twisted map.
    static Homography fromCorners() {
        // Solve for the map of the unit square onto the quad, then scale by the picture size.
        const double x0 = kCorners[0][0], y0 = kCorners[0][1], x1 = kCorners[1][0], y1 = kCorners[1][1];
        const double x2 = kCorners[2][0], y2 = kCorners[2][1], x3 = kCorners[3][0], y3 = kCorners[3][1];
        // dx3 and dy3 measure how far the quad is from a parallelogram. At zero both g and h would
        // vanish and the map would be affine; here they are 40 and 80.
        const double dx1 = x1 - x2, dx2 = x3 - x2, dx3 = x0 - x1 + x2 - x3;
        const double dy1 = y1 - y2, dy2 = y3 - y2, dy3 = y0 - y1 + y2 - y3;
        // Zero only if corners 1, 2 and 3 lie on one line, which would make the divisions below
        // meaningless. With these corners it is -896,000, giving g of about -0.104 and h of about
        // -0.032.
        const double det = dx1 * dy2 - dx2 * dy1;
        const double g = (dx3 * dy2 - dx2 * dy3) / det, h = (dx1 * dy3 - dx3 * dy1) / det;
        // The last entry is fixed at 1, since a homography is defined only up to scale. Check with
        // (1, 0): x is (x1 + g * x1) / (g + 1), which is x1 again.
        Homography r{{x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h, 1}};
        return r;
    }
    // The result is in photo pixels counted from the edges, so dividing by 1280 and 960 gives
    // photo fractions directly, with no half-pixel shift.
    QPointF apply(double u, double v) const {  // u, v: fractions of the picture
        const double w = m[6] * u + m[7] * v + m[8];
        return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
    }
};

// Each test gets its own temporary folder, with the pictures of the default plan already written
// to patterns/. The tests put their photos beside them in photos/, so spoiling files in one test
// cannot reach another.
class CalibrationProbe : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const ProbeResult r = runProbe({"calibration", "patterns", dir.filePath("patterns")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // The default plan has cells of 4 pixels, so 480 columns and 270 rows, and both need 9
        // bits. 18 stripe pictures, their 18 inverses, white and black make 38. A fatal failure
        // here keeps the test body from running.
        ASSERT_TRUE(r.out.endsWith("fotogrammi 38\n")) << r.out.toStdString();
    }
    // Every pattern through ImageMagick into photos/.
    void photograph() {
        QDir().mkpath(dir.filePath("photos"));
        QString points;
        // Pixel edges again, so the far corner is 1920, 1080 and not 1919, 1079. Mixing edges with
        // pixel centres would shift the warp by half a pixel.
        const double picture[4][2] = {{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}};
        for (int i = 0; i < 4; ++i)
            points += QStringLiteral("%1,%2 %3,%4 ").arg(picture[i][0]).arg(picture[i][1]).arg(kCorners[i][0]).arg(kCorners[i][1]);
        // Photos keep the file names of their patterns; the name is what tells which frame a photo
        // shows.
        const QStringList names = QDir(dir.filePath("patterns")).entryList({"*.png"}, QDir::Files, QDir::Name);
        ASSERT_EQ(names.size(), 38);
        std::vector<std::unique_ptr<QProcess>> running;
        // A failed assertion returns from this lambda only, so the remaining processes are still
        // waited for.
        auto finish = [&](QProcess& p) {
            ASSERT_TRUE(p.waitForFinished(120000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        };
        for (const QString& name : names) {
            auto p = std::make_unique<QProcess>();
            // The viewport fixes the photo at 1280 x 960, and what lies outside the picture turns
            // black, like an unlit room. Multiplying by 0.7 and adding 8% puts black at 0.08 and
            // white at 0.78 of full scale, so neither end is clipped before the noise. Noise comes
            // after the blur, which would otherwise smooth it away, and the fixed seed makes runs
            // repeatable.
            p->start("convert", {dir.filePath("patterns/" + name), "-virtual-pixel", "black", "-define",
                                 "distort:viewport=1280x960+0+0", "-distort", "Perspective", points.trimmed(),
                                 "-evaluate", "multiply", "0.7", "-evaluate", "add", "8%", "-blur", "0x1",
                                 "-seed", "58", "-attenuate", "0.2", "+noise", "Gaussian", "-colorspace", "Gray",
                                 "-depth", "8", dir.filePath("photos/" + name)});
            running.push_back(std::move(p));
            // At most four converts run at once. 38 is nine batches of four and two more, which
            // the loop after this one waits for.
            if (running.size() == 4) {
                for (auto& q : running) finish(*q);
                running.clear();
            }
        }
        for (auto& q : running) finish(*q);
    }
    QTemporaryDir dir;
};

TEST_F(CalibrationProbe, PatternsAreTheNamedGreyPictures) {
    const QDir patterns(dir.filePath("patterns"));
    EXPECT_EQ(patterns.entryList({"*.png"}, QDir::Files).size(), 38);
    // The finest column picture: the first cell, pixels 0 to 3, is black and the second starts
    // white at pixel 4, so the two probes below sit on either side of a code edge.
    const QImage fine(patterns.filePath("column-8.png"));
    ASSERT_EQ(fine.size(), QSize(1920, 1080));
    EXPECT_TRUE(fine.isGrayscale());
    EXPECT_EQ(qGray(fine.pixel(3, 500)), 0);
    EXPECT_EQ(qGray(fine.pixel(4, 500)), 255);
    // Row 1079 is in cell 269, past the 256 where the highest of 9 bits turns on. It is lit in
    // row-0 and therefore black in the inverse.
    EXPECT_EQ(qGray(QImage(patterns.filePath("row-0-inv.png")).pixel(10, 1079)), 0);

    // 16 x 8 in cells of 4 gives 4 columns and 2 rows: three bits, doubled by the inverses, plus
    // white and black make 8.
    const ProbeResult small = runProbe({"calibration", "patterns", dir.filePath("small"), "--plan", "16x8/4"});
    ASSERT_EQ(small.exitCode, 0) << small.err.toStdString();
    EXPECT_TRUE(small.out.endsWith("fotogrammi 8\n")) << small.out.toStdString();  // 2 column bits, 1 row bit
    EXPECT_EQ(QImage(dir.filePath("small/column-1.png")).size(), QSize(16, 8));
    // A plan without a cell size is a usage mistake, exit 2, as opposed to exit 1 for photos that
    // cannot be decoded.
    EXPECT_EQ(runProbe({"calibration", "patterns", dir.filePath("x"), "--plan", "16x8"}).exitCode, 2);
}

TEST_F(CalibrationProbe, DecodesAnImageMagickWarp) {
    photograph();
    const Homography h = Homography::fromCorners();
    QStringList args = {"calibration", "decode", dir.filePath("photos"), "--overlay", dir.filePath("lit.png")};
    // Picture fractions 0.1, 0.3 to 0.9 both ways, kept in the order of the --at arguments because
    // the answers are compared by index.
    std::vector<QPointF> inner;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            inner.emplace_back(0.1 + 0.2 * i, 0.1 + 0.2 * j);
            const QPointF c = h.apply(inner.back().x(), inner.back().y());
            args << "--at" << QString::number(c.x() / 1280, 'g', 12) << QString::number(c.y() / 960, 'g', 12);
        }
    const ProbeResult r = runProbe(args, {}, 120000);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto j = nlohmann::json::parse(r.out.toStdString());
    EXPECT_EQ(j["width"], 1280);
    EXPECT_EQ(j["height"], 960);
    // The quad covers 835,200 camera pixels; nearly all of it decodes.
    EXPECT_GT(j["validCount"].get<int>(), 760000);
    // The upper bound catches unlit pixels being taken as decoded, since the whole photo has
    // 1,228,800.
    EXPECT_LT(j["validCount"].get<int>(), 850000);
    ASSERT_EQ(j["at"].size(), 25u);
    for (size_t k = 0; k < 25; ++k) {
        SCOPED_TRACE(k);
        const auto& p = j["at"][k]["projector"];
        ASSERT_TRUE(p.is_array());
        // The tolerance is one code cell. For k = 0 the picture point is x = 192, so 188 to 196
        // passes.
        EXPECT_NEAR(p[0].get<double>() * 1920, inner[k].x() * 1920, 4);
        EXPECT_NEAR(p[1].get<double>() * 1080, inner[k].y() * 1080, 4);
    }
    ASSERT_TRUE(j["litCorners"].is_array());
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(j["litCorners"][k][0].get<double>() * 1280, kCorners[k][0], 4) << k;
        EXPECT_NEAR(j["litCorners"][k][1].get<double>() * 960, kCorners[k][1], 4) << k;
    }
    const QImage lit(dir.filePath("lit.png"));
    ASSERT_EQ(lit.size(), QSize(1280, 960));
    // The overlay is a quarter opaque at a point inside the quad and fully transparent at one
    // outside it.
    EXPECT_EQ(qAlpha(lit.pixel(640, 480)), 64);
    EXPECT_EQ(qAlpha(lit.pixel(5, 5)), 0);

    // The decoder's sentences, exit 1.
    struct Case {
        const char* name;
        // The cases share one photos folder and run in order, so a spoil function starts from what
        // the one before left and first has to mend it.
        std::function<void()> spoil;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"a missing photo", [&] { QFile::remove(dir.filePath("photos/row-3-inv.png")); },
         "Mancano alcune foto della sequenza."},
        {"a photo of another size",
         [&] {
             // Puts back the file removed by the first case, or the missing photo would be
             // reported again. Its content does not matter here, only that the set is complete and
             // one size differs.
             QFile::copy(dir.filePath("photos/row-3.png"), dir.filePath("photos/row-3-inv.png"));
             QImage(640, 480, QImage::Format_Grayscale8).save(dir.filePath("photos/column-2.png"));
         },
         "Le foto della camera hanno dimensioni diverse tra loro."},
        {"no light",
         [&] {
             // QFile::copy does not overwrite, so the old file is removed first. column-2 gets its
             // proper size back, then white is made identical to black, which leaves no brightness
             // difference between them.
             QFile::remove(dir.filePath("photos/column-2.png"));
             QFile::copy(dir.filePath("photos/column-2-inv.png"), dir.filePath("photos/column-2.png"));
             QFile::remove(dir.filePath("photos/white.png"));
             QFile::copy(dir.filePath("photos/black.png"), dir.filePath("photos/white.png"));
         },
         "La camera non vede la luce del proiettore: controlla che inquadri la superficie illuminata, che l'uscita "
         "sia accesa e che la stanza sia buia."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const ProbeResult e = runProbe({"calibration", "decode", dir.filePath("photos")}, {}, 120000);
        EXPECT_EQ(e.exitCode, 1);
        EXPECT_TRUE(e.err.contains(QString::fromUtf8(c.text))) << e.err.toStdString();
        EXPECT_TRUE(e.out.isEmpty());
    }
}

// The synthetic camera of the probe over the written pictures decodes as well,
// with every pixel's point on request.
TEST_F(CalibrationProbe, PhotographAndDecodeEveryPoint) {
    // The homography is row by row, projector pixels to camera pixels: x / 10 + 8 and y / 10 + 6.
    // The picture of 1920 x 1080 thus covers 192 x 108 pixels of the 208 x 120 photo.
    const ProbeResult p = runProbe({"calibration", "photograph", dir.filePath("patterns"), dir.filePath("photos"),
                                    "--homography", "0.1", "0", "8", "0", "0.1", "6", "0", "0", "1", "--size", "208x120",
                                    "--gain", "0.8", "--offset", "10", "--blur", "0.5", "--noise", "2", "--seed", "4"});
    ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
    EXPECT_TRUE(p.out.endsWith("foto 38\n"));
    const ProbeResult r = runProbe({"calibration", "decode", dir.filePath("photos"), "--plan", "1920x1080/4",
                                    "--min-contrast", "25", "--points", "--at", "0.5", "0.5"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto j = nlohmann::json::parse(r.out.toStdString());
    // One entry per camera pixel, row after row, so pixel (x, y) is at y * 208 + x.
    ASSERT_EQ(j["points"].size(), size_t(208 * 120));
    // Outside the picture (x < 8 or beyond 8 + 192) nothing; well inside, the
    // point 10 projector pixels per camera pixel away.
    EXPECT_TRUE(j["points"][60 * 208 + 2].is_null());
    EXPECT_TRUE(j["points"][60 * 208 + 205].is_null());
    const auto& mid = j["points"][60 * 208 + 104];
    ASSERT_TRUE(mid.is_array());
    // (104 - 8) * 10 is 960; adding 4.5 gives the middle of projector pixels 960 to 969. The
    // tolerance of 10 is one camera pixel.
    EXPECT_NEAR(mid[0].get<double>() * 1920, (104 - 8) * 10.0 + 4.5, 10);
    EXPECT_NEAR(mid[1].get<double>() * 1080, (60 - 6) * 10.0 + 4.5, 10);
    // validCount has to agree with the entries that really hold a point; the others are null and
    // add 0.
    int decoded = 0;
    for (const auto& e : j["points"]) decoded += e.is_array();
    EXPECT_EQ(j["validCount"].get<int>(), decoded);
    EXPECT_TRUE(j["at"][0]["projector"].is_array());
    EXPECT_EQ(runProbe({"calibration", "photograph", dir.filePath("patterns"), dir.filePath("p2")}).exitCode, 2);
}

// `run`: the engine's pattern named in `dump`, set and cleared by the script verb.
TEST(CalibrationRun, ShowSetsTheEnginesPattern) {
    // The first dump is the state before any pattern. The first show leaves the output out and the
    // second names output 1; both must end up on output 1.
    const QString script = writeTempFile("show.txt", "dump\ncalibration show column-0\ndump\ncalibration show row-8-inv 1\n"
                                                     "dump\ncalibration show none\ndump\n");
    const ProbeResult r = runProbe({"run", "new", script});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const auto dumps = probeDumps(r.out);
    ASSERT_EQ(dumps.size(), 4u);
    EXPECT_TRUE(dumps[0]["calibrationPattern"].is_null());
    EXPECT_EQ(dumps[1]["calibrationPattern"], nlohmann::json({{"output", 1}, {"frame", "column-0"}}));
    EXPECT_EQ(dumps[2]["calibrationPattern"], nlohmann::json({{"output", 1}, {"frame", "row-8-inv"}}));
    EXPECT_TRUE(dumps[3]["calibrationPattern"].is_null());

    // A wrong line is the only one in its script, hence «riga 1» in the messages. Rows end at
    // row-8, and a new show has a single output, so 2 is out of range while 0 is not an output
    // number at all.
    const struct {
        const char* line;
        const char* error;
    } wrong[] = {
        {"calibration show row-9", "riga 1: fotogramma sconosciuto «row-9»"},
        {"calibration show white 2", "riga 1: nessuna uscita 2: lo show ne ha 1"},
        {"calibration show white 0", "riga 1: «0» non è il numero di un'uscita, da 1"},
        {"calibration hide", "riga 1: «calibration» vuole «show FOTOGRAMMA [USCITA]» o «show none»"},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.line);
        const ProbeResult e = runProbe({"run", "new", writeTempFile("wrong.txt", QByteArray(w.line) + "\n")});
        EXPECT_EQ(e.exitCode, 1);
        EXPECT_TRUE(e.err.contains(QString::fromUtf8(w.error))) << e.err.toStdString();
    }
}

}  // namespace
