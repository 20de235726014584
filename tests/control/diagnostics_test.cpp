/*
 * Drives the diagnostic log in a temporary folder with a virtual clock, so that time stamps and
 * file contents can be compared exactly. An entry goes two ways: as given into a list in memory
 * that keeps the last 2000, and escaped onto one line of a file that is set aside once it exceeds
 * a size limit. Without a writer the file is up to date when the call returns; with one, file work
 * waits until the runner executes it. A call from another thread reaches the list only when the
 * main thread processes its events.
 */
#include "control/Diagnostics.h"

#include "platform/FakeTime.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

using namespace zevor;

namespace {

// A file that cannot be opened reads as empty, so a test that must tell the two apart checks for
// existence separately.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Returns void because the fatal assertion requires it; a failure ends this helper, not the
// calling test. The folder must exist already, so a LogRig is built first.
void writeBytes(const QString& path, qint64 size, char fill = 'x') {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, fill));
}

// The order of the members matters: folder is built from dir, and log from folder and time.
// Destruction runs backwards, so the log goes before its clock and its directory.
struct LogRig {
    QTemporaryDir dir;
    VirtualTime time{0, QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0, 0))};
    // Neither state nor the folder inside it exists yet, so the log has to create both levels.
    QString folder = dir.path() + QStringLiteral("/state/Dorbel");
    Diagnostics log{folder, time.wall()};
};

}  // namespace

TEST(Diagnostics, CreatesItsFolderAndWritesOneLinePerEntry) {
    LogRig r;
    EXPECT_TRUE(QDir(r.folder).exists());
    // The clock counts in seconds: 1.234 after 10:00:00 gives the stamp 10:00:01.234.
    r.time.advance(1.234);
    r.log.log(QStringLiteral("GO"), QStringLiteral("Cue 12 «Apertura» (video)"));
    r.log.log(QStringLiteral("Più Mac"), QStringLiteral("collegato"));
    EXPECT_EQ(QString::fromUtf8(readAll(r.log.logFilePath())),
              QStringLiteral("2026-01-05 10:00:01.234  [GO]  Cue 12 «Apertura» (video)\n"
                             "2026-01-05 10:00:01.234  [Più Mac]  collegato\n"));
    ASSERT_EQ(r.log.entries().size(), 2u);
    EXPECT_EQ(r.log.entries()[0].category, QStringLiteral("GO"));
    EXPECT_NE(r.log.entries()[0].id, r.log.entries()[1].id);
    EXPECT_TRUE(r.log.logFilePath().endsWith(QStringLiteral("/Dorbel-diagnostica.log")));
}

TEST(Diagnostics, ALineBreakInsideATextCannotForgeAnotherEntry) {
    LogRig r;
    // Holds a line feed in the category and, in the text, a line feed, a carriage return, a typed
    // backslash followed by n, and the Unicode line separator. The typed backslash is doubled in
    // the file, so it cannot be confused with an escaped line break.
    r.log.log(QStringLiteral("Avviso\n2026-01-05 10:00:00.000  [Avvio]"),
              QStringLiteral("ok\n2026-01-05 10:00:00.000  [Stop]  Stop tutto\r\\n\u2028fine"));
    const QByteArray file = readAll(r.log.logFilePath());
    EXPECT_EQ(file.count('\n'), 1);
    EXPECT_EQ(QString::fromUtf8(file),
              QStringLiteral("2026-01-05 10:00:00.000  [Avviso\\n2026-01-05 10:00:00.000  [Avvio]]  "
                             "ok\\n2026-01-05 10:00:00.000  [Stop]  Stop tutto\\r\\\\n\\u2028fine\n"));
    // The memory entry keeps the text as given.
    EXPECT_TRUE(r.log.entries().back().text.contains(QLatin1Char('\n')));
}

TEST(Diagnostics, ControlCharactersAreEscapedNotWrittenRaw) {
    struct Case {
        QString given;
        QString written;
    };
    // Control and text-direction characters become visible escapes, while accents and quotation
    // marks stay. The row with the NUL passes its length, 8, because fromUtf16 would otherwise
    // stop at that character.
    const Case cases[] = {
        {QStringLiteral("a\x1b[2Jb"), QStringLiteral("a\\u001B[2Jb")},          // terminal escape sequence
        {QString::fromUtf16(u"nul\u0000fine", 8), QStringLiteral("nul\\u0000fine")},
        {QStringLiteral("ab\bc"), QStringLiteral("ab\\u0008c")},                 // backspace hides a letter
        {QStringLiteral("x\x7fy"), QStringLiteral("x\\u007Fy")},                 // DEL
        {QStringLiteral("\tcol"), QStringLiteral("\\tcol")},
        {QString::fromUtf16(u"c1 \u009b31m"), QStringLiteral("c1 \\u009B31m")},  // C1 CSI
        {QString::fromUtf16(u"file\u202Egnp.exe"), QStringLiteral("file\\u202Egnp.exe")},
        {QString::fromUtf16(u"\u2066iso\u2069 \u200Fmark\u061C"), QStringLiteral("\\u2066iso\\u2069 \\u200Fmark\\u061C")},
        {QStringLiteral("Città «È» · ok"), QStringLiteral("Città «È» · ok")},       // ordinary text stays
    };
    for (const Case& c : cases) EXPECT_EQ(Diagnostics::escapeForLine(c.given), c.written) << c.written.toStdString();

    LogRig r;
    // The literal is split before b because a hex escape takes every hex digit that follows, and
    // \x07b would be a different character.
    r.log.log(QString::fromUtf16(u"Cat\u001b"), QStringLiteral("a\x1b]0;titolo\x07" "b"));
    const QByteArray file = readAll(r.log.logFilePath());
    for (char raw : {'\x1b', '\x07'}) EXPECT_FALSE(file.contains(raw));
    EXPECT_TRUE(file.endsWith("[Cat\\u001B]  a\\u001B]0;titolo\\u0007b\n")) << file.toStdString();
}

TEST(Diagnostics, TheVersionNamesARealBuild) {
    // "0.1.0 (4c18370a1b)": a git revision or the day of the build, never "?".
    const QString v = Diagnostics::appVersion();
    EXPECT_FALSE(v.contains(QStringLiteral("(?)"))) << v.toStdString();
    // Accepts 0.1.0 (build 2026-01-05) or a revision of at least seven lower-case hex digits;
    // 0.1.0 (4c18) would be too short.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+ \\(([0-9a-f]{7,}|build \\d{4}-\\d\\d-\\d\\d)\\)$"))
                    .match(v)
                    .hasMatch())
        << v.toStdString();
}

TEST(Diagnostics, KeepsTheLast2000Entries) {
    LogRig r;
    // One more than the list holds: entry 0 is dropped and 1 becomes the oldest.
    for (int i = 0; i < 2001; ++i) r.log.log(QStringLiteral("Test"), QString::number(i));
    ASSERT_EQ(r.log.entries().size(), 2000u);
    EXPECT_EQ(r.log.entries().front().text, QStringLiteral("1"));
    EXPECT_EQ(r.log.entries().back().text, QStringLiteral("2000"));
}

TEST(Diagnostics, RotatesOnlyAboveTheLimitAndBeforeWriting) {
    struct Case {
        qint64 size;
        bool rotates;
    };
    // The limit itself still fits. The size is tested before the new line is added, so the first
    // file grows to 2,000,038 bytes and would rotate only at the next entry.
    for (const Case c : {Case{2'000'000, false}, Case{2'000'001, true}}) {
        LogRig r;
        writeBytes(r.log.oldLogFilePath(), 10, 'o');
        // Written after the log was constructed, so the size has to be read when an entry is
        // logged.
        writeBytes(r.log.logFilePath(), c.size);
        r.log.log(QStringLiteral("Test"), QStringLiteral("riga"));
        const QByteArray line = "2026-01-05 10:00:00.000  [Test]  riga\n";
        if (c.rotates) {
            EXPECT_EQ(readAll(r.log.logFilePath()), line);
            // The full file replaces the earlier old one; the ten bytes that were there are gone.
            EXPECT_EQ(QFileInfo(r.log.oldLogFilePath()).size(), c.size);
        } else {
            EXPECT_EQ(QFileInfo(r.log.logFilePath()).size(), c.size + line.size());
            EXPECT_EQ(readAll(r.log.oldLogFilePath()), QByteArray(10, 'o'));
        }
    }
}

TEST(Diagnostics, ClearLeavesOneEntryAndAFreshFileAndKeepsTheOldFile) {
    LogRig r;
    writeBytes(r.log.oldLogFilePath(), 5);
    r.log.log(QStringLiteral("A"), QStringLiteral("uno"));
    r.log.log(QStringLiteral("B"), QStringLiteral("due"));
    r.log.clear();
    // The list is emptied first and the clearing is then logged, so a cleared log holds one entry
    // and not zero.
    ASSERT_EQ(r.log.entries().size(), 1u);
    EXPECT_EQ(r.log.entries()[0].category, QStringLiteral("Diagnostica"));
    EXPECT_EQ(r.log.entries()[0].text, QStringLiteral("Registro svuotato"));
    EXPECT_EQ(readAll(r.log.logFilePath()), QByteArray("2026-01-05 10:00:00.000  [Diagnostica]  Registro svuotato\n"));
    EXPECT_TRUE(QFile::exists(r.log.oldLogFilePath()));
}

TEST(Diagnostics, AnUnwritableFolderLosesLinesButKeepsEntries) {
    QTemporaryDir dir;
    // A plain file where the folder should be: neither the folder nor the log can be made.
    const QString blocker = dir.path() + QStringLiteral("/file");
    writeBytes(blocker, 1);
    VirtualTime time;
    Diagnostics log(blocker + QStringLiteral("/Dorbel"), time.wall());
    log.log(QStringLiteral("Test"), QStringLiteral("perso"));
    log.clear();
    // This is the entry made by clear(), which works in memory even though no file can be written.
    EXPECT_EQ(log.entries().size(), 1u);
    EXPECT_FALSE(QFile::exists(log.logFilePath()));
}

TEST(Diagnostics, SystemDescriptionNamesTheSystemAndTheModel) {
    // The trailing newline of the model is trimmed; a missing or blank model becomes a question
    // mark.
    EXPECT_EQ(Diagnostics::describeSystem(QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("ThinkPad X1\n")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm) · ThinkPad X1"));
    EXPECT_EQ(Diagnostics::describeSystem(QStringLiteral("Debian GNU/Linux 12 (bookworm)"), std::nullopt),
              QStringLiteral("Debian GNU/Linux 12 (bookworm) · ?"));
    EXPECT_EQ(Diagnostics::describeSystem(QStringLiteral("Debian"), QStringLiteral("  ")), QStringLiteral("Debian · ?"));
    EXPECT_TRUE(Diagnostics::systemDescription().contains(QStringLiteral(" · ")));
    EXPECT_TRUE(Diagnostics::appVersion().contains(QStringLiteral(" (")));
}

TEST(Diagnostics, ALineFromAnotherThreadIsAddedOnTheMainThread) {
    LogRig r;
    std::thread worker([&] { r.log.log(QStringLiteral("Test"), QStringLiteral("dal lavoro")); });
    // After the join the call has certainly returned, so the empty list shows that the entry is
    // waiting for the main thread and not that the worker was slow.
    worker.join();
    EXPECT_TRUE(r.log.entries().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(r.log.entries().size(), 1u);
    EXPECT_EQ(r.log.entries()[0].text, QStringLiteral("dal lavoro"));
}

namespace {

// Keeps the work it is given until told to run it, in order.
struct HeldRunner final : WorkRunner {
    void run(std::function<void()> work, std::function<void()> done) override {
        // Work and its completion are held as one job, so done always follows its own work; either
        // may be empty.
        held.push_back([work = std::move(work), done = std::move(done)] {
            if (work) work();
            if (done) done();
        });
    }
    void runAll() {
        // The queue is taken out first, so a job that queues another does not alter the vector
        // being walked; the new one waits for the next runAll().
        auto jobs = std::move(held);
        held.clear();
        for (auto& j : jobs) j();
    }
    std::vector<std::function<void()>> held;
};

}  // namespace

// With a writer the main thread only keeps the entries; the file (folder,
// rotation, clearing) is the writer's, in the order the entries were made.
TEST(Diagnostics, TheFileIsTheWritersAndKeepsTheOrder) {
    QTemporaryDir dir;
    VirtualTime time{0, QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0, 0))};
    // Declared before the log, so it outlives the log that keeps a pointer to it.
    HeldRunner writer;
    const QString folder = dir.path() + QStringLiteral("/state/Dorbel");
    Diagnostics log(folder, time.wall(), &writer);
    log.log(QStringLiteral("GO"), QStringLiteral("uno"));
    log.clear();
    log.log(QStringLiteral("GO"), QStringLiteral("due"));
    // The clearing entry and the one after it; the first was removed from memory at once.
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_FALSE(QDir(folder).exists());  // nothing touched the disk yet
    writer.runAll();
    // Run in order, clearing wipes only the first line. Had it run last, the line logged after it
    // would be lost too.
    EXPECT_EQ(QString::fromUtf8(readAll(log.logFilePath())),
              QStringLiteral("2026-01-05 10:00:00.000  [Diagnostica]  Registro svuotato\n"
                             "2026-01-05 10:00:00.000  [GO]  due\n"));
}
