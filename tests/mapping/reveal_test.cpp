/*
 * Checks both ways an exported folder is shown to the user. The first test runs the probe as a
 * child process in a private bus session, where a Python script stands in for the file manager and
 * writes what it was asked to show into a record file. The second works inside the test process:
 * it makes the bus unreachable and catches the URL that Qt's desktop services would otherwise
 * open.
 */
#include "UrlCatcher.h"
#include "platform/qt/DBusFileReveal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zevor;
using zevor::test::UrlCatcher;

namespace {

QString sourceFile(const char* relative) { return QStringLiteral(ZEVOR_SOURCE_DIR "/") + QString::fromLatin1(relative); }

}  // namespace

// A successful export through the panel, in a session with a file manager
// on the bus: exactly the new folder is shown, once.
TEST(TemplateReveal, ShowsTheNewFolderThroughTheSessionFileManager) {
    QTemporaryDir dir;
    const QString record = dir.filePath(QStringLiteral("mostrati.txt"));
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write(QStringLiteral("choose %1\ntemplate export\ndump\n").arg(dir.filePath(QStringLiteral("consegna"))).toUtf8());
    // Closing flushes the script to disk before the child process reads it.
    s.close();

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // State and data go into the temporary folder, so the run neither reads nor changes those of
    // the user.
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("dbus-run-session"),
            {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), sourceFile("tests/mapping/data/file_manager.py"), record,
             QStringLiteral(ZEVOR_PROBE), QStringLiteral("run"), QStringLiteral("new"), script});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString() << out.toStdString();

    const QString folder = dir.filePath(QStringLiteral("consegna/Senza titolo – template"));
    EXPECT_TRUE(out.startsWith(QStringLiteral("cartella ") + folder + u'\n')) << out.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    QFile r(record);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(r.readAll()), QUrl::fromLocalFile(folder).toString() + u'\n');
    // No alert on success.
    EXPECT_TRUE(out.contains(QStringLiteral("\"alerts\": []"))) << out.toStdString();
}

// Without a session bus the folder goes to the desktop's default handler.
TEST(TemplateReveal, FallsBackWithoutASessionBus) {
    // Set before the DBusFileReveal object exists, so the bus it looks for is at a path where
    // nothing listens.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-zevor-bus");
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QTemporaryDir dir;
    DBusFileReveal reveal;
    reveal.reveal(dir.path());
    // The handler points to a local object, so it is removed before that object goes out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(reveal.lastRoute(), QStringLiteral("fallback"));
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}
