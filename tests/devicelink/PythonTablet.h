/*
 * Runs the script and turns its output into JSON events that tests poll by name. Each query goes
 * through lines(), which adds new output to buffer and parses the whole of it again, so events
 * seen once remain visible to later calls.
 */
#pragma once
// The Python tablet peer (tests/devicelink/tablet_peer.py) as a child process: its JSON lines and
// its standard input for the PIN.
#include <QProcess>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zevor::test {

struct PythonTablet {
    PythonTablet(quint16 port, const QString& keyFile, const QString& send, const QStringList& more = {}) {
        // Keeps error text out of the JSON stream; errors() reads it separately.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start("python3", QStringList{ZEVOR_SOURCE_DIR "/tests/devicelink/tablet_peer.py", "--port",
                                             QString::number(port), "--key-file", keyFile, "--device-id", "tab-py",
                                             "--send", send} + more);
    }
    // Kills a child that is still running and waits up to ten seconds for it, so a test that fails
    // early leaves no process behind.
    ~PythonTablet() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    std::vector<nlohmann::json> lines() {
        buffer += process.readAllStandardOutput();
        std::vector<nlohmann::json> out;
        // A last line still being written parses to a discarded value instead of throwing. The
        // is_object() checks in line() and all() skip it, and a later call parses it again once it
        // is complete.
        for (const QByteArray& line : buffer.split('\n'))
            if (!line.trimmed().isEmpty()) out.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
        return out;
    }
    // Gives the first match, not the latest; use all() when an event can repeat.
    std::optional<nlohmann::json> line(const std::string& event) {
        for (const auto& j : lines())
            if (j.is_object() && j.value("event", "") == event) return j;
        return std::nullopt;
    }
    bool saw(const std::string& event) { return line(event).has_value(); }
    // Every line of `event` so far, in order.
    std::vector<nlohmann::json> all(const std::string& event) {
        std::vector<nlohmann::json> out;
        for (const auto& j : lines())
            if (j.is_object() && j.value("event", "") == event) out.push_back(j);
        return out;
    }
    // Takes the text out of the process, so a second call returns only what was written since.
    std::string errors() { return process.readAllStandardError().toStdString(); }
    QProcess process;
    QByteArray buffer;
};

}  // namespace zevor::test
