// The merged picture of Photoshop files through QImageReader, against the
// test-side writer and against ImageMagick.
#include "PsdWriter.h"
#include "layout/readers/PSDDocument.h"
#include "layout/readers/PSDPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zevor;

namespace {

class PSDPicture : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. QImageReader finds the handler through this
    // registration, so tests that read pictures must use TEST_F with this class.
    static void SetUpTestSuite() { registerPSDPictureFormat(); }
};

// Values depend on the position alone, so swapped channels, rows or columns change the picture.
// The products wrap at 256: at x = 7 red is 259 & 0xff, or 3. Pixel 1,0 has red 37, green 0, blue
// 200 and, with alpha, an alpha of 1, a value the transparency test relies on.
QImage pattern(int w, int h, bool alpha) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba((x * 37) & 0xff, (y * 91) & 0xff, x < w / 2 ? 200 : (x * y) & 0xff,
                                     alpha ? (x + y * 7) & 0xff : 255));
    return img;
}

// Answers a null image when reading fails. Without a format the handler has to be found from the
// content; with one, that handler is asked for by name. The data is set before the buffer is
// opened because QBuffer refuses it afterwards.
QImage readBytes(const QByteArray& bytes, const QByteArray& format = {}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}

// Same colour and alpha in every pixel, whatever the two formats.
void expectSamePixels(const QImage& a, const QImage& b, const char* what) {
    // A failed ASSERT leaves this helper and not the test that called it, so a loop over cases
    // goes on to the next one.
    ASSERT_FALSE(a.isNull()) << what;
    ASSERT_FALSE(b.isNull()) << what;
    ASSERT_EQ(a.size(), b.size()) << what;
    // Sixteen bits per channel hold both depths without loss: an 8-bit value v becomes v times
    // 257.
    const QImage ca = a.convertToFormat(QImage::Format_RGBA64), cb = b.convertToFormat(QImage::Format_RGBA64);
    int differ = 0;
    QString first;
    for (int y = 0; y < ca.height(); ++y)
        for (int x = 0; x < ca.width(); ++x) {
            const QRgba64 p = ca.pixelColor(x, y).rgba64(), q = cb.pixelColor(x, y).rgba64();
            if (p == q) continue;
            // Counts the differing pixels but describes the first one alone, which keeps the
            // message short when a whole picture is wrong.
            if (!differ++)
                first = QStringLiteral("%1,%2: %3 %4 %5 %6 against %7 %8 %9 %10")
                            .arg(x).arg(y).arg(p.red()).arg(p.green()).arg(p.blue()).arg(p.alpha())
                            .arg(q.red()).arg(q.green()).arg(q.blue()).arg(q.alpha());
        }
    EXPECT_EQ(differ, 0) << what << " first at " << first.toStdString();
}

// Colour within the rounding of a blended value: one level of the stored
// colour grows by the inverse of alpha when the white is taken out again.
void expectNearPixels(const QImage& a, const QImage& b, int levels, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    // The first image's depth decides the unit of comparison: levels of 65535 for a 64-bit
    // picture, otherwise levels of 255, taken as the high byte.
    const bool wide = a.depth() == 64;
    double worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgba64 p = a.pixelColor(x, y).rgba64(), q = b.pixelColor(x, y).rgba64();
            // Alpha is not blended and gets no tolerance beyond its lower 8 bits.
            ASSERT_EQ(p.alpha() >> 8, q.alpha() >> 8) << what;
            // A fully transparent pixel has no colour to recover, and the next division would be
            // by zero.
            if (q.alpha() == 0) continue;
            auto level = [&](quint16 v) { return wide ? double(v) : double(v >> 8); };
            // With an 8-bit alpha of 128, widened to 32896, half a level grows to about 1, so one
            // level plus that allows about 2. With an alpha of 1 it grows to 127.5.
            const double allowed = levels + 0.5 * 65535.0 / q.alpha();
            // The worst error is kept as a share of what its own pixel allows, so one limit of 1.0
            // serves every alpha.
            for (auto [u, v] : {std::pair{p.red(), q.red()}, {p.green(), q.green()}, {p.blue(), q.blue()}})
                worst = std::max(worst, std::abs(level(u) - level(v)) / allowed);
        }
    EXPECT_LE(worst, 1.0) << what;
}

QString convertTool() { return QStandardPaths::findExecutable("convert"); }

bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    // The wait also fails if the program cannot be started. The exit status is looked at before
    // the exit code because the code means nothing after a crash. On failure `out` is left as it
    // was.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return false;
    }
    if (out) *out = p.readAllStandardOutput();
    return true;
}

}  // namespace

TEST_F(PSDPicture, FormatsAreKnown) {
    const auto formats = QImageReader::supportedImageFormats();
    EXPECT_TRUE(formats.contains("psd"));
    EXPECT_TRUE(formats.contains("psb"));
}

TEST_F(PSDPicture, WriterPicturesReadBack) {
    struct Case {
        const char* what;
        int version, depth;
        bool packBits, alpha;
    } cases[] = {
        {"raw 8-bit", 1, 8, false, false},       {"PackBits 8-bit", 1, 8, true, false},
        {"large PackBits", 2, 8, true, false},  {"raw 8-bit alpha", 1, 8, false, true},
        {"PackBits alpha", 1, 8, true, true},    {"raw 16-bit", 1, 16, false, false},
        {"large 16-bit PackBits alpha", 2, 16, true, true},
    };
    for (const auto& c : cases) {
        psdtest::Document d;
        d.version = c.version;
        d.depth = c.depth;
        d.packBits = c.packBits;
        d.width = 37;
        d.height = 21;
        d.merged = pattern(d.width, d.height, c.alpha);
        d.layers = {psdtest::pixels("Fondo", 0, 0, 37, 21)};
        // The sign of the layer count says whether the fourth channel is transparency, so it has
        // to follow the case's alpha.
        d.negativeCount = c.alpha;
        const QImage img = readBytes(psdtest::write(d));
        // Transparent pictures are stored blended with white, and rounding makes the way back
        // inexact. Opaque ones go through no such step and must match exactly.
        if (c.alpha) expectNearPixels(img, *d.merged, c.depth == 8 ? 1 : 2, c.what);
        else expectSamePixels(img, *d.merged, c.what);
        EXPECT_EQ(img.hasAlphaChannel(), c.alpha) << c.what;
        // Sixteen-bit samples must not be reduced to 8 bits on the way.
        if (c.depth == 16) EXPECT_EQ(img.depth(), 64) << c.what;
    }
}

TEST_F(PSDPicture, ExtraChannelIsTransparencyOnlyWithANegativeLayerCount) {
    struct Case {
        const char* what;
        bool negative;
        QByteArray globalKey;
        bool noLayers;
        bool alpha;
    } cases[] = {
        {"negative count", true, {}, false, true},
        {"positive count: a saved selection", false, {}, false, false},
        {"negative count in a global block", true, "Lr16", false, true},
        {"positive count in a global block", false, "Lr16", false, false},
        {"no layers", false, {}, true, false},
    };
    for (const auto& c : cases) {
        psdtest::Document d;
        d.width = 6;
        d.height = 5;
        // The picture has a fourth channel in each case; what varies is whether the file declares
        // it to be transparency. Without layers the count is 0, which has no sign, so the channel
        // is ignored.
        d.merged = pattern(6, 5, true);
        if (!c.noLayers) d.layers = {psdtest::pixels("Fondo", 0, 0, 6, 5)};
        d.negativeCount = c.negative;
        d.globalKey = c.globalKey;
        const QImage img = readBytes(psdtest::write(d));
        ASSERT_FALSE(img.isNull()) << c.what;
        EXPECT_EQ(img.hasAlphaChannel(), c.alpha) << c.what;
        // The pattern's alpha at 1,0 is 1. If the channel is a saved selection the pixel must be
        // opaque instead, at 255.
        EXPECT_EQ(qAlpha(img.pixel(1, 0)), c.alpha ? 1 : 255) << c.what;
    }
}

TEST_F(PSDPicture, OtherFilesAreNotReadable) {
    psdtest::Document d;
    d.width = 8;
    d.height = 4;
    d.merged = pattern(8, 4, false);
    const QByteArray good = psdtest::write(d);
    // Overwrites bytes in a copy of the good file and keeps its length, so a case differs from a
    // readable file in a single field. Header fields are big-endian: channels at 12, rows at 14,
    // columns at 18, depth at 22 and colour mode at 24.
    auto patched = [&](int at, QByteArray value) {
        QByteArray b = good;
        b.replace(at, value.size(), value);
        return b;
    };
    // Uncompressed samples end the file, one byte for each of 8 by 4 pixels in three channels. The
    // 2-byte compression field stands just before these 96 bytes.
    const qsizetype compressionAt = good.size() - 2 - 8 * 4 * 3;
    // 0x4001 is 16385, one past the largest side. The 2147483647 rows must be refused for their
    // size, without first reserving memory for them.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"CMYK", patched(24, QByteArray("\0\x04", 2))},
        {"Lab", patched(24, QByteArray("\0\x09", 2))},
        {"indexed", patched(24, QByteArray("\0\x02", 2))},
        {"32-bit", patched(22, QByteArray("\0\x20", 2))},
        {"ZIP", patched(int(compressionAt), QByteArray("\0\x02", 2))},
        {"side above 16384", patched(18, QByteArray("\0\0\x40\x01", 4))},
        {"rows above 16384", patched(14, QByteArray("\x7f\xff\xff\xff", 4))},
        {"cut short", good.left(good.size() - 5)},
        {"no colour channels", patched(12, QByteArray("\0\x01", 2))},
    };
    // The unpatched file has to be readable, otherwise the refusals below would prove nothing.
    EXPECT_FALSE(readBytes(good, "psd").isNull());
    for (const auto& c : cases) EXPECT_TRUE(readBytes(c.bytes, "psd").isNull()) << c.what;

    // PackBits rows that claim more than the file holds.
    d.packBits = true;
    QByteArray rle = psdtest::write(d);
    // The sections before the picture are the same as in the raw file.
    ASSERT_EQ(rle.mid(compressionAt, 2), QByteArray("\0\x01", 2));
    EXPECT_FALSE(readBytes(rle, "psd").isNull());
    // The row lengths follow the compression field, two bytes each in version 1. A high byte of
    // 0x7f makes the first row claim at least 32512 bytes, far more than there are.
    rle[compressionAt + 2] = char(0x7f);
    EXPECT_TRUE(readBytes(rle, "psd").isNull());
}

TEST_F(PSDPicture, ImageMagickLayersAndPicture) {
    const QString convert = convertTool();
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png"), c = dir.filePath("c.png");
    pattern(64, 48, false).save(a);
    ASSERT_TRUE(run(convert, {"-size", "40x30", "gradient:green-yellow", b}));
    ASSERT_TRUE(run(convert, {"-size", "20x10", "xc:blue", "-type", "TrueColor", c}));
    struct Case {
        const char* what;
        QStringList options;
    } cases[] = {
        {"RLE", {"-compress", "RLE"}},
        {"raw", {"-compress", "None"}},
        {"16-bit", {"-depth", "16"}},
        {"large", {}},
    };
    for (const auto& k : cases) {
        const QString psd = dir.filePath(QString::fromLatin1(k.what) + (QByteArray(k.what) == "large" ? ".psb" : ".psd"));
        // The first image becomes the merged picture and the other two become layers. The last is
        // the top one, moved to 7,9, so its 20 columns end at 27; the one below starts at 0 and
        // ends at 40.
        QStringList args = {a, b, "(", c, "-set", "page", "+7+9", ")"};
        args += k.options;
        // The prefix selects the large format explicitly instead of leaving it to the file name.
        args += QByteArray(k.what) == "large" ? "psb:" + psd : psd;
        ASSERT_TRUE(run(convert, args)) << k.what;
        const PSDDocument doc = PSDDocument::read(psd);
        EXPECT_EQ(doc.width, 64) << k.what;
        ASSERT_EQ(doc.layers.size(), 2u) << k.what;
        EXPECT_EQ(doc.layers[0].left, 7) << k.what;
        EXPECT_EQ(doc.layers[0].top, 9) << k.what;
        EXPECT_EQ(doc.layers[0].right, 27) << k.what;
        EXPECT_EQ(doc.layers[1].right, 40) << k.what;

        QByteArray png;
        // Index 0 is the merged picture, the one QImageReader returns; layers have the indexes
        // after it.
        ASSERT_TRUE(run(convert, {psd + "[0]", "png:-"}, &png)) << k.what;
        const QImage reference = QImage::fromData(png, "PNG");
        QImageReader reader(psd);
        expectSamePixels(reader.read(), reference, k.what);
    }
}

TEST_F(PSDPicture, TransparentPicturesMatchImageMagick) {
    const QString convert = convertTool();
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int depth : {8, 16})
        for (bool packBits : {false, true}) {
            psdtest::Document d;
            d.depth = depth;
            d.packBits = packBits;
            d.width = 50;
            d.height = 40;
            d.merged = pattern(50, 40, true);
            d.layers = {psdtest::pixels("Fondo", 0, 0, 50, 40)};
            // Marks the fourth channel as transparency; otherwise the picture would be read as
            // opaque.
            d.negativeCount = true;
            const QString path = dir.filePath(QStringLiteral("t%1%2.psd").arg(depth).arg(packBits));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(psdtest::write(d));
            f.close();
            QByteArray png;
            ASSERT_TRUE(run(convert, {path + "[0]", "png:-"}, &png));
            QImageReader reader(path);
            const std::string what = path.toStdString();
            // Equality is exact here, while WriterPicturesReadBack allows for rounding. Both
            // programs start from the same stored samples, so taking out the white has to round
            // the same way too.
            expectSamePixels(reader.read(), QImage::fromData(png, "PNG"), what.c_str());
        }
}
