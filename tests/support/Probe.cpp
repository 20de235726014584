/*
 * Starts the probe program, feeds it a script on standard input, and collects its exit code and
 * both output streams once it ends. The printed text can then be cut into the JSON objects it
 * holds. Scripts and output files for a run live in one temporary folder shared by the whole test
 * process.
 */
#include "support/Probe.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace zevor::test {

QString probePath() { return QStringLiteral(ZEVOR_PROBE); }

ProbeResult runProbe(const QStringList& args, const QByteArray& stdinData, int timeoutMs) {
    QProcess p;
    p.start(QStringLiteral(ZEVOR_PROBE), args);
    ProbeResult r;
    if (!p.waitForStarted()) {
        r.err = QStringLiteral("zevor-probe did not start");
        return r;
    }
    if (!stdinData.isEmpty()) p.write(stdinData);
    // Ends the child's input, so a probe reading its script from there sees the end instead of
    // waiting for more.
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

std::vector<nlohmann::json> probeDumps(const QString& out) {
    const std::string text = out.toStdString();
    std::vector<nlohmann::json> all;
    int depth = 0;
    bool inString = false, escaped = false;
    size_t begin = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        // Braces inside a string must not change the depth, and an escaped quote does not end the
        // string: {"a":"}"} is one object.
        if (inString) {
            if (escaped) escaped = false;
            else if (ch == '\\') escaped = true;
            else if (ch == '"') inString = false;
            continue;
        }
        if (ch == '"') inString = true;
        else if (ch == '{' && depth++ == 0) begin = i;
        else if (ch == '}' && --depth == 0) all.push_back(nlohmann::json::parse(text.substr(begin, i - begin + 1)));
    }
    return all;
}

QString writeTempFile(const QString& name, const QByteArray& text) {
    // A name used twice gives the same path, and the later text replaces the earlier.
    static QTemporaryDir dir;
    QString path = QDir(dir.path()).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
    return path;
}

}  // namespace zevor::test
