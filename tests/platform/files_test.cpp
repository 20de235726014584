// Regular files opened without waiting, and the named worker pools.
#include "platform/RegularFile.h"
#include "platform/WorkRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <sys/stat.h>

using namespace zevor;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void makeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

// Runs the main loop until `ready` holds or a generous deadline passes.
bool waitFor(const std::function<bool()>& ready) {
    QDeadlineTimer deadline(20'000);
    while (!ready() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return ready();
}

}  // namespace

TEST(RegularFile, OpensOnlyRegularFilesAndSaysWhy) {
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    writeFile(file, "ciao");
    const QString fifo = dir.filePath("tubo");
    makeFifo(fifo);
    struct Case {
        QString path;
        RegularFile::Problem problem;
        FileKind kind;
        const char* text;
    };
    const Case cases[] = {
        {file, RegularFile::Problem::none, FileKind::regular, ""},
        {dir.filePath("manca"), RegularFile::Problem::missing, FileKind::missing, "il file non esiste"},
        {QString(), RegularFile::Problem::missing, FileKind::missing, "il file non esiste"},
        // A FIFO without a writer: the open returns at once.
        {fifo, RegularFile::Problem::notRegular, FileKind::other, "non è un file normale"},
        {QStringLiteral("/dev/zero"), RegularFile::Problem::notRegular, FileKind::other, "non è un file normale"},
        {dir.path(), RegularFile::Problem::notRegular, FileKind::other, "non è un file normale"},
    };
    for (const auto& c : cases) {
        const RegularFile f = RegularFile::open(c.path);
        EXPECT_EQ(f.problem(), c.problem) << c.path.toStdString();
        EXPECT_EQ(f.isOpen(), c.problem == RegularFile::Problem::none) << c.path.toStdString();
        EXPECT_EQ(f.problemText(), QString::fromUtf8(c.text)) << c.path.toStdString();
        EXPECT_EQ(fileKind(c.path), c.kind) << c.path.toStdString();
    }
    const RegularFile f = RegularFile::open(file);
    EXPECT_EQ(f.size(), 4);
    EXPECT_EQ(f.read(100), QByteArray("ciao"));
    // The descriptor's path and device read the same open file.
    QFile again(f.procPath());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("ciao"));
    auto device = f.device();
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->seek(0));
    EXPECT_EQ(device->readAll(), QByteArray("ciao"));
    EXPECT_EQ(f.read(2).value_or("?"), QByteArray());  // at the end: nothing more
}

// The file passed a check by name and was then swapped for a FIFO: the open
// itself must refuse it (a check followed by an open by name would hang).
TEST(RegularFile, FileSwappedForAFifoAfterTheCheckIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath("foto.png");
    writeFile(path, "x");
    ASSERT_TRUE(isRegularFile(path));
    ASSERT_TRUE(QFile::remove(path));
    makeFifo(path);
    const RegularFile f = RegularFile::open(path);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(f.problem(), RegularFile::Problem::notRegular);
}

TEST(RegularFile, ReadStopsAtItsBound) {
    QTemporaryDir dir;
    const QString path = dir.filePath("grande");
    writeFile(path, QByteArray(10000, 'a'));
    const RegularFile f = RegularFile::open(path);
    const auto bytes = f.read(1001);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 1001);
}

// Work of one kind never waits behind another: with the teardown pool's
// threads all blocked, file work still runs and reports on the main thread.
TEST(WorkPools, ABlockedPoolHoldsUpNoOther) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> blocked{0};
    // Pools live to the end of the process (deleting one waits for its threads).
    static WorkPool* stuck = new WorkPool(QStringLiteral("test-stuck"), 2);
    for (int i = 0; i < 2; ++i)
        stuck->run(
            [released, &blocked] {
                ++blocked;
                released.wait();
            },
            {});
    ASSERT_TRUE(waitFor([&] { return blocked == 2; }));

    static WorkPool* other = new WorkPool(QStringLiteral("test-other"), 1);
    QThread* doneOn = nullptr;
    bool worked = false;
    other->run([&] { worked = true; }, [&] { doneOn = QThread::currentThread(); });
    EXPECT_TRUE(waitFor([&] { return doneOn != nullptr; }));
    EXPECT_TRUE(worked);
    EXPECT_EQ(doneOn, QCoreApplication::instance()->thread());

    // A bounded wait gives up on blocked work instead of hanging.
    EXPECT_FALSE(stuck->waitForDone(50));
    release.set_value();
    EXPECT_TRUE(stuck->waitForDone(20'000));
}

// Leaving waits for the named pools only so long: work blocked for good does
// not keep the process.
TEST(WorkPools, ShutdownGivesUpOnBlockedWork) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> started{false};
    workPools::files().run(
        [released, &started] {
            started = true;
            released.wait();
        },
        {});
    ASSERT_TRUE(waitFor([&] { return started.load(); }));
    EXPECT_FALSE(workPools::shutdown(100));
    release.set_value();
    EXPECT_TRUE(workPools::shutdown(20'000));
}
