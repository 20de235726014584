/*
 * Checks the geometry that places a picture on an output: perspective matrices, edge-blend
 * overlays, and the mesh and polygon warps that cut a picture into source and target pieces.
 * Corners run top left, top right, bottom right, bottom left with y pointing down, and that order
 * carries through from the corner lists to the pieces and outlines. The matrix tests come first
 * because the mesh's control points follow the same perspective. Pixel-sized cases are compared
 * with a long double solve and with OpenCV run in a Python process. Missing results, repaired JSON
 * and refused JSON are tested next to the regular values.
 */
#include "model/EdgeBlend.h"
#include "model/Homography.h"
#include "model/ReferenceImageCache.h"
#include "model/Warp.h"
#include "support/Probe.h"

#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

using namespace zevor;

namespace {

using Pts = std::vector<NormPoint>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The default tolerance suits unit-square coordinates; tests that expect agreement close to
// rounding error pass 1e-12 instead.
void expectNear(const NormPoint& a, const NormPoint& b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

Json parse(const char* text) { return Json::parse(text); }

}  // namespace

// ---- homography ---------------------------------------------------------------------

TEST(Homography, MatricesOfKnownTargets) {
    struct Case {
        const char* name;
        Pts to;
        Homography::Matrix expected;
    };
    // Entries are row-major with the last fixed at 1, so x' = (m0*x + m1*y + m2) / (m6*x + m7*y +
    // 1). For "inset" the right edge x = 1 gives 0.8 * 1 + 0.1 = 0.9.
    const Case cases[] = {
        {"identity", unitSquare(), {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"wide", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, {2, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"inset", {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, {0.8, 0, 0.1, 0, 0.8, 0.1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        auto m = Homography::matrix(unitSquare(), c.to);
        ASSERT_TRUE(m) << c.name;
        for (int i = 0; i < 9; ++i) EXPECT_NEAR((*m)[i], c.expected[i], 1e-12) << c.name << " m" << i;
    }
}

TEST(Homography, PerspectiveMapsEveryCornerOntoItsTarget) {
    const Pts to = {{0.2, 0}, {0.8, 0.05}, {1, 1}, {0, 0.9}};
    auto m = Homography::matrix(unitSquare(), to);
    ASSERT_TRUE(m);
    const auto from = unitSquare();
    for (size_t k = 0; k < 4; ++k) {
        auto p = Homography::apply(*m, QPointF(from[k].x, from[k].y));
        ASSERT_TRUE(p);
        expectNear({p->x(), p->y()}, to[k], 1e-12);
    }
}

// Failure is reported as an empty result, not as an exception or a matrix of NaNs. That covers a
// wrong point count, three corners on one line on either side, non-finite input, and finite input
// such as 1e300 whose products exceed the range of double.
TEST(Homography, UnusableInputGivesNoMatrix) {
    struct Case {
        const char* name;
        Pts from;
        Pts to;
    };
    const Case cases[] = {
        {"three points", {{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}},
        {"five points", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}}},
        {"collinear source", {{0, 0}, {1, 0}, {2, 0}, {0, 1}}, unitSquare()},
        // Degenerate targets used to solve into a singular matrix.
        {"target at one point", unitSquare(), {{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}},
        {"target on one line", unitSquare(), {{0, 0.5}, {0.3, 0.5}, {0.6, 0.5}, {1, 0.5}}},
        {"three target points on a line", unitSquare(), {{0, 0}, {0.5, 0}, {1, 0}, {0, 1}}},
        {"NaN target", unitSquare(), {{0, 0}, {1, kNaN}, {1, 1}, {0, 1}}},
        {"infinite source", {{0, 0}, {kInf, 0}, {1, 1}, {0, 1}}, unitSquare()},
        {"overflowing", unitSquare(), {{0, 0}, {1e300, 0}, {1e300, 1e300}, {0, 1e300}}},
    };
    for (const auto& c : cases) EXPECT_FALSE(Homography::matrix(c.from, c.to)) << c.name;
}

// No three of these corners are collinear, so the equations have a solution although the edges
// (0,0)-(1,1) and (1,0)-(0,1) cross. Getting a matrix therefore does not prove that a target is a
// proper quadrilateral; isConvex answers that separately.
TEST(Homography, BowTieStillSolvesButIsNotConvex) {
    const Pts bowTie = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    EXPECT_TRUE(Homography::matrix(unitSquare(), bowTie));
    EXPECT_FALSE(Homography::isConvex(bowTie));
}

// Either winding counts as convex. Coinciding corners, a reflex corner, a wrong point count and
// NaN give false, so a caller needs no separate check for them.
TEST(Homography, Convexity) {
    struct Case {
        const char* name;
        Pts points;
        bool convex;
    };
    const Case cases[] = {
        {"clockwise square", unitSquare(), true},
        {"anticlockwise square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"trapezoid", {{0.2, 0}, {0.8, 0}, {1, 1}, {0, 1}}, true},
        {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
        {"two corners coincide", {{0, 0}, {0, 0}, {1, 1}, {0, 1}}, false},
        {"dart", {{0, 0}, {1, 0}, {0.3, 0.3}, {0, 1}}, false},
        {"three points", {{0, 0}, {1, 0}, {1, 1}}, false},
        {"NaN", {{0, 0}, {1, 0}, {1, kNaN}, {0, 1}}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Homography::isConvex(c.points), c.convex) << c.name;
}

// ---- homography in pixels -----------------------------------------------------------

namespace pixels {

using QPts = std::vector<QPointF>;
using Wide = long double;

// The corners of from and to correspond by index; reordering one list without the other describes
// a different mapping.
struct PixelCase {
    const char* name;
    QPts from;
    QPts to;
};

// Output-sized quadrilaterals of every kind the stage and the LED pixel map
// produce, up to 16384 px. Whole pixels, so that OpenCV's float input is exact.
const std::vector<PixelCase>& pixelCases() {
    // The static local is built on the first call and lives until the program ends, so the
    // returned reference and the indexing by case number in the OpenCV test stay valid.
    static const std::vector<PixelCase> cases = {
        {"plain shift", {{3000, 0}, {3840, 0}, {3840, 2160}, {3000, 2160}}, {{0, 0}, {840, 0}, {840, 2160}, {0, 2160}}},
        {"quarter-size pin at 4K",
         {{0, 0}, {3840, 0}, {3840, 2160}, {0, 2160}},
         {{1920, 1080}, {2880, 1080}, {2880, 1620}, {1920, 1620}}},
        {"keystone at 1080p", {{0, 0}, {1920, 0}, {1920, 1080}, {0, 1080}}, {{100, 0}, {1820, 50}, {1920, 1080}, {0, 1030}}},
        {"keystone at 4K", {{0, 0}, {3840, 0}, {3840, 2160}, {0, 2160}}, {{200, 0}, {3640, 100}, {3840, 2160}, {0, 2060}}},
        {"second LED strip onto a 4K processor",
         {{1920, 0}, {3840, 0}, {3840, 1080}, {1920, 1080}},
         {{0, 1080}, {3840, 1080}, {3840, 2160}, {0, 2160}}},
        {"16K perspective",
         {{0, 0}, {16384, 0}, {16384, 16384}, {0, 16384}},
         {{1000, 500}, {15000, 0}, {16384, 16000}, {300, 16384}}},
        {"16K quad onto quad",
         {{8000, 100}, {12000, 400}, {11800, 4000}, {7900, 3800}},
         {{9000, 9000}, {16384, 12000}, {16000, 16000}, {10000, 15000}}},
        {"one mesh cell far from the origin",
         {{3720, 2025}, {3840, 2025}, {3840, 2160}, {3720, 2160}},
         {{3701, 2019}, {3833, 2030}, {3829, 2158}, {3706, 2149}}},
        {"small piece at 16K", {{16370, 16370}, {16384, 16370}, {16384, 16384}, {16370, 16384}},
         {{16000, 16100}, {16011, 16098}, {16013, 16113}, {15999, 16110}}},
    };
    return cases;
}

// Starts at 1, so the result can be used as a divisor even when the coordinates are tiny or zero.
double extentOf(const QPts& pts) {
    double e = 1;
    for (const auto& p : pts) e = std::max({e, std::fabs(p.x()), std::fabs(p.y())});
    return e;
}

// The eight equations of the four correspondences solved as they stand
// (Gauss-Jordan with partial pivoting, unnormalised) in long double: an
// independent reference.
Homography::Matrix reference(const QPts& from, const QPts& to) {
    Wide a[8][9];
    for (int k = 0; k < 4; ++k) {
        // Multiplying x' = (m0*x + m1*y + m2) / (m6*x + m7*y + 1) by its denominator and moving
        // the unknowns to the left gives r0; r1 is the same for Y. Four corners with two rows each
        // make eight equations for eight unknowns, with the ninth column as the right-hand side.
        const Wide x = from[size_t(k)].x(), y = from[size_t(k)].y(), X = to[size_t(k)].x(), Y = to[size_t(k)].y();
        const Wide r0[9] = {x, y, 1, 0, 0, 0, -X * x, -X * y, X};
        const Wide r1[9] = {0, 0, 0, x, y, 1, -Y * x, -Y * y, Y};
        for (int c = 0; c < 9; ++c) {
            a[2 * k][c] = r0[c];
            a[2 * k + 1][c] = r1[c];
        }
    }
    for (int i = 0; i < 8; ++i) {
        // Pivoting is required, not just more accurate: a source corner at the origin gives the
        // first row {0, 0, 1, ...}, whose diagonal entry is zero and would be divided by below.
        int pivot = i;
        for (int r = i + 1; r < 8; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i])) pivot = r;
        for (int c = 0; c < 9; ++c) std::swap(a[i][c], a[pivot][c]);
        // Clearing the column above the diagonal as well as below it makes back substitution
        // unnecessary. The inner loop may start at i because the earlier columns of row i are
        // already zero.
        for (int k = 0; k < 8; ++k) {
            if (k == i) continue;
            const Wide f = a[k][i] / a[i][i];
            for (int c = i; c < 9; ++c) a[k][c] -= f * a[i][c];
        }
    }
    Homography::Matrix m;
    for (int i = 0; i < 8; ++i) m[size_t(i)] = double(a[i][8] / a[i][i]);
    m[8] = 1;
    return m;
}

// How far apart two matrices put a 5 × 5 grid spread over the source
// quadrilateral, in target units: what a picture drawn through either shows.
double gridDistance(const Homography::Matrix& a, const Homography::Matrix& b, const QPts& from) {
    double worst = 0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4; ++j) {
            // The four weights add up to 1, so p stays within the quadrilateral: u = v = 0.5 gives
            // the mean of its corners, and u = 1, v = 0 gives from[1].
            const double u = i / 4.0, v = j / 4.0;
            const QPointF p = from[0] * ((1 - u) * (1 - v)) + from[1] * (u * (1 - v)) + from[2] * (u * v) +
                              from[3] * ((1 - u) * v);
            auto pa = Homography::apply(a, p), pb = Homography::apply(b, p);
            // A point that cannot be mapped counts as infinitely far off, so the caller's upper
            // bound fails instead of passing over it.
            if (!pa || !pb) return std::numeric_limits<double>::infinity();
            worst = std::max(worst, std::hypot(pa->x() - pb->x(), pa->y() - pb->y()));
        }
    return worst;
}

// How far a matrix puts the source corners from their targets.
double cornerMiss(const Homography::Matrix& m, const QPts& from, const QPts& to) {
    double worst = 0;
    for (size_t k = 0; k < 4; ++k) {
        auto p = Homography::apply(m, from[k]);
        if (!p) return std::numeric_limits<double>::infinity();
        worst = std::max(worst, std::hypot(p->x() - to[k].x(), p->y() - to[k].y()));
    }
    return worst;
}

// Entries compared at the size they act with: the linear part as it is, the
// translation over the extent, the perspective row times the extent.
void expectSameMatrix(const Homography::Matrix& got, const Homography::Matrix& want, double extent, double tolerance,
                      const std::string& what) {
    // At an extent of 3840 a translation error of 3.84 px and a perspective error of 1/3840000
    // both weigh 0.001, the same as an error of 0.001 in the linear part. Without the weights one
    // tolerance could not serve scales from 1e-4 to 1e6.
    const double weight[9] = {1, 1, 1 / extent, 1, 1, 1 / extent, extent, extent, 1};
    double worst = 0;
    for (size_t i = 0; i < 9; ++i) worst = std::max(worst, std::fabs(got[i] - want[i]) * weight[i]);
    EXPECT_LE(worst, tolerance) << what;
}

// Debian's OpenCV is for the system Python, not one first on PATH.
QString systemPython() {
    // A candidate counts only if it can import cv2, so an interpreter without OpenCV is passed
    // over. waitForFinished also returns false when the program could not start, and an empty
    // result means that neither name worked.
    for (const char* p : {"/usr/bin/python3", "python3"}) {
        QProcess probe;
        probe.start(QString::fromLatin1(p), {"-c", "import cv2"});
        if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return QString::fromLatin1(p);
    }
    return {};
}

}  // namespace pixels

TEST(HomographyPixels, MapsEveryCornerAndMatchesALongDoubleSolve) {
    for (const auto& c : pixels::pixelCases()) {
        auto m = Homography::matrix(c.from, c.to);
        ASSERT_TRUE(m) << c.name;
        // The corner tolerance grows with the coordinates, because rounding error does too: at
        // 3840 px it is 3.84e-6 px. The grid comparison below keeps a fixed 1e-7 px, so it is the
        // stricter check at these sizes.
        const double extent = std::max(pixels::extentOf(c.from), pixels::extentOf(c.to));
        for (size_t k = 0; k < 4; ++k) {
            auto p = Homography::apply(*m, c.from[k]);
            ASSERT_TRUE(p) << c.name;
            EXPECT_NEAR(p->x(), c.to[k].x(), 1e-9 * extent) << c.name << " corner " << k;
            EXPECT_NEAR(p->y(), c.to[k].y(), 1e-9 * extent) << c.name << " corner " << k;
        }
        EXPECT_LE(pixels::gridDistance(*m, pixels::reference(c.from, c.to), c.from), 1e-7) << c.name;
    }
}

TEST(HomographyPixels, AgreesWithOpenCV) {
    const QString python = pixels::systemPython();
    ASSERT_FALSE(python.isEmpty()) << "python3 con cv2 (pacchetto python3-opencv) non disponibile";
    // One line of eight corners per case in; one line of nine entries out.
    QByteArray input;
    for (const auto& c : pixels::pixelCases()) {
        // The order matters to the script: eight source numbers first, which it takes as v[:8],
        // then eight target numbers. Seventeen significant digits are enough to restore a double
        // exactly.
        for (const auto* list : {&c.from, &c.to})
            for (const auto& p : *list) input += QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + ' ';
        input += '\n';
    }
    const char* script =
        "import sys, numpy as np, cv2\n"
        "for line in sys.stdin:\n"
        "    v = [float(t) for t in line.split()]\n"
        "    if not v: continue\n"
        "    src = np.array(v[:8], dtype=np.float32).reshape(4, 2)\n"
        "    dst = np.array(v[8:], dtype=np.float32).reshape(4, 2)\n"
        "    m = cv2.getPerspectiveTransform(src, dst)\n"
        "    print(' '.join(repr(float(x)) for x in m.flatten()))\n";
    QProcess py;
    py.start(python, {"-c", script});
    ASSERT_TRUE(py.waitForStarted(60000));
    py.write(input);
    // The script reads until end of input, so without closing the channel it would keep waiting
    // and waitForFinished would run into its timeout.
    py.closeWriteChannel();
    ASSERT_TRUE(py.waitForFinished(120000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // Trimming removes the last newline, which would otherwise add an empty line to the split and
    // upset the count check.
    const QList<QByteArray> lines = py.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(size_t(lines.size()), pixels::pixelCases().size());
    for (size_t i = 0; i < size_t(lines.size()); ++i) {
        const auto& c = pixels::pixelCases()[i];
        const QList<QByteArray> fields = lines[qsizetype(i)].split(' ');
        ASSERT_EQ(fields.size(), 9) << c.name;
        Homography::Matrix cv;
        for (size_t k = 0; k < 9; ++k) cv[k] = fields[qsizetype(k)].toDouble();
        auto m = Homography::matrix(c.from, c.to);
        ASSERT_TRUE(m) << c.name;
        // OpenCV solves the unnormalised system: where that holds its own
        // corners the two agree over the whole quadrilateral; where it does
        // not (a small piece far from the origin) ours must hold them far better.
        const double cvMiss = pixels::cornerMiss(cv, c.from, c.to), ourMiss = pixels::cornerMiss(*m, c.from, c.to);
        // As an example of the second branch, if OpenCV misses a corner by 0.01 px, this matrix
        // must miss by less than 0.00001 px. Comparing the two matrices there would measure
        // OpenCV's own error.
        if (cvMiss <= 1e-6) EXPECT_LE(pixels::gridDistance(*m, cv, c.from), 1e-5) << c.name << " (OpenCV)";
        else EXPECT_LT(ourMiss, cvMiss * 1e-3) << c.name << ": OpenCV misses by " << cvMiss;
    }
}

TEST(HomographyPixels, TheAnswerDoesNotDependOnTheUnit) {
    // The same keystone in fractions, points, pixels and far beyond: the matrix
    // is the fraction one with the translation scaled up and the perspective
    // row scaled down; a flattened target is refused at every scale.
    const pixels::QPts unit = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const pixels::QPts keystone = {{0.05, 0}, {0.95, 0.03}, {1, 1}, {0, 0.96}};
    const pixels::QPts flat = {{0, 0.5}, {0.3, 0.5}, {0.6, 0.5}, {1, 0.5}};
    auto base = Homography::matrix(unit, keystone);
    ASSERT_TRUE(base);
    for (double s : {1e-4, 1e-2, 1.0, 1920.0, 3840.0, 16384.0, 1e6}) {
        auto scaled = [s](const pixels::QPts& pts) {
            pixels::QPts out;
            for (const auto& p : pts) out.push_back(p * s);
            return out;
        };
        auto m = Homography::matrix(scaled(unit), scaled(keystone));
        ASSERT_TRUE(m) << "scale " << s;
        // Scaling source and target by s turns H into S * H * S^-1, where S multiplies x and y by
        // s. The factors cancel in the linear part: with s = 1920 the translation 0.05 becomes 96,
        // while the perspective entries are divided by 1920.
        const Homography::Matrix want = {(*base)[0], (*base)[1], (*base)[2] * s, (*base)[3], (*base)[4],
                                         (*base)[5] * s, (*base)[6] / s, (*base)[7] / s, 1};
        pixels::expectSameMatrix(*m, want, s, 1e-12, "scale " + std::to_string(s));
        EXPECT_FALSE(Homography::matrix(scaled(unit), scaled(flat))) << "flat at scale " << s;
    }
}

// The command takes the four source corners, then the four target corners, as x y pairs. Moving x
// = 3000 to 0 gives the -3000 in the first row. Targets on one line exit with 1 and put the
// message on the error stream, so standard output need not be parsed to notice the failure.
TEST(HomographyPixels, ProbeSolvesAPixelShift) {
    const auto shift = test::runProbe({"geometry", "homography", "3000", "0", "3840", "0", "3840", "2160", "3000",
                                       "2160", "0", "0", "840", "0", "840", "2160", "0", "2160"});
    EXPECT_EQ(shift.exitCode, 0) << shift.err.toStdString();
    EXPECT_EQ(shift.out, QString::fromUtf8("1 0 -3000\n0 1 0\n0 0 1\nconvesso: sì\n"));
    const auto line = test::runProbe({"geometry", "homography", "0", "0", "3840", "0", "3840", "2160", "0", "2160", "0",
                                      "1080", "1000", "1080", "2500", "1080", "3840", "1080"});
    EXPECT_EQ(line.exitCode, 1);
    EXPECT_TRUE(line.err.contains("nessuna matrice")) << line.err.toStdString();
}

TEST(HomographyPixels, DegenerateQuadrilateralsInPixelsGiveNoMatrix) {
    const pixels::QPts out4k = {{0, 0}, {3840, 0}, {3840, 2160}, {0, 2160}};
    // On the diagonal of a 4K output, offset so the coordinates carry rounding.
    const double ox = 10000.1, oy = 7000.3;
    // The first three points share the slope 1080 / 1920 = 0.5625 and the fourth lies off that
    // line, so the quadrilateral has an area but still no valid matrix.
    const pixels::QPts diagonal = {{ox, oy}, {ox + 1920, oy + 1080}, {ox + 3840, oy + 2160}, {ox, oy + 2160}};
    const struct {
        const char* name;
        pixels::QPts from, to;
    } cases[] = {
        {"target at one point", out4k, {{2000, 1000}, {2000, 1000}, {2000, 1000}, {2000, 1000}}},
        {"target on one line", out4k, {{0, 1080}, {1000, 1080}, {2500, 1080}, {3840, 1080}}},
        {"three target points on a line", out4k, {{0, 0}, {1920, 0}, {3840, 0}, {0, 2160}}},
        {"three target points on a slanted line", out4k, diagonal},
        {"collinear source", {{0, 0}, {8192, 0}, {16384, 0}, {0, 16384}}, out4k},
        {"two source corners coincide", {{0, 0}, {0, 0}, {3840, 2160}, {0, 2160}}, out4k},
        {"NaN in pixels", out4k, {{0, 0}, {3840, kNaN}, {3840, 2160}, {0, 2160}}},
        {"infinity in pixels", {{0, 0}, {kInf, 0}, {3840, 2160}, {0, 2160}}, out4k},
    };
    for (const auto& c : cases) EXPECT_FALSE(Homography::matrix(c.from, c.to)) << c.name;
}

// ---- edge blend ---------------------------------------------------------------------

namespace {

// The format has four bytes per pixel with alpha last, so pixel 2 has its alpha at byte 11. Rows
// are fetched through constScanLine because a QImage row may be padded.
std::vector<int> alphaRow(const QImage& img, int row) {
    std::vector<int> out;
    const uchar* line = img.constScanLine(row);
    for (int i = 0; i < img.width(); ++i) out.push_back(line[4 * i + 3]);
    return out;
}

// The zones are fractions of the picture's width or height, not pixels. The curve is left at its
// default of 2, on which the alpha values expected below depend.
EdgeBlend blend(double left, double right, double top, double bottom, double gamma = 2.2) {
    EdgeBlend b;
    b.enabled = true;
    b.left = left;
    b.right = right;
    b.top = top;
    b.bottom = bottom;
    b.gamma = gamma;
    return b;
}

}  // namespace

TEST(EdgeBlend, AlphaBytesAtSamplePoints) {
    struct Case {
        const char* name;
        EdgeBlend blend;
        int width;
        std::vector<int> alpha;
    };
    // A zone of 0.2 on 10 pixels covers two of them, with centres at 0.25 and 0.75 of the zone.
    // With curve 2 the brightness there is 0.5 * (2 * 0.25)^2 = 0.125 and, mirrored, 0.875. Gamma
    // 1 gives alpha 255 * (1 - 0.125) = 223 and 32; gamma 2.2 first raises the brightness to 1 /
    // 2.2, giving 0.389 and 0.941, hence 156 and 15.
    const Case cases[] = {
        {"left zone", blend(0.2, 0, 0, 0), 10, {156, 15, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"left zone, gamma 1", blend(0.2, 0, 0, 0, 1), 10, {223, 32, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"both halves", blend(0.5, 0.5, 0, 0), 4, {156, 15, 15, 156}},
        {"right zone mirrors left", blend(0, 0.2, 0, 0), 10, {0, 0, 0, 0, 0, 0, 0, 0, 15, 156}},
    };
    for (const auto& c : cases) {
        auto img = c.blend.overlayImage(c.width, 1);
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->format(), QImage::Format_RGBA8888_Premultiplied) << c.name;
        EXPECT_EQ(alphaRow(*img, 0), c.alpha) << c.name;
        // pixel() returns alpha in the top byte, so the mask leaves the colour, which must be
        // black even where the overlay is transparent.
        for (int i = 0; i < c.width; ++i) EXPECT_EQ(img->pixel(i, 0) & 0xFFFFFF, 0u) << c.name << " is black";
    }
}

TEST(EdgeBlend, CornerMultipliesRowAndColumnFactors) {
    // The brightness factors multiply, not the alphas: 0.3886 * 0.3886 = 0.151, and 255 * (1 -
    // 0.151) gives 216. Adding the two alphas of 156 would exceed 255.
    auto img = blend(0.2, 0, 0.2, 0).overlayImage(10, 10);
    ASSERT_TRUE(img);
    EXPECT_EQ(alphaRow(*img, 0)[0], 216);
    EXPECT_EQ(alphaRow(*img, 0)[5], 156);  // top zone only
    EXPECT_EQ(alphaRow(*img, 5)[0], 156);  // left zone only
    EXPECT_EQ(alphaRow(*img, 9)[9], 0);
}

TEST(EdgeBlend, NothingToDrawGivesNoPicture) {
    // The blend keeps a real zone, so the cleared flag alone must suppress the picture.
    EdgeBlend off = blend(0.2, 0, 0, 0);
    off.enabled = false;
    struct Case {
        const char* name;
        EdgeBlend blend;
        int width, height;
    };
    // An empty result tells the caller that there is nothing to draw. Negative zones count as no
    // zone, and 2^20 by 2^20 pixels would need 4 TiB at four bytes each, so that size is refused
    // too.
    const Case cases[] = {
        {"disabled", off, 10, 10},
        {"no zones", blend(0, 0, 0, 0), 10, 10},
        {"negative zones", blend(-0.2, -0.1, -1, 0), 10, 10},
        {"zero width", blend(0.2, 0, 0, 0), 0, 10},
        {"negative height", blend(0.2, 0, 0, 0), 10, -1},
        {"absurd size", blend(0.2, 0, 0, 0), 1 << 20, 1 << 20},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.blend.overlayImage(c.width, c.height)) << c.name;
}

TEST(EdgeBlend, JsonDefaultsAndRoundTrip) {
    EdgeBlend b = json::decode<EdgeBlend>(parse("{}"), "blend");
    EXPECT_EQ(b, EdgeBlend{});
    EXPECT_DOUBLE_EQ(b.gamma, 2.2);
    EXPECT_DOUBLE_EQ(b.curve, 2.0);
    EdgeBlend c = blend(0.1, 0.2, 0.3, 0.4, 1.8);
    c.curve = 3;
    // The seven keys are the enabled flag, four zones, gamma and curve. A new field changes this
    // count and should be added to the round trip as well.
    EXPECT_EQ(c.toJson().size(), 7u);
    EXPECT_EQ(json::decode<EdgeBlend>(c.toJson(), "blend"), c);
}

// ---- reference images ---------------------------------------------------------------

TEST(ReferenceImageCache, OrientationIsApplied) {
    QTemporaryDir dir;
    const QString path = dir.filePath("rotated.jpg");
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(Qt::green);
    // A JPEG whose EXIF says "rotate 90°": landscape pixels shown portrait.
    QImageWriter writer(path, "jpeg");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(img));
    auto out = ReferenceImageCache::decode(path);
    ASSERT_TRUE(out);
    // The stored pixels are 40 by 20; a decoder that ignored the orientation would return that
    // size unchanged.
    EXPECT_EQ(out->size(), QSize(20, 40));
}

// ---- mesh ---------------------------------------------------------------------------

TEST(WarpMesh, ControlPointsFollowThePerspective) {
    WarpMesh inset(3, 3, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 2);
    expectNear(inset.at(1, 1), {0.5, 0.5});
    // The middle row is not at 0.5, because the points follow the perspective. The top is 0.6 wide
    // and the bottom 1, so y = 0.6v / (1 - 0.4v), and v = 0.5 gives 0.3 / 0.8 = 0.375.
    WarpMesh trapezoid(3, 3, {{0.2, 0}, {0.8, 0}, {1, 1}, {0, 1}}, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(trapezoid.at(c, 1).y, 0.375, 1e-12);
    EXPECT_EQ(trapezoid.corners(), (Pts{{0.2, 0}, {0.8, 0}, {1, 1}, {0, 1}}));
}

// Three corners, corners on one line, coinciding corners and NaN give no perspective to follow.
// The mesh then keeps its requested 4 by 3 shape but spreads its points over the unit square, so
// it remains usable.
TEST(WarpMesh, DegenerateCornersGiveThePlainGrid) {
    const Pts cases[] = {
        {{0, 0}, {1, 0}, {1, 1}},
        {{0, 0.5}, {0.3, 0.5}, {0.6, 0.5}, {1, 0.5}},
        {{0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}, {0.4, 0.4}},
        {{0, 0}, {kNaN, 0}, {1, 1}, {0, 1}},
    };
    for (const auto& corners : cases) {
        WarpMesh m(4, 3, corners, 1);
        EXPECT_EQ(m.points, WarpMesh::unitSquareGrid(4, 3));
    }
}

TEST(WarpMesh, EvaluationAtBordersAndBeyond) {
    WarpMesh m(4, 3, {{0.05, 0.1}, {0.9, 0}, {1, 0.95}, {0, 1}}, 3);
    // Points are stored row by row, so index 5 in a mesh of four columns is column 1 of row 1, an
    // inner point.
    m.points[5] = {0.4, 0.6};  // bend the inside so smooth and bilinear differ
    const NormPoint br = m.at(3, 2);
    EXPECT_EQ(m.evaluate(1, 1, false), br);
    expectNear(m.evaluate(1, 1, true), br, 1e-12);
    // Parameters outside 0 to 1 are clamped separately: (5, -2) becomes (1, 0), the top right
    // corner, and (-1, 3) becomes (0, 1), the bottom left. The surface is not extrapolated.
    expectNear(m.evaluate(5, -2, true), m.at(3, 0), 1e-12);
    expectNear(m.evaluate(-1, 3, false), m.at(0, 2), 1e-12);
    // The spline passes through every control point.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) expectNear(m.evaluate(c / 3.0, r / 2.0, true), m.at(c, r), 1e-12);
    // Guards the checks above: they would also hold if the smooth flag were ignored, so the two
    // modes must differ somewhere between the control points.
    EXPECT_GT(std::abs(m.evaluate(0.4, 0.4, true).x - m.evaluate(0.4, 0.4, false).x), 1e-4);
}

// With two points per direction there are no further neighbours to bend the spline, so it must
// reduce to the bilinear surface.
TEST(WarpMesh, SmoothAndBilinearAgreeOnTwoByTwo) {
    WarpMesh m(2, 2, {{0.1, 0}, {0.9, 0.2}, {1, 1}, {0.05, 0.8}}, 2);
    for (double u : {0.0, 0.3, 0.5, 0.77, 1.0})
        for (double v : {0.0, 0.25, 0.6, 1.0}) expectNear(m.evaluate(u, v, true), m.evaluate(u, v, false), 1e-12);
}

TEST(WarpMesh, PieceCounts) {
    struct Case {
        const char* name;
        WarpMesh mesh;
        size_t pieces;
    };
    // The count is s * (columns - 1) times s * (rows - 1), with the smoothing s held between 1 and
    // 4. For 4x3 with smoothing 3 that is 9 * 6 = 54; smoothing 50 on 2x2 counts as 4 and gives 4
    // * 4 = 16.
    const Case cases[] = {
        {"5x4 smoothing 1", WarpMesh(5, 4, unitSquare(), 1), 12},
        {"4x3 smoothing 3", WarpMesh(4, 3, unitSquare(), 3), 54},
        {"3x3 smoothing 0 counts as 1", WarpMesh(3, 3, unitSquare(), 0), 4},
        {"9x9 smoothing 4", WarpMesh(9, 9, unitSquare(), 4), 1024},
        {"hand-made smoothing 50 is capped", WarpMesh(2, 2, unitSquare(), 50), 16},
    };
    for (const auto& c : cases) EXPECT_EQ(c.mesh.pieces().size(), c.pieces) << c.name;

    // The warp has no mesh of its own yet, so pieces() works from a default one. The 16 pieces
    // match a 3x3 mesh with smoothing 2, which is what switchTo creates.
    Warp w;
    w.kind = WarpKind::mesh;
    EXPECT_EQ(w.pieces(unitSquare()).size(), 16u);
}

TEST(WarpMesh, PiecesTileTheUnitSquareInOrder) {
    WarpMesh m(3, 2, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 1);
    auto pieces = m.pieces();
    ASSERT_EQ(pieces.size(), 2u);
    // The split at 0.5 comes from the three columns. Source and target list their corners in the
    // same order, so index i of one belongs to index i of the other.
    EXPECT_EQ(pieces[1].source, (Pts{{0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}}));
    EXPECT_EQ(pieces[1].target, (Pts{m.at(1, 0), m.at(2, 0), m.at(2, 1), m.at(1, 1)}));
}

// The pieces' corners are the surface's points exactly, smoothed or not, on
// meshes of every shape with points dragged off the grid.
TEST(WarpMesh, PieceCornersAreTheSurfaceEvaluatedExactly) {
    const struct {
        int columns, rows, smoothing;
    } meshes[] = {{2, 2, 2}, {3, 5, 3}, {9, 9, 4}, {9, 2, 4}, {4, 3, 1}};
    for (const auto& [columns, rows, smoothing] : meshes) {
        WarpMesh m(columns, rows, {{0.05, 0.02}, {0.97, 0.06}, {0.93, 0.95}, {0.02, 0.9}}, smoothing);
        // Moving every third point takes the mesh off a pure perspective, so pieces computed from
        // the corners alone would not match.
        for (size_t p = 0; p < m.points.size(); p += 3) m.points[p] = {m.points[p].x + 0.03, m.points[p].y - 0.02};
        const int s = std::max(smoothing, 1), nx = s * (columns - 1), ny = s * (rows - 1);
        const auto pieces = m.pieces();
        ASSERT_EQ(pieces.size(), size_t(nx * ny));
        for (int k = 0; k < ny; ++k)
            for (int t = 0; t < nx; ++t) {
                const auto& got = pieces[size_t(k * nx + t)].target;
                // Corners in the order of the piece, as steps on the subdivided grid: piece (t, k)
                // runs from column t to t + 1 and from row k to k + 1.
                const int corner[4][2] = {{t, k}, {t + 1, k}, {t + 1, k + 1}, {t, k + 1}};
                for (int c = 0; c < 4; ++c) {
                    const NormPoint want =
                        m.evaluate(double(corner[c][0]) / nx, double(corner[c][1]) / ny, smoothing > 1);
                    ASSERT_EQ(got[size_t(c)].x, want.x) << columns << "x" << rows << " piece " << k << "," << t;
                    ASSERT_EQ(got[size_t(c)].y, want.y) << columns << "x" << rows << " piece " << k << "," << t;
                }
            }
    }
}

TEST(WarpMesh, MalformedMeshHasNoPiecesInsteadOfReadingPastItsPoints) {
    WarpMesh m;
    // The fields are public, so the sizes can disagree with the point list, here 81 points claimed
    // and four held. pieces() then returns nothing and evaluate() hands back its parameters, which
    // leaves the picture unwarped.
    m.columns = 9;
    m.rows = 9;  // still only four points
    EXPECT_TRUE(m.pieces().empty());
    expectNear(m.evaluate(0.3, 0.7, true), {0.3, 0.7});
}

TEST(WarpMesh, ResizedKeepsTheSurface) {
    WarpMesh m(3, 3, {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}}, 2);
    // The requested size is clamped to 2 to 9 per direction, so 12 by 1 becomes 9 by 2, which is
    // 18 points. Point 4 of the first row lies at u = 4 / 8 = 0.5, where the old surface is
    // sampled.
    WarpMesh r = m.resized(12, 1);
    EXPECT_EQ(r.columns, 9);
    EXPECT_EQ(r.rows, 2);
    EXPECT_EQ(r.smoothing, 2);
    ASSERT_EQ(r.points.size(), 18u);
    expectNear(r.points.front(), {0.1, 0.1});
    expectNear(r.points.back(), {0.9, 0.9});
    expectNear(r.points[4], m.evaluate(0.5, 0, true));
}

TEST(WarpMesh, JsonClampsAndRepairs) {
    struct Case {
        const char* json;
        int columns, rows, smoothing;
    };
    // Numbers out of range are clamped to 2 to 9 columns and rows and 1 to 4 smoothing, and
    // missing ones take the defaults. 99999999999999 does not fit a 32-bit int, so it has to be
    // clamped before it is narrowed. A point list that is empty or absent is replaced by the plain
    // grid of the resulting size.
    const Case cases[] = {
        {R"({"columns":4,"rows":3,"points":[]})", 4, 3, 1},
        {R"({"columns":1})", 2, 2, 1},
        {R"({"columns":40,"rows":-3,"smoothing":7})", 9, 2, 4},
        {R"({"smoothing":0})", 2, 2, 1},
        {R"({"columns":99999999999999})", 9, 2, 1},
    };
    for (const auto& c : cases) {
        WarpMesh m = json::decode<WarpMesh>(parse(c.json), "mesh");
        EXPECT_EQ(m.columns, c.columns) << c.json;
        EXPECT_EQ(m.rows, c.rows) << c.json;
        EXPECT_EQ(m.smoothing, c.smoothing) << c.json;
        EXPECT_EQ(m.points, WarpMesh::unitSquareGrid(c.columns, c.rows)) << c.json;
    }
    // Repair covers values, not types: a number given as text and a point without y are refused,
    // so such a mesh is not silently replaced.
    EXPECT_THROW(json::decode<WarpMesh>(parse(R"({"columns":"4"})"), "mesh"), DecodeError);
    EXPECT_THROW(json::decode<WarpMesh>(parse(R"({"points":[{"x":0}]})"), "mesh"), DecodeError);

    WarpMesh bent(3, 2, {{0.1, 0}, {0.9, 0.2}, {1, 1}, {0.05, 0.8}}, 3);
    EXPECT_EQ(json::decode<WarpMesh>(bent.toJson(), "mesh"), bent);
}

// ---- polygon ------------------------------------------------------------------------

namespace {

// Source and target are the same point, so the result warps nothing and a triangulation test can
// work with one set of coordinates.
WarpPolygon polygonOf(const Pts& pts) {
    WarpPolygon p;
    for (const auto& q : pts) p.points.push_back({q, q});
    return p;
}

using Tris = std::vector<std::array<int, 3>>;

}  // namespace

TEST(WarpPolygon, Triangulation) {
    struct Case {
        const char* name;
        Pts points;
        Tris triangles;
    };
    // A triangle names the previous, current and next vertex of an ear. On the square {3, 0, 1}
    // cuts off vertex 0 and leaves {1, 2, 3}. The reversed square gives the same indices, so
    // winding does not affect the result. Three collinear points still yield their flat triangle,
    // while two points yield none.
    const Case cases[] = {
        {"unit square", unitSquare(), {{3, 0, 1}, {1, 2, 3}}},
        {"unit square reversed", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, {{3, 0, 1}, {1, 2, 3}}},
        {"extra point on top side", {{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}}, {{4, 0, 1}, {4, 1, 2}, {2, 3, 4}}},
        {"three collinear points", {{0, 0}, {0.5, 0}, {1, 0}}, {{0, 1, 2}}},
        {"two points", {{0, 0}, {1, 1}}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(polygonOf(c.points).triangles(), c.triangles) << c.name;
}

TEST(WarpPolygon, TriangleCountsWhicheverWayRound) {
    const Pts pentagon = {{0.5, 0}, {1, 0.4}, {0.8, 1}, {0.2, 1}, {0, 0.4}};
    // The corner at (0.5, 0.5) is reflex, so a fan from an arbitrary vertex could leave the shape;
    // the pentagon is convex.
    const Pts ell = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {1, 0.5}, {1, 1}, {0, 1}};
    for (const Pts& shape : {pentagon, ell}) {
        Pts reversed(shape.rbegin(), shape.rend());
        const size_t expected = shape.size() - 2;
        for (const Pts& pts : {shape, reversed}) {
            auto tris = polygonOf(pts).triangles();
            EXPECT_EQ(tris.size(), expected);
            // Together the triangles cover the polygon's area exactly once.
            double area = 0;
            for (const auto& t : tris) {
                const NormPoint a = pts[size_t(t[0])], b = pts[size_t(t[1])], c = pts[size_t(t[2])];
                // Half the absolute cross product of two sides. Overlapping triangles would push
                // the sum above the polygon's area, and a gap would leave it below.
                area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
            }
            double shoelace = 0;
            for (size_t k = 0; k < pts.size(); ++k) {
                const NormPoint a = pts[k], b = pts[(k + 1) % pts.size()];
                // The sum is positive for one winding and negative for the other, so its absolute
                // value is taken before the comparison.
                shoelace += a.x * b.y - b.x * a.y;
            }
            EXPECT_NEAR(area, std::abs(shoelace) / 2, 1e-12);
        }
    }
}

TEST(WarpPolygon, SelfCrossingPolygonIsStillClosed) {
    // A bow tie of six points: ear clipping stops early, the rest is fanned.
    const Pts cross = {{0, 0}, {1, 1}, {1, 0.5}, {1, 0}, {0, 1}, {0, 0.5}};
    auto tris = polygonOf(cross).triangles();
    // Six points still give 6 - 2 = 4 triangles. The set below adds that no vertex was dropped on
    // the way from clipping to fanning.
    EXPECT_EQ(tris.size(), 4u);
    std::set<int> used;
    for (const auto& t : tris) used.insert(t.begin(), t.end());
    EXPECT_EQ(used.size(), 6u);
}

TEST(WarpPolygon, HugePolygonsAreFannedInsteadOfClipped) {
    // A comb: every other point reflex, the worst case for ear clipping.
    Pts comb;
    const int teeth = 2000;
    for (int i = 0; i < teeth; ++i) {
        comb.push_back({double(i) / teeth, 0});
        comb.push_back({(i + 0.5) / teeth, 0.9});
    }
    comb.push_back({1, 1});
    comb.push_back({0, 1});
    // 2000 teeth give 4000 points and the two bottom corners make 4002, so 4000 triangles are
    // expected. A fan shares vertex 0, running from {0, 1, 2} to {0, 4000, 4001}; those two
    // triangles show that the fan was used.
    auto tris = polygonOf(comb).triangles();
    ASSERT_EQ(tris.size(), comb.size() - 2);
    EXPECT_EQ(tris.front(), (std::array<int, 3>{0, 1, 2}));
    EXPECT_EQ(tris.back(), (std::array<int, 3>{0, int(comb.size()) - 2, int(comb.size()) - 1}));
}

TEST(WarpPolygon, PiecesCarrySourceAndTargetOfEachTriangle) {
    // The default polygon pairs the unit square's corners with the given targets. The first
    // triangle is {3, 0, 1}, so its piece starts at the bottom left, source (0, 1) and target (0,
    // 0.9).
    WarpPolygon p = WarpPolygon::defaultFor({{0.1, 0}, {0.9, 0.1}, {1, 1}, {0, 0.9}});
    auto pieces = p.pieces();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].source, (Pts{{0, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(pieces[0].target, (Pts{{0, 0.9}, {0.1, 0}, {0.9, 0.1}}));
    EXPECT_EQ(pieces[1].source, (Pts{{1, 0}, {1, 1}, {0, 1}}));
}

TEST(WarpPolygon, JsonRepairsShortPolygonsAndRequiresBothPoints) {
    // An empty or missing list becomes the four-point identity, but a point without its target is
    // an error, since guessing one would change the warp.
    EXPECT_EQ(json::decode<WarpPolygon>(parse(R"({"points":[]})"), "p"), WarpPolygon::identity());
    EXPECT_EQ(json::decode<WarpPolygon>(parse("{}"), "p").points.size(), 4u);
    EXPECT_THROW(json::decode<WarpPolygon>(parse(R"({"points":[{"source":{"x":0,"y":0}}]})"), "p"), DecodeError);
    // A triangle is valid as it stands. Moving one target away from its source lets the round trip
    // notice if the two were swapped or merged.
    WarpPolygon tri = polygonOf({{0, 0}, {1, 0}, {0.5, 1}});
    tri.points[1].target = {0.8, 0.1};
    EXPECT_EQ(json::decode<WarpPolygon>(tri.toJson(), "p"), tri);
}

// ---- warp ---------------------------------------------------------------------------

TEST(Warp, PiecesOfEachKind) {
    const Pts corners = {{0.1, 0}, {0.9, 0.1}, {1, 1}, {0, 0.9}};
    // A new warp has the corners kind and no mesh or polygon. Changing the kind alone is enough
    // below: pieces() builds a default shape from the corners without needing switchTo first.
    Warp w;
    auto pin = w.pieces(corners);
    ASSERT_EQ(pin.size(), 1u);
    EXPECT_EQ(pin[0].source, unitSquare());
    EXPECT_EQ(pin[0].target, corners);

    w.kind = WarpKind::polygon;
    auto halves = w.pieces(corners);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_EQ(halves[0].source, (Pts{{0, 1}, {0, 0}, {1, 0}}));
    EXPECT_EQ(halves[1].source, (Pts{{1, 0}, {1, 1}, {0, 1}}));

    w.kind = WarpKind::mesh;
    auto mesh = w.pieces(corners);
    ASSERT_EQ(mesh.size(), 16u);
    // The first piece's top left and the last piece's bottom right must land on the given corners,
    // which shows that the default mesh was built from them.
    expectNear(mesh.front().target[0], corners[0], 1e-12);
    expectNear(mesh.back().target[2], corners[2], 1e-12);
}

TEST(Warp, Outlines) {
    const Pts corners = {{0.1, 0}, {0.9, 0.1}, {1, 1}, {0, 0.9}};
    Warp w;
    EXPECT_EQ(w.outline(corners), corners);
    w.kind = WarpKind::mesh;
    EXPECT_EQ(w.outline(corners), corners);  // no mesh yet
    w.mesh = WarpMesh(3, 3, corners, 1);
    // The outline walks the border points clockwise from the top left and skips the centre: 2 * (3
    // + 3) - 4 = 8. Index 2 is the top right, 3 the middle of the right side, and 7 the middle of
    // the left side, just before the start.
    auto ring = w.outline(corners);
    ASSERT_EQ(ring.size(), 8u);
    EXPECT_EQ(ring[2], w.mesh->at(2, 0));
    EXPECT_EQ(ring[3], w.mesh->at(2, 1));
    EXPECT_EQ(ring[7], w.mesh->at(0, 1));
    w.mesh = WarpMesh(2, 2, corners, 1);
    auto four = w.outline(corners);
    ASSERT_EQ(four.size(), 4u);
    for (size_t i = 0; i < 4; ++i) expectNear(four[i], corners[i], 1e-12);
    w.kind = WarpKind::polygon;
    // A polygon that is present but has no points gives an empty outline; it does not fall back to
    // the corners as an absent mesh does.
    w.polygon = WarpPolygon{};
    EXPECT_TRUE(w.outline(corners).empty());
}

TEST(Warp, SwitchingKindKeepsTheOtherKindsData) {
    const Pts corners = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
    Warp w;
    w.switchTo(WarpKind::mesh, corners);
    ASSERT_TRUE(w.mesh);
    EXPECT_EQ(w.mesh->columns, 3);
    EXPECT_EQ(w.mesh->smoothing, 2);
    // Index 4 is the centre of the 3x3 mesh. The moved point marks this mesh, so a rebuilt one
    // would be recognised.
    w.mesh->points[4] = {0.3, 0.3};
    w.switchTo(WarpKind::polygon, corners);
    ASSERT_TRUE(w.polygon);
    EXPECT_EQ(w.polygon->points[2].target, corners[2]);
    w.switchTo(WarpKind::corners, corners);
    // Different corners are passed on purpose: switchTo creates a shape only when there is none,
    // so the edited centre must survive the detour through the other kinds.
    w.switchTo(WarpKind::mesh, unitSquare());
    EXPECT_EQ(w.mesh->points[4], (NormPoint{0.3, 0.3}));
}

TEST(Warp, JsonKindIsLenientButNestedRecordsAreNot) {
    // An unknown kind, whether text or number, falls back to corners and the nested shapes are
    // still read. A mesh of the wrong JSON type throws, because ignoring it would lose the stored
    // shape unnoticed.
    Warp w = json::decode<Warp>(parse(R"({"kind":"spiral","mesh":{"columns":3,"rows":3},"polygon":{"points":[]}})"),
                                "warp");
    EXPECT_EQ(w.kind, WarpKind::corners);
    ASSERT_TRUE(w.mesh);
    EXPECT_EQ(w.mesh->columns, 3);
    ASSERT_TRUE(w.polygon);
    EXPECT_EQ(json::decode<Warp>(parse(R"({"kind":3})"), "warp").kind, WarpKind::corners);
    EXPECT_EQ(json::decode<Warp>(parse("{}"), "warp"), Warp{});
    EXPECT_THROW(json::decode<Warp>(parse(R"({"mesh":[]})"), "warp"), DecodeError);

    Json plain = Warp{}.toJson();
    // A mesh or polygon that is not set is left out of the JSON instead of being written as null.
    // The last round trip has both present.
    EXPECT_EQ(plain, parse(R"({"kind":"corners"})"));
    w.kind = WarpKind::mesh;
    EXPECT_EQ(json::decode<Warp>(w.toJson(), "warp"), w);
}
