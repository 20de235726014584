// `zevor-probe layout`: what reviewers see of the layout readers.
#include "PsdWriter.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The code stays -1 until the process has finished, a value that none of the expected exit codes
// 0, 1 and 2 can be mistaken for.
struct ProbeRun {
    int code = -1;
    QByteArray out, err;
};

// Runs the probe as a separate process with "layout" put before the arguments, and collects exit
// code, output and last error line.
ProbeRun probe(const QStringList& args) {
    QProcess p;
    p.start(ZEVOR_PROBE, QStringList{"layout"} + args);
    ProbeRun r;
    // After two minutes the run counts as failed and returns with code -1, so a hanging probe
    // fails its test instead of stopping the suite.
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    // The last line: Qt may warn about its environment before.
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    r.err = lines.isEmpty() ? QByteArray() : lines.last();
    return r;
}

}  // namespace

TEST(ProbeLayout, PsdListsTheLayersOfAnImageMagickFileAndWritesItsPicture) {
    const QString convert = QStandardPaths::findExecutable("convert");
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString psd = dir.filePath("layers.psd");
    // The second picture is 20 × 10 and placed at (7, 9). It becomes the one layer, while the 64 ×
    // 48 gradient gives the canvas.
    ASSERT_EQ(QProcess::execute(convert, {"-size", "64x48", "gradient:red-blue", "(", "-size", "20x10",
                                          "gradient:green-yellow", "-set", "page", "+7+9", ")", psd}), 0);
    ProbeRun r = probe({"psd", psd});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(doc["width"].toInt(), 64);
    EXPECT_EQ(doc["height"].toInt(), 48);
    const QJsonArray layers = doc["layers"].toArray();
    ASSERT_EQ(layers.size(), 1);
    const QJsonObject l = layers[0].toObject();
    EXPECT_EQ(l["left"].toInt(), 7);
    EXPECT_EQ(l["top"].toInt(), 9);
    // Edges, not sizes: 7 + 20 = 27, and the bottom is 9 + 10 = 19.
    EXPECT_EQ(l["right"].toInt(), 27);
    EXPECT_EQ(l["bottom"].toInt(), 19);
    EXPECT_TRUE(l["visible"].toBool());
    // A layer without a vector mask is written with a null outline, which differs from an empty
    // list of points.
    EXPECT_TRUE(l["outline"].isNull());
    EXPECT_TRUE(l["groups"].toArray().isEmpty());

    const QString png = dir.filePath("out.png");
    r = probe({"psd-picture", psd, png});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "immagine 64x48\n");
    const QImage img(png);
    ASSERT_EQ(img.size(), QSize(64, 48));
    // Column 32 lies to the right of the small layer, which ends at 27, so both samples show the
    // background gradient alone.
    EXPECT_GT(qRed(img.pixel(32, 0)), 200);   // red at the top
    EXPECT_GT(qBlue(img.pixel(32, 47)), 200);  // blue at the bottom
}

TEST(ProbeLayout, OutlinesGroupsAndErrors) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    psdtest::Document d;
    // File order runs from the bottom up, so the group's end marker comes before its contents and
    // the folder that names it comes last. The quotes in the name test the escaping in the JSON
    // output.
    d.layers = {psdtest::groupEnd(), psdtest::pixels("Led \"A\"", 0, 0, 10, 10), psdtest::folder("Palco")};
    d.layers[1].mask = {{psdtest::corner(10, 10), psdtest::corner(90, 10), psdtest::corner(90, 70)}};
    const QString psd = dir.filePath("a.psd");
    QFile f(psd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(psdtest::write(d));
    // Closing flushes the buffer; the probe is another process and would otherwise read an
    // incomplete file.
    f.close();
    ProbeRun r = probe({"psd", psd});
    ASSERT_EQ(r.code, 0);
    // The group's two markers are not listed as layers. The folder is top-most in the file, yet
    // the first entry is the pixel layer.
    const QJsonObject layer = QJsonDocument::fromJson(r.out).object()["layers"].toArray()[0].toObject();
    EXPECT_EQ(layer["name"].toString(), QStringLiteral("Led \"A\""));
    EXPECT_EQ(layer["groups"].toArray(), QJsonArray{"Palco"});
    EXPECT_EQ(layer["outline"].toArray().size(), 3);
    // Photoshop paths store coordinates as fixed-point fractions of the canvas, so 90 comes back
    // with a tiny rounding error.
    EXPECT_NEAR(layer["outline"].toArray()[1].toArray()[0].toDouble(), 90, 1e-5);

    const QString bad = dir.filePath("bad.psd");
    QFile b(bad);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    b.write("8BPS\0\x03", 6);
    b.close();
    r = probe({"psd", bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(QString::fromUtf8(r.err).trimmed(), QStringLiteral("Il file non è un documento Photoshop."));
    r = probe({"psd-picture", bad, dir.filePath("x.png")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), "Immagine non leggibile");
    // A missing argument gives 2, apart from the 1 used for files that can't be read.
    EXPECT_EQ(probe({"psd"}).code, 2);
}

TEST(ProbeLayout, SvgNumbersAndPath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString svg = dir.filePath("a.svg");
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The view box starts at (100, 100), which must be subtracted first: (500 - 100) / 800 = 0.5
    // for x. The width has no offset: 80 / 800 = 0.1.
    f.write(R"(<svg viewBox="100 100 800 600"><rect id="Uno" x="500" y="400" width="80" height="60"/></svg>)");
    f.close();
    ProbeRun r = probe({"svg", svg});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(r.out).object();
    EXPECT_EQ(doc["width"].toDouble(), 800);
    const QJsonObject screen = doc["screens"].toArray()[0].toObject();
    EXPECT_EQ(screen["name"].toString(), "Uno");
    EXPECT_EQ(screen["frame"].toObject()["x"].toDouble(), 0.5);
    EXPECT_NEAR(screen["frame"].toObject()["width"].toDouble(), 0.1, 1e-12);
    EXPECT_EQ(screen["colorIndex"].toInt(), 0);
    // Points are in drawing units measured from the view box corner, so (500, 400) becomes (400,
    // 300). The raw text is compared to fix the number format too.
    EXPECT_TRUE(r.out.contains("\"points\": [[400, 300], [480, 300], [480, 360], [400, 360]]")) << r.out.toStdString();

    // Numbers may touch: a minus or a second point starts a new one, so "3.5.5" gives 3.5 and 0.5.
    // 1e999 overflows and is left out, while the numbers after it are still read.
    r = probe({"numbers", "10-5 3.5.5 1e+3 1e999 0.1"});
    EXPECT_EQ(r.out, "10\n-5\n3.5\n0.5\n1000\n0.1\n");
    // Pairs after the first repeat the command. The small l is relative, so (10, 10) moves to (20,
    // 10), (20, 20) and (10, 20); pairs after M are absolute lines. The second path is listed
    // without being closed.
    r = probe({"path", "m10 10 l10 0 0 10 -10 0 z M0 0 1 0 1 1"});
    EXPECT_EQ(r.out, "[[10, 10], [20, 10], [20, 20], [10, 20]]\n[[0, 0], [1, 0], [1, 1]]\n");

    // Opening with WriteOnly empties the file, so nothing of the valid drawing is left behind the
    // broken one.
    f.open(QIODevice::WriteOnly);
    f.write("<svg><rect");
    f.close();
    r = probe({"svg", svg});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.trimmed(), "File SVG non valido");
}
