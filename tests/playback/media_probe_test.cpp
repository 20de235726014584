// Reading a movie's facts with FFmpeg, and refusing what is no regular file.
#include "media_fixtures.h"
#include "playback/MediaLoading.h"
#include "playback/MediaProbe.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zevor {
namespace {

// Has ffmpeg make small clips in a temporary folder and compares what probeMedia reads from them
// with what was asked for. The rotation test rewrites one clip with different tags and checks that
// probeMedia and videoRotation agree. The last test needs no ffmpeg: it builds paths that must be
// refused, where the error text is set and the duration stays empty.
TEST(MediaProbe, DurationSizeAndStreams) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mp4"), silent = dir.filePath("silent.mkv"), tone = dir.filePath("tone.wav");
    ASSERT_TRUE(testmedia::makeMovie(movie, 2.0, 320, 240, 30, true));
    ASSERT_TRUE(testmedia::makeMovie(silent, 1.5, 160, 90, 25, false));
    ASSERT_TRUE(testmedia::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440", "-t", "0.75", tone}));

    const MediaInfo m = probeMedia(movie);
    EXPECT_FALSE(m.error);
    ASSERT_TRUE(m.duration);
    // Video ends on a whole frame and encoded audio on a whole packet, so the length is rarely
    // exact. One frame at 30 per second is 0.033 s, inside the 0.05 allowed.
    EXPECT_NEAR(*m.duration, 2.0, 0.05);
    EXPECT_EQ(m.pictureSize, QSize(320, 240));
    EXPECT_TRUE(m.hasVideo);
    EXPECT_TRUE(m.hasAudio);

    const MediaInfo s = probeMedia(silent);
    // A missing duration becomes -1 and fails the comparison, instead of reading an empty
    // optional.
    EXPECT_NEAR(s.duration.value_or(-1), 1.5, 0.05);
    EXPECT_FALSE(s.hasAudio);

    const MediaInfo w = probeMedia(tone);
    EXPECT_NEAR(w.duration.value_or(-1), 0.75, 0.05);
    EXPECT_FALSE(w.hasVideo);
    EXPECT_TRUE(w.pictureSize.isEmpty());

    InlineRunner runner;
    // The outer optional tells whether the callback ran, the inner one whether a duration was
    // found. It is checked right after the call, so the runner must finish the work before
    // probeDuration returns.
    std::optional<std::optional<double>> got;
    probeDuration(movie, runner, [&](std::optional<double> d) { got = d; });
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->value_or(-1), 2.0, 0.05);
}

// Phone footage: the size is the displayed one, the turn FFmpeg applies.
TEST(MediaProbe, ADisplayMatrixTurnsTheSize) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mp4");
    ASSERT_TRUE(testmedia::makeMovie(movie, 0.5, 320, 240, 30, false));
    // The rotation read back is 360 less the tag, so 90 gives 270 and 270 gives 90. A quarter turn
    // swaps width and height; 180 keeps them.
    const struct {
        const char* tag;
        int rotation;
        QSize size;
    } cases[] = {{"0", 0, {320, 240}}, {"90", 270, {240, 320}}, {"180", 180, {320, 240}}, {"270", 90, {240, 320}}};
    for (const auto& c : cases) {
        const QString turned = dir.filePath(QStringLiteral("rot%1.mp4").arg(c.tag));
        // The stream is copied, not encoded again, so the stored picture stays 320 by 240 and a
        // swapped size can only come from the rotation.
        ASSERT_TRUE(testmedia::runFfmpeg(
            {"-i", movie, "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg(c.tag), turned}));
        const MediaInfo m = probeMedia(turned);
        EXPECT_EQ(m.pictureSize, c.size) << c.tag;
        EXPECT_EQ(m.rotation, c.rotation) << c.tag;
        EXPECT_EQ(videoRotation(turned), c.rotation) << c.tag;
    }
    EXPECT_EQ(videoRotation(dir.filePath("missing.mp4")), 0);
}

TEST(MediaProbe, UnreadableAndSpecialFilesGiveAnItalianErrorWithoutWaiting) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A regular file with meaningless content: it passes the file type check and fails only when
    // it is read as a movie.
    junk.write(QByteArray(4096, 'z'));
    junk.close();
    const QString fifo = dir.filePath("pipe.mov");
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so
    // it has to be refused by its type before it is opened.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        QString path;
        QString error;
    } cases[] = {
        {junk.fileName(), "impossibile leggere il filmato «junk.mov»"},
        {fifo, "«pipe.mov» non è un file normale"},
        {"/dev/zero", "«zero» non è un file normale"},
        {dir.path(), "«" + QFileInfo(dir.path()).fileName() + "» non è un file normale"},
        {dir.filePath("missing.mov"), "file mancante (missing.mov)"},
    };
    for (const auto& c : cases) {
        const MediaInfo m = probeMedia(c.path);
        EXPECT_EQ(m.error.value_or(""), c.error) << c.path.toStdString();
        EXPECT_FALSE(m.duration);
    }
    EXPECT_FALSE(isRegularFile(fifo));
    EXPECT_FALSE(isRegularFile(""));
    EXPECT_TRUE(isRegularFile(junk.fileName()));
}

}  // namespace
}  // namespace zevor
