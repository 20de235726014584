// Every picture format the media lists accept either decodes here or is
// refused with the reason, as a still and as a sequence; large stills come
// out fitted to the compositor and to the reader's byte limit.
#include "engine_support.h"
#include "media_fixtures.h"

#include "playback/ImageSequencePlayer.h"
#include "playback/ImageDecoding.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>

using namespace zevor;
using namespace zevor::test;

namespace {

// Formats no reader of this system decodes; every other listed one must.
const QStringList kRefused = {"heic"};

// A small picture in the format of `path`'s extension: Qt's writer where it
// has one, ffmpeg for the rest, else bytes of no format at all.
bool writePicture(const QString& path, QSize size, QColor colour) {
    // Lower case, so that the extension matches both Qt's list of formats and the comparisons
    // below.
    const QByteArray ext = QFileInfo(path).suffix().toLower().toLatin1();
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (QImageWriter::supportedImageFormats().contains(ext)) return image.save(path);
    if (ext == "tga" || ext == "exr" || ext == "gif") {
        // The colour source has no end of its own, so ffmpeg is told to stop after one frame.
        return testmedia::runFfmpeg({"-f", "lavfi", "-i",
                                     QStringLiteral("color=%1:s=%2x%3").arg(colour.name()).arg(size.width()).arg(size.height()),
                                     "-frames:v", "1", path});
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (ext == "psd") {
        // The plainest Photoshop file: RGB, 8 bits, no layers, raw planes.
        QByteArray d("8BPS", 4);
        // Appends the lowest bytes of v, most significant first, as the format requires: be(16, 4)
        // gives 00 00 00 10 and be(8, 2) gives 00 08.
        auto be = [&](quint32 v, int bytes) {
            for (int i = bytes - 1; i >= 0; --i) d.append(char((v >> (8 * i)) & 0xff));
        };
        be(1, 2);
        d.append(6, '\0');
        be(3, 2);
        // Height comes before width in this header; swapping them would turn a 16 × 8 picture into
        // an 8 × 16 one.
        be(quint32(size.height()), 4);
        be(quint32(size.width()), 4);
        be(8, 2);
        be(3, 2);
        be(0, 4);  // colour mode data
        be(0, 4);  // image resources
        be(0, 4);  // layers and masks
        be(0, 2);  // raw image data
        // The planes follow one another, all red, then all green, then all blue. A 16 × 8 picture
        // gives 128 bytes for each, 384 in total.
        for (int channel : {colour.red(), colour.green(), colour.blue()}) d.append(size.width() * size.height(), char(channel));
        // A short write counts as a failure, so a truncated file is not mistaken for a decoding
        // problem.
        return f.write(d) == d.size();
    }
    // Reached by extensions none of the branches above can produce. The file exists and has
    // content, so the refusal has to be about its format and not about a missing file.
    f.write("ftypheic but no picture this system can read");
    return true;
}

// The limit is global to the process, so the destructor puts it back even when an ASSERT leaves
// the test early. The old value is read in the initialiser, before the body changes it.
struct LimitScope {
    explicit LimitScope(int mb) : before(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(mb); }
    ~LimitScope() { QImageReader::setAllocationLimit(before); }
    int before;
};

}  // namespace

TEST_F(EngineTest, EveryListedPictureFormatDecodesOrIsRefusedWithTheReason) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QStringList extensions = ImageSequencePlayer::imageExtensions();
    extensions << "gif";  // the file dialog's list adds it (a one-frame GIF is a still)
    for (const QString& ext : extensions) {
        SCOPED_TRACE(ext.toStdString());
        const QString file = dir.filePath(QStringLiteral("foto.") + ext);
        ASSERT_TRUE(writePicture(file, {16, 8}, Qt::red));
        // The local variable hides the fixture's method of the same name, hence the explicit this.
        Cue still = this->still(QStringLiteral("1"));
        still.filePath = file;
        engine->go(still);
        // Folders take only the sequence list's extensions.
        const bool folders = ImageSequencePlayer::imageExtensions().contains(ext);

        const QString folder = dir.filePath(QStringLiteral("seq-") + ext);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(writePicture(QDir(folder).filePath(QStringLiteral("f1.") + ext), {16, 8}, Qt::red));
        // The second frame has another colour, but only the size of the current frame is checked
        // here.
        ASSERT_TRUE(writePicture(QDir(folder).filePath(QStringLiteral("f2.") + ext), {16, 8}, Qt::blue));
        Cue seq;
        seq.number = QStringLiteral("2");
        seq.kind = CueKind::sequence;
        seq.layer = CueLayer::overlay;
        seq.filePath = folder;
        seq.transition = TransitionKind::cut;

        // Refused formats are tried as a still and then, where folders accept them, as a sequence.
        // The sequence's error names f1, its first frame.
        if (kRefused.contains(ext)) {
            const QString reason = QStringLiteral(" (formato ") + ext.toUpper() + QStringLiteral(" non supportato)");
            EXPECT_FALSE(onAir(still));
            EXPECT_EQ(engine->lastError(), QStringLiteral("Cue 1 – impossibile leggere foto.") + ext + reason);
            if (!folders) continue;
            engine->go(seq);
            EXPECT_FALSE(onAir(seq)) << "a sequence that cannot be decoded does not go on air black";
            EXPECT_EQ(engine->lastError(), QStringLiteral("Cue 2 – impossibile leggere f1.") + ext + reason);
        } else {
            ASSERT_TRUE(onAir(still)) << engine->lastError().value_or(QString()).toStdString();
            EXPECT_EQ(onAir(still)->elements.front()->image.size(), QSize(16, 8));
            // Taken at the centre, away from the edges, and compared with a tolerance because
            // lossy formats shift pure red slightly.
            const QColor middle = onAir(still)->elements.front()->image.pixelColor(8, 4);  // lossy formats too
            EXPECT_GE(middle.red(), 235);
            EXPECT_LE(std::max(middle.green(), middle.blue()), 20);
            // The still is taken off first, so that the sequence is judged on an empty air.
            engine->stopAll();
            if (!folders) continue;
            engine->go(seq);
            ASSERT_TRUE(onAir(seq)) << engine->lastError().value_or(QString()).toStdString();
            ASSERT_TRUE(onAir(seq)->elements.front()->sequence);
            EXPECT_EQ(onAir(seq)->elements.front()->sequence->current().size(), QSize(16, 8));
        }
        engine->stopAll();
    }
}

// ImageMagick writes a filler byte after each packed row, which libav's
// decoder refuses: such stills and sequences go on air all the same.
TEST_F(EngineTest, PhotoshopFilesWrittenByImageMagickGoOnAirAsStillsAndSequences) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    // Paints a plain PNG with Qt and has ImageMagick convert it. An empty compression leaves the
    // option out and so keeps ImageMagick's default.
    auto write = [&](const QString& path, QColor colour, const QString& compression) {
        const QString png = dir.filePath(QStringLiteral("colore.png"));
        QImage image(QSize(16, 8), QImage::Format_RGB32);
        image.fill(colour);
        if (!image.save(png)) return false;
        // ImageMagick may choose a type from the content, and a picture of one flat colour could
        // end up as something other than plain RGB; type and depth are therefore fixed.
        QStringList args{png, QStringLiteral("-type"), QStringLiteral("TrueColor"), QStringLiteral("-depth"), QStringLiteral("8")};
        if (!compression.isEmpty()) args << QStringLiteral("-compress") << compression;
        // QProcess::execute gives a negative number when the program cannot start or crashes, so
        // comparing with zero covers those failures too.
        return QProcess::execute(convert, args << path) == 0;
    };
    for (const QString compression : {QString(), QStringLiteral("none")}) {
        SCOPED_TRACE(compression.isEmpty() ? "RLE" : "raw");
        const QString file = dir.filePath(QStringLiteral("single.psd"));
        ASSERT_TRUE(write(file, Qt::red, compression));
        Cue still = this->still(QStringLiteral("1"));
        still.filePath = file;
        engine->go(still);
        ASSERT_TRUE(onAir(still)) << engine->lastError().value_or(QString()).toStdString();
        const QImage& image = onAir(still)->elements.front()->image;
        EXPECT_EQ(image.size(), QSize(16, 8));
        EXPECT_EQ(image.pixelColor(8, 4), QColor(Qt::red));
        engine->stopAll();

        // One folder per compression, so that frames of the two kinds do not mix.
        const QString folder = dir.filePath(QStringLiteral("seq-psd-") + (compression.isEmpty() ? "rle" : compression));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(write(QDir(folder).filePath(QStringLiteral("f1.psd")), Qt::red, compression));
        ASSERT_TRUE(write(QDir(folder).filePath(QStringLiteral("f2.psd")), Qt::blue, compression));
        Cue seq;
        seq.number = QStringLiteral("2");
        seq.kind = CueKind::sequence;
        seq.layer = CueLayer::overlay;
        seq.filePath = folder;
        seq.transition = TransitionKind::cut;
        engine->go(seq);
        ASSERT_TRUE(onAir(seq)) << engine->lastError().value_or(QString()).toStdString();
        ASSERT_TRUE(onAir(seq)->elements.front()->sequence);
        const QImage frame = onAir(seq)->elements.front()->sequence->current();
        EXPECT_EQ(frame.size(), QSize(16, 8));
        // Red identifies f1: the clock has not moved since GO, so the first frame by name must be
        // the current one. These files are lossless, hence the exact comparison.
        EXPECT_EQ(frame.pixelColor(8, 4), QColor(Qt::red));
        engine->stopAll();
    }
}

// The frames have an accepted extension but no picture inside, so the folder itself is not the
// problem. The first frame is enough to refuse the sequence, and the text gives no format reason
// because PNG is supported.
TEST_F(EngineTest, SequenceOfUndecodableFramesIsRefusedNotShownBlack) {
    const QString folder = dir.filePath(QStringLiteral("rotte"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"a1.png", "a2.png"}) {
        QFile f(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    Cue seq;
    seq.number = QStringLiteral("5");
    seq.kind = CueKind::sequence;
    seq.filePath = folder;
    seq.transition = TransitionKind::cut;
    engine->go(seq);
    EXPECT_TRUE(engine->clips().empty());
    EXPECT_EQ(engine->lastError(), QStringLiteral("Cue 5 – impossibile leggere a1.png"));
    EXPECT_EQ(logged(QStringLiteral("Errore")).size(), 1u);
}

TEST_F(EngineTest, StillsAboveTheReaderLimitAreDecodedFittedToIt) {
    // The reader's limit brought down to 4 MB, so that small files stand for
    // the 9000 × 7000 photo against 128 MB.
    LimitScope limit(4);
    const qint64 bytes = 4LL * 1024 * 1024;
    for (const char* ext : {"png", "jpg", "tif", "webp", "bmp"}) {
        SCOPED_TRACE(ext);
        const QString file = dir.filePath(QStringLiteral("grande.") + QString::fromLatin1(ext));
        // 2000 × 1000 pixels at 4 bytes are 8,000,000 bytes, against 4,194,304 allowed.
        ASSERT_TRUE(writePicture(file, {2000, 1000}, Qt::darkGreen));  // 8 MB decoded
        Cue cue = still(QStringLiteral("1"));
        cue.filePath = file;
        engine->go(cue);
        ASSERT_TRUE(onAir(cue)) << engine->lastError().value_or(QString()).toStdString();
        const QImage& image = onAir(cue)->elements.front()->image;
        EXPECT_LE(image.sizeInBytes(), bytes);
        // At this shape the limit allows at most about 1448 × 724. JPEG reduced in eighths cannot
        // use 6/8, as 1500 × 750 takes 4,500,000 bytes, and falls to 5/8, which is 1250 × 625; the
        // bound of 1200 admits both.
        EXPECT_GE(image.width(), 1200) << "near the largest the limit allows (JPEG in eighths)";
        EXPECT_NEAR(double(image.width()) / image.height(), 2.0, 0.01);
        EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).green(), QColor(Qt::darkGreen).green());
        // Decoding may need to change the global limit, so it is checked after every format.
        EXPECT_EQ(QImageReader::allocationLimit(), 4) << "the limit is left as it was";
    }
}

// Decoded in full the strip takes only about 1 MB, so the side is the one limit at work here. The
// height shrinks in proportion, from 30 to 27.
TEST_F(EngineTest, StillsWiderThanTheCompositorTakesAreReduced) {
    Cue cue = still(QStringLiteral("1"));
    cue.filePath = picture(QStringLiteral("striscia.png"), {9000, 30});
    engine->go(cue);
    ASSERT_TRUE(onAir(cue));
    EXPECT_EQ(onAir(cue)->elements.front()->image.size(), QSize(kMaxPictureSide, 27));
}

TEST(PictureFit, SizesKeepTheirShapeWithinSideAndBytes) {
    struct Case {
        QSize full;
        int side;
        qint64 bytes;
        QSize fitted;
    };
    const qint64 mb128 = 128LL * 1024 * 1024;
    // 9000 × 30 is bound by its side: 30 × 8192 / 9000 = 27.3, so 27. 9000 × 7000 is bound by its
    // bytes: even at 8192 wide it would need over 200 million, while 6502 × 5057 × 4 = 131,522,456
    // stays below 134,217,728. The portrait row mirrors it, a picture that already fits is not
    // enlarged, and an empty size comes back empty.
    const Case cases[] = {
        {{640, 480}, 8192, mb128, {640, 480}},
        {{9000, 30}, 8192, mb128, {8192, 27}},
        {{9000, 7000}, 8192, mb128, {6502, 5057}},
        {{7000, 9000}, 8192, mb128, {5057, 6502}},
        {{0, 0}, 8192, mb128, {0, 0}},
    };
    for (const Case& c : cases) {
        const QSize got = fittedPictureSize(c.full, c.side, c.bytes);
        EXPECT_EQ(got, c.fitted) << c.full.width() << "x" << c.full.height();
        // Checked apart from the expected sizes, so that a row edited to a size over the limit
        // fails as well.
        EXPECT_LE(qint64(got.width()) * got.height() * 4, c.bytes);
    }
}
