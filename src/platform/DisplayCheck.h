#pragma once
// Before the application object: whether a platform Qt may load can open its
// display. Without one Qt aborts inside its own start, which reads as a
// crash; the application says instead what is missing and how to start it.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zevor::displayCheck {

// The environment as the check reads it (empty for a variable not set).
using Environment = std::function<QString(const char* name)>;

// The platforms Qt may load, in order: the "-platform" argument, else
// QT_QPA_PLATFORM, else the session's own (Wayland when the session says so,
// X11 otherwise). Each is a plugin name with its options ("offscreen:…").
QStringList platforms(const QStringList& arguments, const Environment& env);

struct Opener {
    // An X display by name (empty: the default one).
    std::function<bool(const QString& name)> x11;
    // A Wayland compositor's socket, by its path.
    std::function<bool(const QString& socket)> wayland;
};

// What the application says before leaving when none of those platforms
// can open its display; none when one can, or when one needs no display
// server of its own (offscreen, minimal, eglfs, linuxfb, vnc…).
std::optional<QString> problem(const QStringList& arguments, const Environment& env, const Opener& open);

// The check for this process: its arguments, its environment, real
// connections. The X connection it made stays open until release(), so that
// a server that resets when its last client leaves (Xvfb without -noreset)
// does not reset under the connection Qt makes next.
class Probe {
public:
    Probe(int argc, char** argv);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    const std::optional<QString>& problem() const { return problem_; }
    // Once the application object holds its own connection.
    void release();

private:
    std::optional<QString> problem_;
    void* x11_ = nullptr;  // the xcb connection
};

}  // namespace zevor::displayCheck
