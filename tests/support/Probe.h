#pragma once
// Runs the zevor-probe tool as a child process, for end-to-end tests.
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

namespace zevor::test {

struct ProbeResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The zevor-probe program, for a test that drives a run while it goes on.
QString probePath();

ProbeResult runProbe(const QStringList& args, const QByteArray& stdinData = {}, int timeoutMs = 60000);

// The JSON objects a run printed (its `dump` lines), in order.
std::vector<nlohmann::json> probeDumps(const QString& out);

// Writes `text` to a new file in a temporary folder that lives for the test run.
QString writeTempFile(const QString& name, const QByteArray& text);

}  // namespace zevor::test
