// Thumbnails: the keys, making each once, what has none, and the pictures
// themselves (upright, small, at the right time).

#include "LibraryFixture.h"
#include "control/ControllerRig.h"
#include "media/library/ThumbnailMaking.h"
#include "media/views/ThumbnailCache.h"

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zevor::media {
namespace {

// Counts each request the moment it is made and passes the job on to held, so it finishes only
// when a test calls held.finishAll(). That gap lets a test look at the cache while a picture is
// asked for but not yet there.
struct CountingRunner final : WorkRunner {
    void run(std::function<void()> work, std::function<void()> done) override {
        ++runs;
        held.run(std::move(work), std::move(done));
    }
    int runs = 0;
    test::HeldWork held;
};

// Passing std::nullopt gives a cue with no file at all, which is a different case from a path
// where no file exists.
Cue mediaCue(CueKind kind, std::optional<QString> path, double inPoint = 0) {
    Cue c;
    c.kind = kind;
    c.filePath = std::move(path);
    c.inPoint = inPoint;
    return c;
}

// Qt picks the file format from the path's suffix, so the path needs one it can write. Returning
// the path lets a call stand directly where a file name is expected.
QString savedPicture(const QString& path, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(path);
    return path;
}

// Whole numbers keep a decimal (3 gives 3.0), and other values use the fewest digits that read
// back as the same double, so 1.0 / 3 takes sixteen. The ending "lib" is not a number, so the
// library's key cannot meet that of any in-point.
TEST(ThumbnailKeys, PathAndInPointAsTheShortestNumberOrLib) {
    const std::pair<double, const char*> cases[] = {{0, "/m.mp4#0.0"},      {12.5, "/m.mp4#12.5"}, {0.1, "/m.mp4#0.1"},
                                                    {3, "/m.mp4#3.0"},      {1.0 / 3, "/m.mp4#0.3333333333333333"},
                                                    {120.25, "/m.mp4#120.25"}};
    for (const auto& [in, key] : cases) EXPECT_EQ(cueThumbnailKey("/m.mp4", in), QString::fromUtf8(key)) << in;
    EXPECT_EQ(libraryThumbnailKey("/m.mp4"), "/m.mp4#lib");
}

// The first call returns nothing and starts the job. The second finds the key already requested,
// so runs stays at 1 although no picture has arrived.
TEST(ThumbnailCacheTest, EachKeyIsMadeOnceAndAnnouncedWhenItArrives) {
    QTemporaryDir dir;
    const QString file = savedPicture(dir.path() + "/a.png");
    CountingRunner runner;
    ThumbnailCache cache(runner);
    test::SignalCount changed(&cache, &ThumbnailProvider::thumbnailsChanged);
    const Cue cue = mediaCue(CueKind::image, file);
    EXPECT_FALSE(cache.image(cue));
    EXPECT_FALSE(cache.image(cue));
    EXPECT_EQ(runner.runs, 1);
    // Finishing the held job delivers the picture to the cache, which signals once. From then on
    // the same call returns the picture without a new run.
    runner.held.finishAll();
    EXPECT_EQ(changed.count(), 1);
    const auto got = cache.image(cue);
    ASSERT_TRUE(got);
    // A picture smaller than the thumbnail limits keeps its own size and is not enlarged.
    EXPECT_EQ(got->size(), QSize(64, 48));
    EXPECT_EQ(runner.runs, 1);
    // Another in-point and the library's own key are separate pictures of the same file.
    EXPECT_FALSE(cache.image(mediaCue(CueKind::image, file, 2.5)));
    // This overload uses the library's key. Together with the in-point 2.5 above it brings the
    // runs from 1 to 3, since the repeated call adds none.
    EXPECT_FALSE(cache.image(file, CueKind::image));
    EXPECT_FALSE(cache.image(file, CueKind::image));
    EXPECT_EQ(runner.runs, 3);
    // Both jobs are still held here, so a key counts as requested from the call on, not from the
    // arrival of its picture.
    EXPECT_TRUE(cache.isRequested(cueThumbnailKey(file, 2.5)));
    EXPECT_TRUE(cache.isRequested(libraryThumbnailKey(file)));
}

// A failed key stays marked as requested. Without that, each repaint of a view could start the
// same hopeless job again.
TEST(ThumbnailCacheTest, AFileThatCannotBeMadeIsAskedForOnce) {
    QTemporaryDir dir;
    QFile bad(dir.path() + "/rotto.png");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    CountingRunner runner;
    ThumbnailCache cache(runner);
    test::SignalCount changed(&cache, &ThumbnailProvider::thumbnailsChanged);
    const Cue cue = mediaCue(CueKind::image, bad.fileName());
    EXPECT_FALSE(cache.image(cue));
    runner.held.finishAll();
    // A failure is not announced, because there is no new picture for a view to fetch.
    EXPECT_EQ(changed.count(), 0);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(cache.image(cue));
    // The library's key for the same file has not been tried yet, so it gets one run of its own.
    // Its failure is remembered too, which leaves the total at 2.
    EXPECT_FALSE(cache.image(bad.fileName(), CueKind::video));
    runner.held.finishAll();
    EXPECT_FALSE(cache.image(bad.fileName(), CueKind::video));
    EXPECT_EQ(runner.runs, 2);
}

// The refused kinds are given a picture that really exists, so only the kind can be the reason
// that nothing starts.
TEST(ThumbnailCacheTest, KindsWithoutPicturesAndMissingFilesStartNothing) {
    QTemporaryDir dir;
    CountingRunner runner;
    ThumbnailCache cache(runner);
    for (CueKind kind : {CueKind::text, CueKind::live, CueKind::composition, CueKind::blackout, CueKind::generator,
                         CueKind::timeline, CueKind::board})
        EXPECT_FALSE(cache.image(mediaCue(kind, savedPicture(dir.path() + "/x.png"))));
    EXPECT_FALSE(cache.image(mediaCue(CueKind::image, std::nullopt)));
    // A missing file keeps its key free: once the file is there, it is made.
    const QString later = dir.path() + "/dopo.png";
    const Cue cue = mediaCue(CueKind::image, later);
    EXPECT_FALSE(cache.image(cue));
    EXPECT_EQ(runner.runs, 0);
    // Unlike a file that fails to decode, a missing file is turned away before its key is marked.
    // That is why the same cue can succeed further down.
    EXPECT_FALSE(cache.isRequested(cueThumbnailKey(later, 0)));
    savedPicture(later);
    EXPECT_FALSE(cache.image(cue));
    runner.held.finishAll();
    EXPECT_TRUE(cache.image(cue));
    EXPECT_EQ(runner.runs, 1);
}

TEST(ThumbnailCacheTest, AResultArrivingAfterTheCacheIsGoneIsDropped) {
    QTemporaryDir dir;
    CountingRunner runner;
    {
        // The inner block destroys the cache while its job is still waiting in the runner, which
        // lives on outside. The done callback must therefore cope with its cache being gone.
        ThumbnailCache cache(runner);
        cache.image(mediaCue(CueKind::image, savedPicture(dir.path() + "/a.png")));
    }
    runner.held.finishAll();  // no crash: the cache is gone
    SUCCEED();
}

class ThumbnailPictures : public ::testing::Test {
protected:
    // GTEST_SKIP inside SetUp also keeps the test body from running, so the tests of this fixture
    // need no check of their own.
    void SetUp() override {
        if (!test::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    }
    QTemporaryDir dir;
};

TEST_F(ThumbnailPictures, ATurnedMovieAndAnOrientedPhotoComeOutUprightAndSmall) {
    const QString movie = dir.path() + "/turned.mp4";
    ASSERT_TRUE(test::writeTurnedMovie(movie));
    const QImage m = makeThumbnail(movie, CueKind::video, 1.0);
    ASSERT_FALSE(m.isNull());
    EXPECT_LE(m.width(), 480);
    EXPECT_LE(m.height(), 270);
    // A picture taken without applying the rotation would be wider than tall and fail here. The
    // colours below then tell upright from upside down.
    EXPECT_LT(m.width(), m.height()) << "upright it is taller than wide";
    EXPECT_EQ(test::dominantColour(m, QRect(0, 0, m.width(), m.height() / 3)), "red");
    EXPECT_EQ(test::dominantColour(m, QRect(0, m.height() * 2 / 3, m.width(), m.height() / 3)), "blue");

    const QString photo = dir.path() + "/turned.jpg";
    ASSERT_TRUE(test::writeTurnedJpeg(photo));
    const QImage p = makeThumbnail(photo, CueKind::image, 0);
    ASSERT_FALSE(p.isNull());
    // The oriented photo is 90 wide and 160 tall, within the limits, so it is turned but not
    // scaled. The colour checks read rows 0 to 59 and 100 to 159 and leave out the middle, where
    // the two colours meet.
    EXPECT_EQ(p.size(), QSize(90, 160));
    EXPECT_EQ(test::dominantColour(p, QRect(0, 0, 90, 60)), "red");
    EXPECT_EQ(test::dominantColour(p, QRect(0, 100, 90, 60)), "blue");
}

// All three requests concern one movie but have different keys: in-point 0, in-point 0.8 and the
// library's. Hence each is asked for before any is finished, and each must get its own picture.
TEST_F(ThumbnailPictures, CuesTakeTheirInPointAtTheEarliestAFiftiethAndTheLibraryOneSecond) {
    const QString movie = dir.path() + "/rb.mp4";
    ASSERT_TRUE(test::writeRedThenBlueMovie(movie));
    CountingRunner runner;
    ThumbnailCache cache(runner);
    const QRect all(0, 0, 64, 36);
    EXPECT_FALSE(cache.image(mediaCue(CueKind::video, movie, 0)));
    EXPECT_FALSE(cache.image(mediaCue(CueKind::video, movie, 0.8)));
    EXPECT_FALSE(cache.image(movie, CueKind::video));
    runner.held.finishAll();
    const auto atStart = cache.image(mediaCue(CueKind::video, movie, 0));
    const auto later = cache.image(mediaCue(CueKind::video, movie, 0.8));
    const auto library = cache.image(movie, CueKind::video);
    ASSERT_TRUE(atStart && later && library);
    EXPECT_EQ(test::dominantColour(*atStart, all), "red");
    EXPECT_EQ(test::dominantColour(*later, all), "blue");
    // The library has no in-point and takes the picture at one second, which is already in the
    // blue part. Red here would mean it had used the start of the movie.
    EXPECT_EQ(test::dominantColour(*library, all), "blue");
    // Past the end: the last picture.
    EXPECT_EQ(test::dominantColour(makeThumbnail(movie, CueKind::video, 30), all), "blue");
}

// HD movies are mostly BT.709, some full range (named by the stream or by a yuvj format):
// the thumbnail shows the colour the movie was made of, read in the matrix and range it names.
TEST_F(ThumbnailPictures, MoviesKeepTheirColourInTheMatrixAndRangeTheyName) {
    // The three channels differ widely so that a wrong matrix shows. BT.709 pixels read as BT.601
    // would give about red 51 and green 201 instead of 40 and 180, well beyond the tolerance of 6
    // used below.
    const QColor source(0x28, 0xb4, 0x5a);
    struct Case {
        const char* name;
        const char* matrix;  // what the pixels are made in
        const char* range;
        QStringList tags;  // what the stream says of them
        const char* codec;
    };
    const Case cases[] = {
        {"bt709-limited", "bt709", "tv", {"-colorspace", "bt709", "-color_range", "tv"}, "ffv1"},
        {"bt709-full", "bt709", "pc", {"-colorspace", "bt709", "-color_range", "pc"}, "ffv1"},
        {"bt601-limited", "bt601", "tv", {"-colorspace", "smpte170m", "-color_range", "tv"}, "ffv1"},
        // A JPEG-coded movie: full range by its yuvj format.
        {"yuvj", "bt601", "pc", {"-color_range", "pc"}, "mjpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString movie = dir.path() + "/" + c.name + ".mkv";
        // The colour starts as rgb24, so the scale filter makes the one conversion to YUV, in the
        // matrix and range of the case. The tags only describe the result to the reader. The name
        // #28b45a loses its # and gains 0x, the form ffmpeg takes.
        const QString make = QStringLiteral("color=c=%1:s=64x36:r=10:d=0.3,format=rgb24,scale=out_color_matrix=%2:out_range=%3,format=%4")
                                 .arg(source.name().mid(1).prepend("0x"), c.matrix, c.range,
                                      QString::fromLatin1(c.codec) == u"mjpeg" ? "yuvj420p" : "yuv420p");
        ASSERT_TRUE(test::ffmpeg(QStringList{"-f", "lavfi", "-i", make} + c.tags + QStringList{"-c:v", c.codec, movie}));
        const QImage m = makeThumbnail(movie, CueKind::video, 0);
        ASSERT_EQ(m.size(), QSize(64, 36));
        // The whole picture is one colour, so the centre pixel stands for all of it and keeps
        // clear of edge effects. The tolerance covers rounding and the lossy JPEG coding.
        const QColor got = m.pixelColor(32, 18);
        EXPECT_LE(std::abs(got.red() - source.red()), 6) << got.name().toStdString();
        EXPECT_LE(std::abs(got.green() - source.green()), 6) << got.name().toStdString();
        EXPECT_LE(std::abs(got.blue() - source.blue()), 6) << got.name().toStdString();
    }
}

TEST_F(ThumbnailPictures, LargePicturesVectorsPdfPagesAndSequencesBySize) {
    const QImage big = makeThumbnail(savedPicture(dir.path() + "/big.png", QSize(1920, 1080)), CueKind::image, 0);
    EXPECT_EQ(big.size(), QSize(480, 270));

    // The suffix is in capitals on purpose: recognising a vector file must not depend on letter
    // case.
    QFile svg(dir.path() + "/DISEGNO.SVG");
    ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
    svg.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="red"/></svg>)");
    svg.close();
    const QImage vector = makeThumbnail(svg.fileName(), CueKind::image, 0);
    // A drawing has no pixels to lose, so it is enlarged, unlike a small photo: 40 × 20 grows
    // twelve times to 480 × 240.
    EXPECT_EQ(vector.size(), QSize(480, 240));

    const QString pdf = dir.path() + "/doc.pdf";
    {
        // The block ends the painter first and the writer after it, which completes the PDF on
        // disk before it is read.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 100, 100), Qt::red);
        writer.newPage();
    }
    const QImage page = makeThumbnail(pdf, CueKind::image, 0);
    ASSERT_FALSE(page.isNull());
    // For a page the longer side becomes 480. An upright A4 page is therefore 480 tall, more than
    // the 270 a movie may have.
    EXPECT_EQ(std::max(page.width(), page.height()), 480);
    EXPECT_GT(page.height(), page.width());

    QDir().mkpath(dir.path() + "/seq");
    // The two frames differ in size to show which one was used. Plain text order would put f10
    // before f2, so a width of 20 proves that the numbers in the names are compared as numbers.
    savedPicture(dir.path() + "/seq/f10.png", QSize(10, 10));
    savedPicture(dir.path() + "/seq/f2.png", QSize(20, 10));
    EXPECT_EQ(makeThumbnail(dir.path() + "/seq", CueKind::sequence, 0).size(), QSize(20, 10));
    // A sequence whose path is one file, an empty folder, and other kinds: nothing.
    EXPECT_TRUE(makeThumbnail(dir.path() + "/seq/f2.png", CueKind::sequence, 0).isNull());
    QDir().mkpath(dir.path() + "/vuota");
    EXPECT_TRUE(makeThumbnail(dir.path() + "/vuota", CueKind::sequence, 0).isNull());
    // The file is a valid picture, so the null result comes from the kind alone.
    EXPECT_TRUE(makeThumbnail(dir.path() + "/big.png", CueKind::text, 0).isNull());
    // A sound file has no picture.
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "sine=d=1", dir.path() + "/t.wav"}));
    EXPECT_TRUE(makeThumbnail(dir.path() + "/t.wav", CueKind::video, 1).isNull());
}

TEST_F(ThumbnailPictures, APipeNamedLikeAMovieIsNeverOpened) {
    const QString pipe = dir.path() + "/tubo.mp4";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Opening it for reading would wait for a writer forever.
    EXPECT_TRUE(makeThumbnail(pipe, CueKind::video, 1).isNull());
    // Pictures are read by other means than movies, so the check for a regular file has to hold
    // for both. If either opened its pipe, the test would hang rather than fail.
    const QString picturePipe = dir.path() + "/tubo.png";
    ASSERT_EQ(::mkfifo(QFile::encodeName(picturePipe).constData(), 0600), 0);
    EXPECT_TRUE(makeThumbnail(picturePipe, CueKind::image, 0).isNull());
}

}  // namespace
}  // namespace zevor::media
