#pragma once
// A PulseAudio server of the test's own, headless, with one null sink whose
// monitor is an input. Make it before anything touches Qt Multimedia: the
// sound server is found once per process.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

namespace zevor::test {

// Runs the main loop until `done` or the deadline (generous: CI is loaded).
inline bool waitFor(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class PulseServer {
public:
    explicit PulseServer(const QString& sink = QStringLiteral("zevortest")) : sink_(sink) {
        const QString runtime = dir_.path();
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        qputenv("PULSE_SERVER", ("unix:" + runtime + "/pulse/native").toUtf8());
        server_.setProcessChannelMode(QProcess::MergedChannels);
        server_.start(QStringLiteral("pulseaudio"),
                      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                       QStringLiteral("--disallow-exit"), QStringLiteral("-L"),
                       QStringLiteral("module-native-protocol-unix"), QStringLiteral("-L"),
                       QStringLiteral("module-null-sink sink_name=") + sink, QStringLiteral("-L"),
                       remap(sink)});
        ready_ = server_.waitForStarted(10000) &&
                 waitFor([this] { return server_.state() != QProcess::Running || pactl({QStringLiteral("info")}) == 0; },
                         20000) &&
                 server_.state() == QProcess::Running;
    }
    ~PulseServer() {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(2000);
        }
    }
    bool ready() const { return ready_; }
    QString log() { return QString::fromLocal8Bit(server_.readAll()); }
    const QString& sink() const { return sink_; }
    // What is played into the sink, as an input: Qt lists no monitor
    // sources, so a source remapped from the monitor stands for a sound card.
    QString input() const { return input(sink_); }
    static QString input(const QString& sink) { return sink + QStringLiteral("_in"); }

    // A further sink and its input; the module ids, to unload them again.
    QStringList addDevice(const QString& sink) {
        QString a, b;
        if (pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + sink}, &a) != 0)
            return {};
        const QStringList args = QStringList{QStringLiteral("load-module")} + remap(sink).split(QLatin1Char(' '));
        if (pactl(args, &b) != 0) return {a};
        return {b, a};
    }
    bool removeDevice(const QStringList& modules) {
        bool ok = !modules.isEmpty();
        for (const auto& m : modules) ok = pactl({QStringLiteral("unload-module"), m}) == 0 && ok;
        return ok;
    }

    // Exit code of pactl with these arguments; its output in `out`.
    int pactl(const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished(2000);
            return -1;
        }
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Starts playing a file into the sink; the caller waits for the process.
    void play(QProcess& p, const QString& wav) {
        p.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink_, wav});
    }

private:
    static QString remap(const QString& sink) {
        return QStringLiteral("module-remap-source source_name=") + input(sink) + QStringLiteral(" master=") + sink +
               QStringLiteral(".monitor");
    }
    QTemporaryDir dir_;
    QString sink_;
    QProcess server_;
    bool ready_ = false;
};

}  // namespace zevor::test
