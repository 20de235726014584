// What the operator reads when a save or a support report cannot be written:
// the file or folder in the way, an Italian reason, the system's text.
#include "ControllerRig.h"

#include "control/SupportReport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Root writes into every file and folder: permission faults are checked in a
// child process that runs as the user nobody. Returns what `f` returned.
std::string asUnprivileged(const std::function<std::string()>& f) {
    if (geteuid() != 0) return f();
    int fds[2];
    if (pipe(fds) != 0) return "<pipe>";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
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
