#pragma once
// Runs the zevor-probe tool as a child process, for end-to-end tests.
#include <QString>
#include <QStringList>

namespace zevor::test {

struct ProbeResult {
    int exitCode = -1;
    QString out;
    QString err;
};

ProbeResult runProbe(const QStringList& args, const QByteArray& stdinData = {}, int timeoutMs = 60000);

// Writes `text` to a new file in a temporary folder that lives for the test run.
QString writeTempFile(const QString& name, const QByteArray& text);

}  // namespace zevor::test
