/*
 * Starts the application in temporary folders on a display of its own and drives it through
 * outside tools: xdotool finds windows and sends input, import grabs pixels, gdb reads stacks. The
 * constructor prepares one environment that the application and the xdotool and import calls
 * share, so they meet on the same display. A tool that fails gives an empty value, and waiting is
 * done by polling with waitUntil(). Settings, environment and launcher have to be set before
 * start(); the destructor stops the application and turns a reported crash into a test failure.
 */
#include "support/RealApp.h"

#include "app/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>

namespace zevor::test {

// A ZEVOR_APP that is set but empty counts as unset and falls back to the path compiled in.
QString appPath() {
    const QString other = qEnvironmentVariable("ZEVOR_APP");
    return other.isEmpty() ? QStringLiteral(ZEVOR_APP_BINARY) : other;
}

// A program that cannot start, runs too long or exits with a non-zero code gives the same empty
// result as one that prints nothing, so callers cannot tell these apart.
QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, int timeoutMs) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

int yellowPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The low blue bound keeps white out: (255, 220, 0) counts, (255, 255, 255) does not.
            if (c.red() > 230 && c.green() > 200 && c.blue() < 60) ++n;
        }
    return n;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The clock is read between polls, so a slow `done` can overrun the limit. Events are
// processed in between to keep this process's own Qt objects working.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return true;
}

bool haveTool(const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); }

std::vector<int> listeningPorts(qint64 pid) {
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-ltnpH")});
    if (!ss.waitForFinished(10000)) return {};
    std::vector<int> ports;
    // The comma ends the number, so that pid 12 does not match a line of pid 123.
    const QString tag = QStringLiteral("pid=%1,").arg(pid);
    for (const QString& line : QString::fromUtf8(ss.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.contains(tag)) continue;
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // Field 3 is the local address. Taking what follows its last colon works for IPv6 too:
        // "[::]:8080" gives 8080. A port open on both IPv4 and IPv6 can be listed twice.
        if (fields.size() >= 4) ports.push_back(fields[3].section(QLatin1Char(':'), -1).toInt());
    }
    return ports;
}

RealApp::RealApp(QSize screen) : display_(screen), env_(QProcessEnvironment::systemEnvironment()) {
    for (const char* sub : {"config/Dorbel", "data", "state", "runtime"}) QDir().mkpath(dir_.filePath(sub));
    // The XDG base directory rules want the runtime folder open to its owner alone.
    chmod(QFile::encodeName(dir_.filePath("runtime")).constData(), 0700);
    // [General] is the last group written, which is what lets setting() add a key to it by
    // appending a line.
    QFile conf(dir_.filePath("config/Dorbel/KIVO Zevor.conf"));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(QByteArray("[General]\nlegalAcceptedVersion=") + kLegalVersion + "\nshowSplash=false\n");
    env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
    env_.insert("XDG_DATA_HOME", dir_.filePath("data"));
    env_.insert("XDG_STATE_HOME", dir_.filePath("state"));
    env_.insert("XDG_RUNTIME_DIR", dir_.filePath("runtime"));
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("LC_ALL", "C.UTF-8");
    // Without a session bus Qt would start one through dbus-launch on the display, and the
    // application's first D-Bus call waits for it: on a loaded machine for many seconds. The
    // application runs without one, as on a system with no desktop session.
    if (!env_.contains("DBUS_SESSION_BUS_ADDRESS"))
        env_.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-zevor-test-bus");
    // Standard error joins standard output, so output() and the crash search in the destructor see
    // both.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (!display_.name().isEmpty()) {
        env_.insert("DISPLAY", display_.name());
        env_.remove("XAUTHORITY");
    }
}

// A crash fails the test that drove the application, even one that had
// already seen what it looked for.
RealApp::~RealApp() {
    // A test that failed beside a running application says where its threads
    // were: a stuck main thread looks like a black window in a grab.
    if (::testing::Test::HasFailure() && running()) std::cerr << threadStacks().toStdString();
    // Stopped before the output is read, so that what the application writes while ending is
    // searched as well. The stacks above need it still running, so they come first.
    stop();
    const QString out = output();
    const qsizetype at = out.indexOf(QLatin1String(": arresto per il segnale "));
    if (at >= 0) {
        // Goes back to the start of the line holding the marker. On the first line lastIndexOf()
        // gives -1, and adding 1 makes it 0.
        const qsizetype line = out.lastIndexOf(QLatin1Char('\n'), at) + 1;
        ADD_FAILURE() << "the application crashed:\n" << out.mid(line, 8000).toStdString();
    }
}

bool RealApp::start(const QStringList& args, int maxFiles) {
    process_.setProcessEnvironment(env_);
    // The descriptor limit takes precedence over a launcher; the two are not combined. In the
    // shell command "$0" is the application and "$@" its arguments, and `exec` keeps the pid, by
    // which windows() searches.
    if (maxFiles > 0)
        process_.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"),
                                                              QStringLiteral("ulimit -n %1 && exec \"$0\" \"$@\"").arg(maxFiles),
                                                              appPath()} + args);
    else if (!launcher_.isEmpty())
        process_.start(launcher_.front(), launcher_.mid(1) + QStringList{appPath()} + args);
    else
        process_.start(appPath(), args);
    if (!process_.waitForStarted(10000)) return false;
    // The wait ends at the first visible window or when the process ends, hence the second look at
    // the state: an application that quit early must not count as started.
    return waitUntil([this] { return process_.state() != QProcess::Running || !windows().empty(); }) &&
           process_.state() == QProcess::Running;
}

// Runs the application directly, without the launcher or the descriptor limit that start() may
// have used.
int RealApp::launchAgain(const QStringList& args, int timeoutMs) {
    QProcess second;
    second.setProcessEnvironment(env_);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(appPath(), args);
    if (!second.waitForFinished(timeoutMs)) {
        second.kill();
        second.waitForFinished(2000);
        return -1;
    }
    return second.exitCode();
}

// Asks with terminate() and kills after 5 seconds. Calling it again once the process has ended
// does nothing, so a test may stop the application before the destructor does.
void RealApp::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

int RealApp::waitForExit(int timeoutMs) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs)) return -1;
    // The exit code means something only after a normal exit; an end by a signal gives -1.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString RealApp::state() const {
    if (process_.state() != QProcess::NotRunning) return QStringLiteral("running");
    if (process_.exitStatus() == QProcess::CrashExit) return QStringLiteral("crashed");
    return QStringLiteral("exit code %1").arg(process_.exitCode());
}

// Asks xdotool again on every call, once for the list and once more for each title. A window that
// closes between the two calls stays in the list with an empty name.
std::vector<XWindow> RealApp::windows() const {
    std::vector<XWindow> out;
    if (process_.state() != QProcess::Running) return out;
    const QByteArray ids = tool(QStringLiteral("xdotool"),
                                   {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                    QString::number(process_.processId())});
    for (const QByteArray& id : ids.split('\n')) {
        if (id.trimmed().isEmpty()) continue;
        const QString name = QString::fromUtf8(
            tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::fromLatin1(id.trimmed())})).trimmed();
        out.push_back({QString::fromLatin1(id.trimmed()), name});
    }
    return out;
}

QString RealApp::window(const QString& name) const {
    for (const XWindow& w : windows())
        if (w.name == name) return w.id;
    return {};
}

// Each round repeats the key, the grab and the click, so input that came too early is made up for
// by the next one. A round waits up to 3 seconds for the window, and `timeoutMs` is checked
// between rounds, so the call can last somewhat longer.
QString RealApp::openFromSideMenu(const QString& mainId, int entry, const QString& title, int timeoutMs) const {
    QString found;
    waitUntil([&] {
        key(mainId, QStringLiteral("ctrl+1"));
        const std::vector<int> buttons = sideMenuButtons(grab(mainId));
        // The grab may show fewer buttons while the menu is still being drawn; then nothing is
        // clicked in this round.
        if (int(buttons.size()) > entry) click(mainId, 60, buttons[size_t(entry)]);
        found = waitForWindow(title, 3000);
        return !found.isEmpty();
    }, timeoutMs);
    return found;
}

QString RealApp::waitForWindow(const QString& name, int timeoutMs) const {
    QString id;
    // The assignment inside the condition keeps the id of the last lookup, which is empty after a
    // timeout.
    waitUntil([&] { return !(id = window(name)).isEmpty(); }, timeoutMs);
    return id;
}

void RealApp::key(const QString& windowId, const QString& keys) const {
    // With --sync xdotool waits until the window has the focus; otherwise the keys could reach the
    // window focused before.
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

void RealApp::keyAnywhere(const QString& keys) const { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

void RealApp::type(const QString& windowId, const QString& text) const {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
    tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void RealApp::click(const QString& windowId, int x, int y) const {
    // The coordinates count from the window's corner, and the click that follows goes to wherever
    // the pointer then is, so the move has to come first.
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), windowId,
                                        QString::number(x), QString::number(y)});
    tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

QImage RealApp::grab(const QString& windowId) const {
    const QByteArray png = tool(QStringLiteral("import"), {QStringLiteral("-window"), windowId, QStringLiteral("png:-")});
    // A failed grab gives a null image, in which sideMenuButtons() and yellowPixels() find
    // nothing.
    return QImage::fromData(png, "PNG");
}

QString RealApp::log() const {
    QFile f(dir_.filePath("state/Dorbel/Dorbel-diagnostica.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void RealApp::setting(const QString& key, const QString& value) {
    QFile conf(dir_.filePath("config/Dorbel/KIVO Zevor.conf"));
    if (conf.open(QIODevice::Append)) conf.write((key + QLatin1Char('=') + value + QLatin1Char('\n')).toUtf8());
}

QString RealApp::windowStartingWith(const QString& prefix) const {
    for (const XWindow& w : windows())
        if (w.name.startsWith(prefix)) return w.id;
    return {};
}

std::vector<int> sideMenuButtons(const QImage& img) {
    const auto fill = [](QRgb c) {
        // Accepts 50 to 68 in each channel.
        return std::abs(qRed(c) - 59) < 10 && std::abs(qGreen(c) - 59) < 10 && std::abs(qBlue(c) - 59) < 10;
    };
    std::vector<int> out;
    int start = -1;
    // Rows near the top and bottom are left out. A null image has height 0, so the loop does not
    // run.
    for (int y = 80; y < img.height() - 60; ++y) {
        if (fill(img.pixel(16, y))) {
            if (start < 0) start = y;
        } else if (start >= 0) {
            // A run from row 100 whose first differing row is 130 gives 115. Runs shorter than 14
            // rows are dropped, and so is one still open at the last row scanned.
            if (y - start >= 14) out.push_back((start + y) / 2);
            start = -1;
        }
    }
    return out;
}

QRect windowGeometry(const QProcessEnvironment& env, const QString& windowId) {
    QRect r;
    const QByteArray shell = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId}, env);
    // Lines have the form KEY=value, and other keys are passed over. When xdotool fails there are
    // no lines and the rectangle stays empty.
    for (const QByteArray& line : shell.split('\n')) {
        const QByteArray key = line.split('=').value(0);
        const int value = line.split('=').value(1).toInt();
        if (key == "X") r.moveLeft(value);
        if (key == "Y") r.moveTop(value);
        if (key == "WIDTH") r.setWidth(value);
        if (key == "HEIGHT") r.setHeight(value);
    }
    return r;
}

QRect RealApp::geometry(const QString& windowId) const { return windowGeometry(env_, windowId); }

QImage RealApp::grabOnScreen(const QString& windowId, QRect part) const {
    // The position is remembered until move() is called, so a window that moves or resizes by
    // itself is still grabbed at its old place. An empty reading is not stored, and the next call
    // tries again.
    auto known = geometry_.find(windowId);
    if (known == geometry_.end()) {
        const QRect r = geometry(windowId);
        if (r.isEmpty()) return {};
        known = geometry_.emplace(windowId, r).first;
    }
    QRect r = known->second;
    // `part` is shifted to screen coordinates and clipped to the window: for a window at (100,
    // 50), the part (0, 0, 16, 16) is cropped as 16x16+100+50.
    if (!part.isEmpty()) r = part.translated(r.topLeft()) & r;
    const QByteArray ppm = tool(QStringLiteral("import"),
                                {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                                 QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
                                 QStringLiteral("ppm:-")});
    return QImage::fromData(ppm, "PPM");
}

QColor RealApp::centreColour(const QString& windowId) const {
    auto known = geometry_.find(windowId);
    if (known == geometry_.end()) {
        // This one-pixel grab is made to fill geometry_, from which the centre is worked out
        // below.
        if (grabOnScreen(windowId, QRect(0, 0, 1, 1)).isNull()) return {};
        known = geometry_.find(windowId);
    }
    const QPoint centre(known->second.width() / 2, known->second.height() / 2);
    // For an 800 × 600 window the centre is (400, 300), the crop starts at (392, 292), and its
    // pixel (8, 8) is the centre again. The result is that one pixel, not an average.
    const QImage img = grabOnScreen(windowId, QRect(centre - QPoint(8, 8), QSize(16, 16)));
    return img.isNull() ? QColor() : img.pixelColor(img.width() / 2, img.height() / 2);
}

void RealApp::move(const QString& windowId, int x, int y) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), windowId, QString::number(x), QString::number(y)});
    // Forgets the remembered position, so the next grab reads the new one.
    geometry_.erase(windowId);
}

QString RealApp::threadStacks() const {
    if (!running() || QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) return {};
    QProcess gdb;
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-p"), QString::number(process_.processId()),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 20")});
    if (!gdb.waitForFinished(60000)) gdb.kill();
    // One block a thread, the main thread first, then ours, then the rest
    // (the decoders' idle pools last): the output is cut at its end.
    QStringList first, ours, rest;
    QString block;
    const auto flush = [&] {
        if (block.isEmpty()) return;
        // On Linux the main thread's LWP number equals the process id.
        if (block.contains(QStringLiteral("(LWP %1)").arg(QString::number(process_.processId())))) first << block;
        else if (block.contains(QLatin1String("\"vostrane"))) ours << block;
        else rest << block;
        block.clear();
    };
    for (const QString& line : QString::fromUtf8(gdb.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // A new "Thread " line closes the block before it. Lines that are neither such a heading
        // nor a stack frame are dropped.
        if (line.startsWith(QLatin1String("Thread "))) flush();
        if (line.startsWith(QLatin1String("Thread ")) || line.startsWith(QLatin1Char('#'))) block += line.left(240) + QLatin1Char('\n');
    }
    // No heading follows the last thread, so its block is closed here.
    flush();
    return QStringLiteral("the application's threads:\n") + (first + ours + rest).join(QString()).left(30000);
}

QString RealApp::output() const {
    // Reading empties the process's buffer, so the bytes are kept in output_. Decoding the whole
    // of it each time keeps a UTF-8 character split between two reads intact.
    output_ += process_.readAllStandardOutput();
    return QString::fromUtf8(output_);
}

}  // namespace zevor::test
