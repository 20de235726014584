#pragma once
// The real application (build/apps/kivo-zevor) on an X display of its own
// (a new Xvfb, so that tests running side by side never take each other's
// keyboard focus), driven from outside as the operator would: xdotool keys
// into a focused window, ImageMagick grabs of one window. Its settings, data,
// state and runtime folders are fresh temporary folders; the legal notice is
// accepted and the splash is off.
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/PrivateDisplay.h"

#include <functional>
#include <map>
#include <vector>

namespace zevor::test {

struct XWindow {
    QString id;
    QString name;
};

// The application of this build; ZEVOR_APP names another build of it to check.
QString appPath();
// Runs a program to its end; its standard output (empty on failure).
QByteArray runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                   int timeoutMs = 20000);
// Where a window is on its display, as xdotool reads it (without a window
// manager: its frame); empty when it cannot be read.
QRect windowGeometry(const QProcessEnvironment& env, const QString& windowId);
// The main window's side-menu buttons in a grab of it, top to bottom, as the
// middle line of each run of the button fill near the column's left edge.
std::vector<int> sideMenuButtons(const QImage& img);
// Pixels of a pairing PIN's yellow digits in a grab.
int yellowPixels(const QImage& img);
// Polls `done` every 50 ms until it holds or `timeoutMs` pass.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000);
// Whether a program is on the PATH.
bool haveTool(const QString& program);
// The TCP ports the process listens on, as `ss` lists them.
std::vector<int> listeningPorts(qint64 pid);

class RealApp {
public:
    // `screen`: the size of its display's one screen.
    explicit RealApp(QSize screen = QSize(1920, 1080));
    ~RealApp();
    // Whether its X display started.
    bool hasDisplay() const { return !display_.name().isEmpty(); }
    RealApp(const RealApp&) = delete;
    RealApp& operator=(const RealApp&) = delete;

    // Starts the application with `args` (files to open) and waits for its
    // main window; false when it did not show one. `maxFiles` > 0 limits its
    // file descriptors (ulimit -n).
    bool start(const QStringList& args = {}, int maxFiles = 0);
    // Another launch with the same folders and environment; its exit code
    // (-1 when it was still running after `timeoutMs`: a second instance).
    int launchAgain(const QStringList& args, int timeoutMs = 20000);
    // The socket a second launch talks to.
    QString instanceSocket() const { return dir_.filePath("runtime/kivo-zevor/kivo-zevor.sock"); }
    void stop();
    // Waits for it to end by itself: its exit code, -1 while it still runs or
    // when it crashed.
    int waitForExit(int timeoutMs);

    qint64 pid() const { return process_.processId(); }
    const QTemporaryDir& folder() const { return dir_; }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QProcessEnvironment& environment() { return env_; }
    // One more line in the settings' [General] group, before start().
    void setting(const QString& key, const QString& value);
    // Before start(): the application is started through this program and its arguments, which
    // then run it in place (nsenter into another network namespace). Its pid stays the
    // application's, but listeningPorts() no longer sees its sockets.
    void launchThrough(const QStringList& launcher) { launcher_ = launcher; }

    // The application's visible windows.
    std::vector<XWindow> windows() const;
    // The first visible window with exactly that title ("" when none).
    QString window(const QString& name) const;
    QString waitForWindow(const QString& name, int timeoutMs = 30000) const;
    // Opens entry `entry` (from 0) of Prepare mode's side menu in the main window and waits for
    // the window of that title ("" when it never opens).
    QString openFromSideMenu(const QString& mainId, int entry, const QString& title,
                             int timeoutMs = 60000) const;
    // The first visible window whose title starts with `prefix` ("" when none).
    QString windowStartingWith(const QString& prefix) const;
    // Focuses the window and types the key names (xdotool's: "space", "ctrl+shift+o").
    void key(const QString& windowId, const QString& keys) const;
    // Types keys into whatever has the keyboard (an open menu).
    void keyAnywhere(const QString& keys) const;
    // Types text into the focused window.
    void type(const QString& windowId, const QString& text) const;
    // Clicks at a point inside the window.
    void click(const QString& windowId, int x, int y) const;
    QImage grab(const QString& windowId) const;
    // What the screen shows where the window is, or only its `part` (in the
    // window's pixels): an OpenGL child window has a visual of its own, so a
    // grab of its top level alone can miss it. The geometry is read once.
    QImage grabOnScreen(const QString& windowId, QRect part = {}) const;
    // Its 16 × 16 centre pixels' colour: quick enough to sample a movie.
    QColor centreColour(const QString& windowId) const;
    // Without a window manager windows stay where they are put.
    void move(const QString& windowId, int x, int y);
    // Where the window is on the screen now (empty when it is gone).
    QRect geometry(const QString& windowId) const;
    bool running() const { return process_.state() == QProcess::Running; }
    // "running", "exit code N" or "crashed", for failure messages.
    QString state() const;
    // Every thread's stack of the running application (gdb attached for a
    // moment), empty without gdb.
    QString threadStacks() const;
    // The diagnostics log as written so far.
    QString log() const;
    QString output() const;

private:
    QByteArray tool(const QString& program, const QStringList& args) const { return runTool(program, args, env_); }

    QTemporaryDir dir_;
    PrivateDisplay display_;
    QProcessEnvironment env_;
    QStringList launcher_;
    mutable QProcess process_;
    mutable QByteArray output_;  // everything it wrote so far
    mutable std::map<QString, QRect> geometry_;
};

}  // namespace zevor::test
