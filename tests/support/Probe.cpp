#include "support/Probe.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace zevor::test {

ProbeResult runProbe(const QStringList& args, const QByteArray& stdinData, int timeoutMs) {
    QProcess p;
    p.start(QStringLiteral(ZEVOR_PROBE), args);
    ProbeResult r;
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("zevor-probe did not start");
        return r;
    }
    if (!stdinData.isEmpty()) p.write(stdinData);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("zevor-probe timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString writeTempFile(const QString& name, const QByteArray& text) {
    static QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
    return path;
}

}  // namespace zevor::test
