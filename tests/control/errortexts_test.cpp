// What the operator reads when a save or a support report cannot be written:
// the file or folder in the way, an Italian reason, the system's text.
#include "ControllerRig.h"

#include "control/SupportReport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using namespace zevor;
using namespace zevor::test;

namespace {

// Runs `f` in a child process after `setup` (false: exit 3); returns what `f`
// returned, or "<child failed>".
std::string inChild(const std::function<bool()>& setup, const std::function<std::string()>& f) {
    int fds[2];
    if (pipe(fds) != 0) return "<pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!setup()) _exit(3);
        const std::string out = f();
        const ssize_t n = ::write(fds[1], out.data(), out.size());
        _exit(n == ssize_t(out.size()) ? 0 : 4);
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child failed>";
    return out;
}

// Root writes into every file and folder: permission faults are checked in a
// child process that runs as the user nobody.
std::string asUnprivileged(const std::function<std::string()>& f) {
    if (geteuid() != 0) return f();
    return inChild([] { return setgid(65534) == 0 && setuid(65534) == 0; }, f);
}

// A 64 KiB file system over `folder`, in a mount namespace of the calling
// process alone (a user namespace too when not root).
bool smallDiskOver(const QString& folder) {
    const int flags = geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    if (unshare(flags) != 0) return false;
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") == 0;
}

bool smallDiskAvailable(const QString& folder) {
    return inChild([&] { return smallDiskOver(folder); }, [] { return std::string("ok"); }) == "ok";
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Enough cues that the show's text is far beyond 64 KiB.
std::vector<Cue> largeShow() {
    std::vector<Cue> cues;
    for (int i = 1; i <= 400; ++i) cues.push_back(Rig::cue(QString::number(i)));
    return cues;
}

std::string messageOf(ShowController& c) { return c.message().value_or(QString()).toStdString(); }

}  // namespace

TEST(ErrorTexts, SavingOverAReadOnlyFileNamesTheFile) {
    Rig r;
    auto& c = r.make();
    const QString folder = r.dir.path() + QStringLiteral("/shows");
    QDir().mkpath(folder);
    chmod(QFile::encodeName(r.dir.path()).constData(), 0755);
    chmod(QFile::encodeName(folder).constData(), 0777);
    const QString path = folder + QStringLiteral("/Prova.json");
    ASSERT_TRUE(c.write(path));
    chmod(QFile::encodeName(path).constData(), 0444);
    const std::string text = asUnprivileged([&] {
        c.write(path);
        return messageOf(c);
    });
    EXPECT_EQ(text, "Salvataggio non riuscito: il file «" + path.toStdString() + "» è in sola lettura");
}

TEST(ErrorTexts, SaveFailuresOfTheFolderNameItWithTheReason) {
    Rig r;
    auto& c = r.make();
    chmod(QFile::encodeName(r.dir.path()).constData(), 0755);
    // A folder the user may not write into.
    const QString locked = r.dir.path() + QStringLiteral("/chiusa");
    QDir().mkpath(locked);
    chmod(QFile::encodeName(locked).constData(), 0555);
    const std::string denied = asUnprivileged([&] {
        c.write(locked + QStringLiteral("/Prova.json"));
        return messageOf(c);
    });
    EXPECT_EQ(denied, "Salvataggio non riuscito: non si può scrivere nella cartella «" + locked.toStdString() +
                          "»: permesso negato (" + qt_error_string(EACCES).toStdString() + ")");

    // A folder that is not there.
    const QString missing = r.dir.path() + QStringLiteral("/manca");
    EXPECT_FALSE(c.write(missing + QStringLiteral("/Prova.json")));
    EXPECT_EQ(messageOf(c), "Salvataggio non riuscito: la cartella «" + missing.toStdString() + "» non esiste");
}

TEST(ErrorTexts, AReportThatCannotBeWrittenGivesTheItalianReason) {
    Rig r;
    auto& c = r.make();
    // A plain file where a folder of the path should be.
    const QString blocker = r.dir.path() + QStringLiteral("/file");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(supportReport::write(c, QDateTime(QDate(2026, 1, 5), QTime(10, 0)), blocker + QStringLiteral("/sotto")));
    EXPECT_EQ(r.logTexts(QStringLiteral("Errore")).back(),
              QStringLiteral("Resoconto non creato: una parte del percorso non è una cartella (") + qt_error_string(ENOTDIR) +
                  QLatin1Char(')'));
}

// A write that fails names the reason the system gave for that write, and the
// show saved before is still there, whole.
TEST(ErrorTexts, AFailedWriteGivesTheSystemsReasonAndKeepsTheOldFile) {
    Rig r;
    auto& c = r.withCues(2);
    const QString folder = r.dir.path() + QStringLiteral("/disco");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/Prova.json");
    const auto failedSave = [&] {
        if (!c.write(path)) return std::string("<first save failed>");
        const QByteArray before = contents(path);
        {
            ShowController::MirrorScope quiet(c);
            c.setCues(largeShow());
        }
        const bool saved = c.write(path);
        std::string out = saved ? "saved" : messageOf(c);
        out += contents(path) == before ? " | old file intact" : " | old file changed";
        out += QDir(folder).entryList(QDir::Files | QDir::Hidden).size() == 1 ? "" : " | leftovers";
        return out;
    };
    const std::string prefix = "Salvataggio non riuscito: la scrittura del file «" + path.toStdString() + "» non è riuscita: ";

    // A size limit on the process's files: the write's own error, whatever it is.
    const auto limited = [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32 * 1024, 32 * 1024};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    };
    EXPECT_EQ(inChild(limited, failedSave),
              prefix + "file troppo grande (" + qt_error_string(EFBIG).toStdString() + ") | old file intact");

    // A full disk: a small file system of its own.
    if (!smallDiskAvailable(folder)) GTEST_SKIP() << "no mount namespace here: the full disk is not checked";
    EXPECT_EQ(inChild([&] { return smallDiskOver(folder); }, failedSave),
              prefix + "spazio su disco esaurito (" + qt_error_string(ENOSPC).toStdString() + ") | old file intact");
}
