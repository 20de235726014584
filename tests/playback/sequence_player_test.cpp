// Image sequences: folder order, animated files' rates, the step order of each
// end action, dropped ticks while a frame decodes, and pausing.
#include "media_fixtures.h"
#include "playback/ImageSequencePlayer.h"
#include "playback/MediaLoading.h"
#include "platform/FakeTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include <sys/stat.h>

namespace zevor {
namespace {

// Holds decodes until the test lets them finish.
class HeldRunner final : public WorkRunner {
public:
    // Both callbacks are only stored, so the frame a player asked for stays pending until
    // finishAll is called.
    void run(std::function<void()> work, std::function<void()> done) override {
        jobs.push_back({std::move(work), std::move(done)});
    }
    // Runs the held jobs oldest first, each one's work before its done. The queue is checked again
    // after each job, so a decode queued by a done callback is finished in the same call.
    void finishAll() {
        while (!jobs.empty()) {
            // The job leaves the queue before it runs, since its callbacks may call run and push
            // onto the same deque.
            auto j = std::move(jobs.front());
            jobs.pop_front();
            j.first();
            j.second();
        }
    }
    std::deque<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

// Drops the folder part, which differs on each run because the folder is temporary.
QStringList names(const QStringList& paths) {
    QStringList out;
    for (const auto& p : paths) out << QFileInfo(p).fileName();
    return out;
}

TEST(SequenceFrames, NaturalOrderImagesOnly) {
    QTemporaryDir dir;
    // Natural order compares the digits as numbers, so f2 comes before f10. F3.PNG landing between
    // them shows that letter case matters neither for the order nor for the extension.
    for (const char* n : {"f10.png", "f2.png", "f1.png", "F3.PNG", "notes.txt", ".hidden.png", "img001.JPG"})
        ASSERT_TRUE(testmedia::writePng(dir.filePath(n), 4, 4, 0xff0000));
    QDir(dir.path()).mkdir("sub.png");  // a folder named like an image is no frame
    EXPECT_EQ(names(ImageSequencePlayer::frames(dir.path())),
              (QStringList{"f1.png", "f2.png", "F3.PNG", "f10.png", "img001.JPG"}));
    // A missing folder gives an empty list, the same answer as a folder without images.
    EXPECT_TRUE(ImageSequencePlayer::frames(dir.filePath("missing")).isEmpty());
}

TEST(SequenceFrames, AnEmptyFolderMakesNoPlayer) {
    VirtualTime t;
    InlineRunner runner;
    QTemporaryDir dir;
    // The temporary QFile creates the file and closes it at the end of the statement. The folder
    // is then not empty but holds no frame, and the factory answers with a null player.
    QFile(dir.filePath("readme.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(ImageSequencePlayer::fromFolder(dir.path(), 25, EndAction::loop, t, runner), nullptr);
}

TEST(SequenceFrames, FrameRateIsClamped) {
    VirtualTime t;
    InlineRunner runner;
    QTemporaryDir dir;
    ASSERT_TRUE(testmedia::writePng(dir.filePath("a1.png"), 4, 4, 0));
    // Rates are kept within 1 to 120. NaN needs its own case because comparisons with it are
    // false, so a plain lower and upper bound check would let it through.
    struct Case {
        double in, out;
    } cases[] = {{0, 1}, {-5, 1}, {500, 120}, {24, 24}, {std::nan(""), 1}};
    for (const auto& c : cases) {
        auto p = ImageSequencePlayer::fromFolder(dir.path(), c.in, EndAction::loop, t, runner);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->fps(), c.out) << c.in;
    }
}

TEST(SequenceFrames, AnimatedFilesPlayAtTheirAverageRate) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    // The animated PNG has the ordinary .png extension, so the name alone cannot tell it from a
    // still.
    const QString gif20 = dir.filePath("a.gif"), gifFast = dir.filePath("fast.gif"), apng = dir.filePath("a.png");
    // 10 frames of 0.05 s; 5 frames of 0.01 s (each counted as 0.1 s); APNG at 4 fps.
    ASSERT_TRUE(testmedia::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=20", "-frames:v", "10", gif20}));
    ASSERT_TRUE(testmedia::runFfmpeg({"-f", "lavfi", "-i", "testsrc=size=32x24:rate=100", "-frames:v", "5", gifFast}));
    ASSERT_TRUE(testmedia::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=4", "-frames:v", "6", "-plays", "0", "-f", "apng", apng}));

    const auto d = ImageSequencePlayer::animationDelays(gif20);
    ASSERT_EQ(d.size(), 10u);
    EXPECT_NEAR(d[3], 0.05, 1e-9);
    // The rate is the frame count over the total time: 10 frames of 0.05 s last 0.5 s, which gives
    // 20 fps.
    EXPECT_NEAR(ImageSequencePlayer::rateForDelays(d), 20.0, 1e-9);
    const auto fast = ImageSequencePlayer::animationDelays(gifFast);
    ASSERT_EQ(fast.size(), 5u);
    // With each delay counted as 0.1 s, 5 frames last 0.5 s, hence 10 fps and not the 100 fps the
    // file was made with.
    EXPECT_NEAR(ImageSequencePlayer::rateForDelays(fast), 10.0, 1e-9);

    VirtualTime t;
    InlineRunner runner;
    auto gif = ImageSequencePlayer::fromAnimated(gif20, EndAction::loop, t, runner);
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->frameCount(), 10);
    EXPECT_NEAR(gif->fps(), 20.0, 1e-9);
    // The first picture is there before start is called.
    EXPECT_EQ(gif->current().size(), QSize(32, 24));

    auto png = ImageSequencePlayer::fromAnimated(apng, EndAction::loop, t, runner);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->frameCount(), 6);
    EXPECT_NEAR(png->fps(), 4.0, 1e-9);
    // Every frame decodes, also after going back to the first.
    png->start();
    std::vector<QImage> seen;
    // Attaching delivers frame 0 at once. Then 2.0 s at 4 fps add eight pictures, which makes the
    // nine expected below, and seen[6] is the first one after the wrap from frame 5 to frame 0.
    png->attach([&](const QImage& im) { seen.push_back(im); });
    t.advance(2.0);  // eight steps: 1 … 5, 0, 1, 2
    ASSERT_EQ(seen.size(), 9u);
    for (const auto& im : seen) EXPECT_EQ(im.size(), QSize(32, 24));
    EXPECT_NE(seen[1], seen[2]);  // the test pattern moves
    EXPECT_EQ(seen[6], seen[0]);  // frame 0 again after the loop

    // A still or a broken file is not animated.
    const QString still = dir.filePath("still.png");
    ASSERT_TRUE(testmedia::writePng(still, 4, 4, 0));
    EXPECT_EQ(ImageSequencePlayer::fromAnimated(still, EndAction::loop, t, runner), nullptr);
    QFile bad(dir.filePath("bad.gif"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The signature is valid but the data stops before the screen header is complete, so there is
    // no frame to read.
    bad.write("GIF89a\x01\x00");
    // Closing writes out the buffered bytes before the player reads the file by its name.
    bad.close();
    EXPECT_EQ(ImageSequencePlayer::fromAnimated(bad.fileName(), EndAction::loop, t, runner), nullptr);
}

TEST(SequenceFrames, SpecialFilesAreNeverOpened) {
    VirtualTime t;
    InlineRunner runner;
    QTemporaryDir dir;
    // Opening a FIFO for reading waits for a writer for good.
    const QString fifo = dir.filePath("frames.gif");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("f1.png")).constData(), 0600), 0);
    // If one of these calls opened the FIFO, the test would hang instead of reporting a failed
    // check.
    EXPECT_EQ(ImageSequencePlayer::fromAnimated(fifo, EndAction::loop, t, runner), nullptr);
    EXPECT_TRUE(ImageSequencePlayer::animationDelays(fifo).empty());
    EXPECT_TRUE(ImageSequencePlayer::decode(fifo).isNull());
    // f1.png has a fitting name but is not a regular file, so the folder counts as having no
    // frames and makes no player either.
    EXPECT_TRUE(ImageSequencePlayer::frames(dir.path()).isEmpty());
    EXPECT_EQ(ImageSequencePlayer::fromFolder(dir.path(), 25, EndAction::loop, t, runner), nullptr);
}

// A sequence whose frames are their own indexes, in a 1×1 picture's red value.
std::shared_ptr<ImageSequencePlayer> counting(int n, EndAction a, Scheduler& s, WorkRunner& r, double fps = 10) {
    // The index has to fit in one colour channel, so sequences may have up to 256 frames. qRgb
    // sets full alpha, so the premultiplied format keeps the red value unchanged.
    auto img = [](int i) {
        QImage im(1, 1, QImage::Format_ARGB32_Premultiplied);
        im.setPixel(0, 0, qRgb(i, 0, 0));
        return im;
    };
    // Frame 0 is made here and handed over as the first picture, so the runner only gets the
    // decodes of later steps.
    return ImageSequencePlayer::make(n, img, img(0), fps, a, s, r);
}

// Returns the red values delivered over the given number of ticks, with the picture shown on
// attaching in front: 7 ticks of a running loop give 8 values.
std::vector<int> shown(ImageSequencePlayer& p, VirtualTime& t, int ticks) {
    std::vector<int> out;
    // Attaching shows the current picture at once.
    const auto id = p.attach([&](const QImage& im) { out.push_back(qRed(im.pixel(0, 0))); });
    p.start();
    // The extra microsecond keeps the last tick inside the interval when the division rounds down.
    t.advance(ticks / p.fps() + 1e-6);
    // The callback writes to a local vector, so it must be detached before this function returns.
    p.detach(id);
    return out;
}

TEST(SequencePlayer, StepOrderPerEndAction) {
    // Ping-pong over n frames repeats after 2 × (n − 1) steps: with 4 frames that is 6, so the
    // ninth tick shows the same frame as the third, 3. A single frame would make that period zero,
    // yet its ticks still deliver the picture. Hold and clear deliver nothing after the last
    // frame, so six ticks give three values, and clear does not blank the picture itself.
    struct Case {
        const char* name;
        int frames;
        EndAction action;
        int ticks;
        std::vector<int> expected;
    } cases[] = {
        {"loop", 3, EndAction::loop, 7, {0, 1, 2, 0, 1, 2, 0, 1}},
        {"ping-pong without repeated ends", 4, EndAction::pingPong, 9, {0, 1, 2, 3, 2, 1, 0, 1, 2, 3}},
        {"ping-pong of two", 2, EndAction::pingPong, 4, {0, 1, 0, 1, 0}},
        {"ping-pong of one", 1, EndAction::pingPong, 3, {0, 0, 0, 0}},
        {"hold stops on the last", 3, EndAction::holdLastFrame, 6, {0, 1, 2}},
        {"clear stops on the last too", 3, EndAction::clear, 6, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        // Each case gets its own clock and runner, so no tick of one player can reach the next
        // case.
        VirtualTime t;
        InlineRunner runner;
        auto p = counting(c.frames, c.action, t, runner);
        EXPECT_EQ(shown(*p, t, c.ticks), c.expected) << c.name;
    }
}

TEST(SequencePlayer, HoldCallsOnEndOnceAndStops) {
    VirtualTime t;
    InlineRunner runner;
    auto p = counting(3, EndAction::holdLastFrame, t, runner);
    int ends = 0;
    p->setOnEnd([&] { ++ends; });
    p->start();
    // At 10 fps this is 50 tick periods for 3 frames, so an end reported again on later ticks
    // would show in the count.
    t.advance(5.0);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(p->ended());
    // The player stops by itself on reaching the end, as nothing here calls stop.
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->frame(), 2);
    p->start();  // ended: ticks do nothing
    t.advance(1.0);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(p->frame(), 2);
}

TEST(SequencePlayer, TicksWhileAFrameDecodesAreDropped) {
    VirtualTime t;
    HeldRunner runner;
    auto p = counting(100, EndAction::loop, t, runner);
    p->start();
    t.advance(0.1);  // one tick: frame 1 decoding
    // The position moves when the tick starts the decode, not when the decode finishes, so frame()
    // can be ahead of the picture in current().
    EXPECT_EQ(p->frame(), 1);
    EXPECT_TRUE(p->isLoading());
    t.advance(0.5);  // five ticks while it decodes: none queues another decode
    // Queuing on each tick would leave six jobs here, and a slow disk would build up an ever
    // longer backlog.
    EXPECT_EQ(runner.jobs.size(), 1u);
    EXPECT_EQ(p->frame(), 1);
    runner.finishAll();
    EXPECT_EQ(qRed(p->current().pixel(0, 0)), 1);
    t.advance(0.1);
    EXPECT_EQ(p->frame(), 2);  // goes on from where it was, nothing skipped
}

TEST(SequencePlayer, ADecodeFinishingAfterThePlayerIsGoneDoesNothing) {
    VirtualTime t;
    HeldRunner runner;
    auto p = counting(5, EndAction::loop, t, runner);
    p->start();
    t.advance(0.1);
    p->stop();
    // The test gives up its reference while the job still waits in the runner with both callbacks.
    // Whatever they captured must cope with the player being gone.
    p.reset();
    runner.finishAll();  // must not touch the freed player
    t.advance(1.0);
    // There is no value to compare: the test passes by getting here without a crash.
    SUCCEED();
}

TEST(SequencePlayer, UnreadableFramesAreSkippedKeepingThePicture) {
    VirtualTime t;
    InlineRunner runner;
    // Frame 1 gives a null image, which is how a loader reports a frame it cannot read.
    auto loader = [](int i) {
        if (i == 1) return QImage();
        QImage im(1, 1, QImage::Format_ARGB32_Premultiplied);
        im.setPixel(0, 0, qRgb(i, 0, 0));
        return im;
    };
    QImage first(1, 1, QImage::Format_ARGB32_Premultiplied);
    first.setPixel(0, 0, qRgb(0, 0, 0));
    auto p = ImageSequencePlayer::make(3, loader, first, 10, EndAction::loop, t, runner);
    p->start();
    t.advance(0.1);
    // The position still moves onto the unreadable frame, while current() keeps the picture of
    // frame 0. The next tick then goes on to frame 2 as usual.
    EXPECT_EQ(p->frame(), 1);
    EXPECT_EQ(qRed(p->current().pixel(0, 0)), 0);
    t.advance(0.1);
    EXPECT_EQ(qRed(p->current().pixel(0, 0)), 2);
}

TEST(SequencePlayer, PausedHoldsTheFrameAndContinuesFromIt) {
    VirtualTime t;
    InlineRunner runner;
    auto p = counting(10, EndAction::loop, t, runner);
    p->start();
    // Three ticks at 10 fps, so the position goes from 0 to 3.
    t.advance(0.3);
    EXPECT_EQ(p->frame(), 3);
    p->setPaused(true);
    t.advance(1.0);
    EXPECT_EQ(p->frame(), 3);
    p->setPaused(false);
    t.advance(0.1);
    EXPECT_EQ(p->frame(), 4);
}

// The chunks of a PNG file rewritten by `edit` (type, data), CRCs made again.
QByteArray rewritePng(const QByteArray& png, const std::function<void(const QByteArray&, QByteArray&)>& edit) {
    // Bitwise CRC-32 as PNG uses it. A reader that checks it would reject an edited chunk with its
    // old sum before looking at the edited values.
    auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xFFFFFFFFu;
        for (char ch : bytes) {
            // Plain char may be signed. Without the cast a byte of 0x80 or more would be
            // sign-extended and change the upper 24 bits as well.
            crc ^= uint8_t(ch);
            // The subtraction gives all ones when the low bit is set and zero otherwise, so the
            // polynomial is applied without a branch.
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    auto be32 = [](const char* p) {
        return (quint32(uint8_t(p[0])) << 24) | (quint32(uint8_t(p[1])) << 16) | (quint32(uint8_t(p[2])) << 8) |
               quint32(uint8_t(p[3]));
    };
    auto put32 = [](QByteArray& out, quint32 v) {
        for (int i = 3; i >= 0; --i) out.append(char((v >> (8 * i)) & 0xff));
    };
    // The eight signature bytes are not a chunk and are copied as they are.
    QByteArray out = png.left(8);
    qsizetype i = 8;
    // A chunk takes at least 12 bytes: length, type and CRC of 4 each, with no data.
    while (i + 12 <= png.size()) {
        const quint32 len = be32(png.constData() + i);
        const QByteArray type = png.mid(i + 4, 4);
        QByteArray data = png.mid(i + 8, len);
        edit(type, data);
        // The length is taken after the edit, so an edit may also change the size of the data.
        put32(out, quint32(data.size()));
        out += type + data;
        // The CRC covers the type and the data but not the length.
        put32(out, crc32(type + data));
        // The position walks the input, so it moves by the old length and not the edited one.
        i += 12 + qsizetype(len);
    }
    return out;
}

// Overwrites four bytes in place, highest first, so data must reach at least to at + 4. For
// example 100000 is written as 00 01 86 A0.
void setBe32(QByteArray& data, int at, quint32 v) {
    for (int k = 0; k < 4; ++k) data[at + k] = char((v >> (8 * (3 - k))) & 0xff);
}

TEST(SequenceFrames, AnimatedPngBeyondTheReaderLimitsIsRefusedBeforeAllocating) {
    if (!testmedia::haveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    QTemporaryDir dir;
    const QString apng = dir.filePath("a.png");
    ASSERT_TRUE(testmedia::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=32x24:rate=4", "-frames:v", "3", "-plays", "0", "-f", "apng", apng}));
    QFile in(apng);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    // The untouched file must read as three frames, otherwise the refusals below could have
    // another cause than the edits.
    ASSERT_EQ(ImageSequencePlayer::animationDelays(apng).size(), 3u);

    struct Case {
        const char* name;
        std::function<void(const QByteArray&, QByteArray&)> edit;
    };
    // Counts fcTL chunks only, as the && skips the increment for other types. The count is not
    // reset, so the case that uses it works for a single rewrite.
    int fctl = 0;
    const Case cases[] = {
        // 100000 × 100000 pixels: 40 GB of canvas declared by a few bytes.
        {"canvas of 100000 × 100000",
         [](const QByteArray& type, QByteArray& data) {
             if (type == "IHDR") {
                 // IHDR starts with the width and then the height, four bytes each.
                 setBe32(data, 0, 100000);
                 setBe32(data, 4, 100000);
             }
         }},
        // 9000 × 7000: 252 MB, above the readers' 128 MB.
        {"canvas of 9000 × 7000",
         [](const QByteArray& type, QByteArray& data) {
             if (type == "IHDR") {
                 setBe32(data, 0, 9000);
                 setBe32(data, 4, 7000);
             }
         }},
        {"a frame reaching out of its canvas",
         [&fctl](const QByteArray& type, QByteArray& data) {
             if (type == "fcTL" && fctl++ == 1) setBe32(data, 12, 60000);  // x offset of the second frame
         }},
    };
    VirtualTime t;
    InlineRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("bad.png"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(rewritePng(original, c.edit));
        out.close();
        EXPECT_TRUE(ImageSequencePlayer::animationDelays(path).empty());
        EXPECT_EQ(ImageSequencePlayer::fromAnimated(path, EndAction::loop, t, runner), nullptr);
        // As a cue's still: refused by the reader's own limit, or its first picture.
        Cue cue;
        cue.kind = CueKind::image;
        cue.filePath = path;
        const ClipMedia media = loadClipMedia(cue, t, runner);
        ASSERT_EQ(media.elements.size(), 1u);
        EXPECT_EQ(media.elements[0].sequence, nullptr);
        // Both outcomes are accepted, because a file refused as an animation may still have a
        // readable first picture. What must hold is an error naming the file or a picture within
        // 128 MiB. value_or turns a missing error into a failed check instead of a read of an
        // empty optional.
        if (media.elements[0].image.isNull())
            EXPECT_TRUE(media.elements[0].error.value_or(QString()).startsWith(QStringLiteral("impossibile leggere bad.png")))
                << media.elements[0].error.value_or(QString()).toStdString();
        else
            EXPECT_LE(media.elements[0].image.sizeInBytes(), 128LL * 1024 * 1024);
    }
}

// A GIF of `frames` one-pixel frames on a `width` × `height` screen.
QByteArray tinyGif(int frames, quint16 width = 16, quint16 height = 16) {
    QByteArray d("GIF89a");
    // GIF stores its 16-bit numbers low byte first, unlike the PNG helpers above.
    auto le16 = [&](quint16 v) {
        d.append(char(v & 0xff));
        d.append(char(v >> 8));
    };
    le16(width);
    le16(height);
    // The lengths are given because these strings contain zero bytes, where a plain C string would
    // end.
    d.append("\x80\x00\x00", 3);
    d.append("\x00\x00\x00\xff\xff\xff", 6);
    // Each frame adds 23 bytes, so 20001 of them make a file of only about 460 kB. The file size
    // therefore says little about the number of frames.
    for (int i = 0; i < frames; ++i) {
        d.append("\x21\xf9\x04\x00\x0a\x00\x00\x00", 8);  // 0.1 s
        d.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        d.append("\x02\x02\x44\x01\x00", 5);
    }
    d.append(';');
    return d;
}

TEST(SequenceFrames, AnimatedGifFramesAreBounded) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        int frames;
        size_t delays;
    };
    // Too many frames give an empty list, not a list cut off at the limit.
    const Case cases[] = {{"three frames", 3, 3}, {"twenty thousand and one", 20001, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("a.gif"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(tinyGif(c.frames));
        f.close();
        EXPECT_EQ(ImageSequencePlayer::animationDelays(path).size(), c.delays);
    }
}

TEST(SequencePlayer, FolderPlayerShowsFrameZeroAtOnceAndDecodesScaledStills) {
    VirtualTime t;
    InlineRunner runner;
    QTemporaryDir dir;
    // s2 is written before s1, so a red first frame shows that the names decide the order and not
    // the time of creation.
    ASSERT_TRUE(testmedia::writePng(dir.filePath("s2.png"), 800, 400, 0x00ff00));
    ASSERT_TRUE(testmedia::writePng(dir.filePath("s1.png"), 800, 400, 0xff0000));
    auto p = ImageSequencePlayer::fromFolder(dir.path(), 25, EndAction::loop, t, runner);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->frameCount(), 2);
    EXPECT_EQ(p->current().pixel(0, 0), qRgb(255, 0, 0));
    // The limit scales both sides by the same factor, 480 / 800 = 0.6, so 400 becomes 240. A limit
    // above the picture's size leaves it as it is and does not enlarge it.
    EXPECT_EQ(ImageSequencePlayer::decode(dir.filePath("s1.png"), 480).size(), QSize(480, 240));
    EXPECT_EQ(ImageSequencePlayer::decode(dir.filePath("s1.png"), 2000).size(), QSize(800, 400));
    EXPECT_TRUE(ImageSequencePlayer::decode(dir.filePath("none.png")).isNull());
}

}  // namespace
}  // namespace zevor
