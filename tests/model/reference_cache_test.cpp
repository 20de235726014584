// Reference photos: read safely on a worker, kept within a memory budget.

#include "model/ReferenceImageCache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zevor;
namespace cache = zevor::ReferenceImageCache;

namespace {

// Holds the decodes until the test lets them run, as a worker pool would.
struct HeldRuns {
    // Each pair holds the decode and the step to run after it, in the order in which the cache
    // asked for them.
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held;
    // The returned function keeps a pointer to this object, so it must not be called after the
    // object is gone.
    cache::Runner runner() {
        return [this](std::function<void()> work, std::function<void()> done) {
            held.emplace_back(std::move(work), std::move(done));
        };
    }
    void runAll() {
        // The list is moved out before it is walked, because a done step may request another
        // picture and append to held, which would invalidate the loop. The clear gives the
        // moved-from vector a known, empty state.
        auto jobs = std::move(held);
        held.clear();
        for (auto& [work, done] : jobs) {
            work();
            done();
        }
    }
};

class ReferenceCache : public ::testing::Test {
protected:
    // The cache is one shared state for the whole process, so pictures or failures left by one
    // test would change the counts in the next.
    void SetUp() override { cache::clear(); }
    void TearDown() override { cache::clear(); }
    // The file ending selects the format on saving. An existing file of the same name is
    // overwritten, which is how a test changes a picture behind the cache's back.
    QString picture(const QString& name, QSize size, Qt::GlobalColor colour = Qt::red) {
        const QString path = dir.filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    QTemporaryDir dir;
    HeldRuns runs;
};

}  // namespace

// Two requests made before the decode has run give one job but two callbacks. Later requests
// return the picture directly and queue nothing.
TEST_F(ReferenceCache, DecodesOnTheRunnerOnceAndKeepsThePicture) {
    const QString path = picture("foto.png", {4200, 1000});
    int arrived = 0;
    EXPECT_FALSE(cache::request(path, 0, runs.runner(), [&] { ++arrived; }));
    EXPECT_FALSE(cache::request(path, 10, runs.runner(), [&] { ++arrived; }));  // joins the decode under way
    ASSERT_EQ(runs.held.size(), 1u);
    EXPECT_EQ(cache::loading(), 1);
    runs.runAll();
    EXPECT_EQ(arrived, 2);
    EXPECT_EQ(cache::loading(), 0);
    auto img = cache::request(path, 20, runs.runner());
    ASSERT_TRUE(img);
    // The longer side is brought down from 4200 to 4096 and the other follows: 1000 * 4096 / 4200
    // is about 975.2, hence 975.
    EXPECT_EQ(img->size(), QSize(4096, 975));
    EXPECT_TRUE(runs.held.empty());

    // Kept by path, even when the file changes.
    picture("foto.png", {10, 10}, Qt::blue);
    EXPECT_EQ(cache::request(path, 30, runs.runner())->size(), QSize(4096, 975));
}

TEST_F(ReferenceCache, OnlyRegularFilesOfBoundedSizeAreRead) {
    const QString fifo = dir.filePath("tubo.png");
    // Opening a FIFO for reading normally blocks until someone writes to it, so the kind of file
    // has to be known before a plain open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath("cartella.png");
    ASSERT_TRUE(QDir().mkdir(folder));
    // Sparse: the size is checked before anything is read.
    const QString huge = dir.filePath("enorme.png");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        ASSERT_TRUE(f.resize(cache::kMaxFileBytes + 1));
    }
    const QString garbage = dir.filePath("rotta.jpg");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("non è una foto");
    }
    struct Case {
        const char* name;
        QString path;
    } cases[] = {
        {"FIFO", fifo},           {"folder", folder}, {"over 256 MiB", huge},
        {"not a picture", garbage}, {"missing", dir.filePath("manca.png")}, {"device", "/dev/zero"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(cache::decode(c.path)) << c.name;
        // The decode runs on the test's own thread. The time bound catches a refusal that comes
        // only after a long read, such as going through the whole huge file.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        // The same path then goes through the cache, which must remember it as failed and not hold
        // an empty picture for it.
        cache::request(c.path, 0, runs.runner());
        runs.runAll();
        EXPECT_TRUE(cache::failed(c.path)) << c.name;
        EXPECT_FALSE(cache::cached(c.path)) << c.name;
    }
}

// The caller passes the time in milliseconds, so no real waiting is needed. After a failure at
// 1000, a request at 2999 is still turned away and one at 3000 starts a new decode.
TEST_F(ReferenceCache, AFailedPathIsTriedAgainAtMostEveryTwoSeconds) {
    const QString path = dir.filePath("dopo.png");
    int arrived = 0;
    cache::request(path, 1000, runs.runner(), [&] { ++arrived; });
    runs.runAll();
    EXPECT_EQ(arrived, 1);
    EXPECT_TRUE(cache::failed(path));

    // The file comes back at once, but is not looked for before two seconds.
    picture("dopo.png", {8, 8});
    for (qint64 t : {1000, 1500, 2999}) {
        // A callback given during the wait is dropped, not kept for later: after the next decode
        // arrived is 2, where keeping these three would make it 5.
        EXPECT_FALSE(cache::request(path, t, runs.runner(), [&] { ++arrived; })) << t;
        EXPECT_TRUE(runs.held.empty()) << t;
    }
    EXPECT_EQ(arrived, 1);
    EXPECT_FALSE(cache::request(path, 3000, runs.runner(), [&] { ++arrived; }));
    ASSERT_EQ(runs.held.size(), 1u);
    runs.runAll();
    EXPECT_EQ(arrived, 2);
    EXPECT_FALSE(cache::failed(path));
    EXPECT_EQ(cache::cached(path)->size(), QSize(8, 8));
}

TEST_F(ReferenceCache, PhotosShareABudgetAndTheLeastRecentlyUsedLeavesFirst) {
    // 64 MiB each: nine are more than the 512 MiB budget.
    const QImage big(4096, 4096, QImage::Format_ARGB32);
    // 4096 * 4096 pixels of 4 bytes make exactly 64 MiB, and the sums below depend on it.
    ASSERT_EQ(big.sizeInBytes(), qint64(64) << 20);
    // Eight pictures fill the budget exactly, and reaching the limit must not push any of them
    // out.
    for (int i = 0; i < 8; ++i) cache::insert(QStringLiteral("/foto/%1.jpg").arg(i), big);
    EXPECT_EQ(cache::heldBytes(), cache::kMaxHeldBytes);
    // Using the first makes the second the oldest.
    ASSERT_TRUE(cache::cached("/foto/0.jpg"));
    // The total would now be 576 MiB, so one picture has to leave. It is photo 1, because the
    // lookup above counted as a use of photo 0.
    cache::insert("/foto/8.jpg", big);
    EXPECT_EQ(cache::heldBytes(), cache::kMaxHeldBytes);
    EXPECT_TRUE(cache::cached("/foto/0.jpg"));
    EXPECT_FALSE(cache::cached("/foto/1.jpg"));
    EXPECT_TRUE(cache::cached("/foto/2.jpg"));
    EXPECT_TRUE(cache::cached("/foto/8.jpg"));
    // The same path again replaces its picture without counting it twice.
    cache::insert("/foto/8.jpg", QImage(16, 16, QImage::Format_ARGB32));
    // Seven large pictures remain, 448 MiB, plus 1024 bytes for the small one.
    EXPECT_EQ(cache::heldBytes(), cache::kMaxHeldBytes - (qint64(64) << 20) + 16 * 16 * 4);
}

// HEIC support depends on the installed image plugins, so either result is right as long as decode
// agrees with the list of supported formats. The sample needs an external encoder, and without it
// the test is skipped.
TEST_F(ReferenceCache, HeicOnlyWhereTheImageReaderHasIt) {
    const QString png = picture("sorgente.png", {32, 16});
    const QString heic = dir.filePath("foto.heic");
    if (QFile::exists("/usr/bin/heif-enc")) {
        const QString cmd = QStringLiteral("/usr/bin/heif-enc -q 50 -o '%1' '%2' >/dev/null 2>&1").arg(heic, png);
        ASSERT_EQ(std::system(cmd.toLocal8Bit().constData()), 0);
    } else {
        GTEST_SKIP() << "heif-enc is not installed";
    }
    const bool readable = QImageReader::supportedImageFormats().contains("heic");
    const auto img = cache::decode(heic);
    EXPECT_EQ(bool(img), readable);
    if (img) {
        EXPECT_EQ(img->size(), QSize(32, 16));
    }
}
