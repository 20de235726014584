// "Copia il file" on a real X server: another program (xclip) reads the report as text/uri-list
// and its path as plain text while this process owns the clipboard.
#include "checks/views/DiagnosticsPane.h"
#include "control/ControllerRig.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

using namespace zevor;
using namespace zevor::test;

namespace {

// Runs xclip while the event loop serves the clipboard; its output, trimmed.
QString readClipboard(const QString& target) {
    QProcess xclip;
    QStringList args{QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")};
    if (!target.isEmpty()) args << QStringLiteral("-t") << target;
    xclip.start(QStringLiteral("xclip"), args);
    QDeadlineTimer deadline(20000);
    while (xclip.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        xclip.waitForFinished(20);
    }
    return QString::fromUtf8(xclip.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(DiagnosticsClipboard, CopyFileGivesOtherProgramsTheUriListAndThePath) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) << "serve xclip";
    Rig rig;
    rig.make();
    DiagnosticsPane pane(*rig.controller, nullptr);
    pane.makeReport();
    const auto path = pane.state().reportPath;
    ASSERT_TRUE(path);
    pane.copyReport();
    // A uri-list carries encoded URIs: the blanks of the report's name as %20.
    EXPECT_EQ(readClipboard(QStringLiteral("text/uri-list")).toStdString(),
              QString::fromLatin1(QUrl::fromLocalFile(*path).toEncoded()).toStdString());
    EXPECT_EQ(readClipboard(QStringLiteral("UTF8_STRING")).toStdString(), path->toStdString());
}
