// psd-tools reads every fixture of the test-side writer independently; names,
// bounds, visibility, groups and vector-mask outlines must agree with ours.
#include "PsdWriter.h"
#include "layout/readers/PSDDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;
using psdtest::corner;
using psdtest::pixels;

namespace {

// Later documents are copies of earlier ones with another version, depth or key, so a change to
// "groups" or "masks" also reaches those built from them. The names become file names and have to
// be distinct.
std::vector<std::pair<QString, psdtest::Document>> fixtures() {
    using psdtest::folder;
    using psdtest::groupEnd;
    std::vector<std::pair<QString, psdtest::Document>> out;
    const std::vector<psdtest::Knot> rect = {corner(10, 10), corner(90, 10), corner(90, 70), corner(10, 70)};
    std::vector<psdtest::Knot> curved = rect;
    // Two handles bend the top edge; the third bends the bottom edge from one end alone, as its
    // other handle stays on the anchor.
    curved[0].after = {30, 0};
    curved[1].before = {70, 0};
    curved[2].after = {95, 75};

    psdtest::Document groups;
    // "Led centrale" lies in Inner within Outer, "Nascosto" in Outer alone, and the first and last
    // layers in no group.
    groups.layers = {pixels("Fondo", 0, 0, 100, 80), groupEnd(), groupEnd(), pixels("Led centrale", 20, 10, 60, 40),
                     folder("Inner"), pixels("Nascosto", -5, -6, 120, 90), folder("Outer", false),
                     pixels("Caf\x8E", 1, 2, 3, 4)};
    groups.layers[5].flags = 0x02;
    // The tick does not exist in Mac Roman, so this name can come from the Unicode block alone.
    groups.layers[3].unicode = QStringLiteral("Led centrale ✓");
    groups.layers[7].flags = 0x08;
    out.emplace_back("groups", groups);

    psdtest::Document masks;
    masks.layers = {pixels("Retto", 10, 10, 90, 70), pixels("Curvo", 10, 0, 95, 75), pixels("Due", 0, 0, 100, 80)};
    masks.layers[0].mask = {rect};
    masks.layers[1].mask = {curved};
    masks.layers[2].mask = {{corner(1, 1), corner(5, 1), corner(5, 5)}, rect};
    out.emplace_back("masks", masks);

    psdtest::Document large = groups;
    large.version = 2;
    large.layers.push_back(masks.layers[1]);
    out.emplace_back("large", large);

    psdtest::Document deep;
    deep.depth = 16;
    // Stores the layers in a global block instead of the ordinary section, as 16-bit files do.
    deep.globalKey = "Lr16";
    deep.layers = masks.layers;
    deep.layers.push_back(pixels("Alto", 3, 4, 50, 60));
    out.emplace_back("deep", deep);

    psdtest::Document deepLarge = deep;
    deepLarge.version = 2;
    out.emplace_back("deep-large", deepLarge);

    psdtest::Document packed = masks;
    packed.packBits = true;
    packed.negativeCount = true;
    // The size must match the document's default canvas. The comparison below covers the layers
    // and not these pixels; the picture is there so that both readers meet a file with compressed,
    // transparent image data.
    QImage picture(100, 80, QImage::Format_ARGB32);
    picture.fill(QColor(200, 30, 40, 128));
    packed.merged = picture;
    out.emplace_back("packbits", packed);
    return out;
}

// Both sides list the layers top-most first and are compared by index. A failed ASSERT ends this
// comparison alone, and the caller goes on with its next file.
void compareWithPsdTools(const QString& python, const QString& path, const std::string& what) {
    QProcess p;
    p.start(python, {ZEVOR_SOURCE_DIR "/tests/layout/readers/psd_tools_layers.py", path});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << what << ": " << p.readAllStandardError().toStdString();
    // Output that is not JSON gives an empty object, whose width and height read as 0, so it shows
    // up as a mismatch and does not pass unnoticed.
    const QJsonObject theirs = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    const PSDDocument ours = PSDDocument::read(path);
    EXPECT_EQ(theirs["width"].toInt(), ours.width) << what;
    EXPECT_EQ(theirs["height"].toInt(), ours.height) << what;
    const QJsonArray layers = theirs["layers"].toArray();
    // Has to hold before the loop, which uses our index on their list.
    ASSERT_EQ(size_t(layers.size()), ours.layers.size()) << what;
    for (size_t i = 0; i < ours.layers.size(); ++i) {
        const QJsonObject t = layers[qsizetype(i)].toObject();
        const PSDLayer& o = ours.layers[i];
        EXPECT_EQ(t["name"].toString(), o.name) << what << " " << i;
        EXPECT_EQ(t["left"].toInt(), o.left) << what << " " << i;
        EXPECT_EQ(t["top"].toInt(), o.top) << what << " " << i;
        EXPECT_EQ(t["right"].toInt(), o.right) << what << " " << i;
        EXPECT_EQ(t["bottom"].toInt(), o.bottom) << what << " " << i;
        EXPECT_EQ(t["visible"].toBool(), o.visible) << what << " " << i;
        QStringList groups;
        for (const auto& g : t["groups"].toArray()) groups << g.toString();
        EXPECT_EQ(groups, ours.groupPath(o)) << what << " " << i;
        // Whether there is an outline must agree before its points are compared; a layer without
        // one on both sides is finished here.
        ASSERT_EQ(t["outline"].isNull(), !o.outline) << what << " " << i;
        if (!o.outline) continue;
        const QJsonArray pts = t["outline"].toArray();
        // The number of points must agree as well, so a change in how curves are divided has to be
        // made in the Python script too.
        ASSERT_EQ(size_t(pts.size()), o.outline->size()) << what << " " << i;
        for (size_t k = 0; k < o.outline->size(); ++k) {
            // Tighter than the tolerance against hand-written values, because both sides start
            // from the same stored numbers.
            EXPECT_NEAR(pts[qsizetype(k)][0].toDouble(), (*o.outline)[k].x(), 1e-6) << what << " " << i;
            EXPECT_NEAR(pts[qsizetype(k)][1].toDouble(), (*o.outline)[k].y(), 1e-6) << what << " " << i;
        }
    }
}

}  // namespace

TEST(PSDDocumentAgainstPsdTools, EveryFixtureAgrees) {
    const QString python = QStringLiteral("/usr/bin/python3");
    // Anything but 0 skips the test, including the negative result QProcess gives when Python
    // itself cannot be started.
    if (QProcess::execute(python, {"-c", "import psd_tools"}) != 0) GTEST_SKIP() << "python3-psd-tools is not installed";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // ZEVOR_PSD_FIXTURES keeps the files (the fuzzer's seeds are made so).
    const QString dir = qEnvironmentVariable("ZEVOR_PSD_FIXTURES", temp.path());
    QDir().mkpath(dir);
    for (const auto& [name, doc] : fixtures()) {
        const QString path = dir + "/" + name + (doc.version == 2 ? ".psb" : ".psd");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(psdtest::write(doc));
        // Python runs as another process and would miss whatever is still in the buffer.
        f.close();

        compareWithPsdTools(python, path, name.toStdString());
    }
}

TEST(PSDDocumentAgainstPsdTools, ImageMagickFilesAgree) {
    const QString python = QStringLiteral("/usr/bin/python3");
    const QString convert = QStandardPaths::findExecutable("convert");
    if (QProcess::execute(python, {"-c", "import psd_tools"}) != 0) GTEST_SKIP() << "python3-psd-tools is not installed";
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QString name : {"layers.psd", "large.psb"}) {
        const QString path = dir.filePath(name);
        const QString out = name.endsWith(".psb") ? "psb:" + path : path;
        // The first gradient is the merged picture, and the two in brackets become layers. One
        // starts at -4 and reaches down to row 50 on a canvas of 48, so bounds beyond two sides of
        // the canvas are compared as well.
        ASSERT_EQ(QProcess::execute(convert, {"-size", "64x48", "gradient:red-blue", "(", "-size", "20x10",
                                              "gradient:green-yellow", "-set", "page", "+7+9", ")", "(", "-size",
                                              "30x20", "gradient:white-black", "-set", "page", "-4+30", ")", out}),
                  0);
        compareWithPsdTools(python, path, name.toStdString());
        // Agreement alone would also hold if both readers found no layers.
        EXPECT_EQ(PSDDocument::read(path).layers.size(), 2u);
    }
}
