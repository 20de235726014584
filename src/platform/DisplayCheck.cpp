/*
 * Works out which platform plugins Qt would try and tests them in order until one can reach its
 * display server. platforms() lists the candidates, problem() tests them through the Opener
 * callbacks and builds the Italian message if they fail, and Probe supplies callbacks that make
 * real connections. The first success ends the walk. An X connection that succeeds stays in the
 * Probe, while the Wayland test closes its socket at once.
 */
#include "platform/DisplayCheck.h"

#include <QDir>
#include <QFile>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zevor::displayCheck {

namespace {

// Qt's reading of its own options: "-name value" or "--name value", the last one counting.
QString option(const QStringList& arguments, QLatin1String name) {
    QString value;
    // Starts after the program name and stops before the last argument, so an option at the end
    // without a value is ignored.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        QString a = arguments[i];
        if (a.startsWith(QLatin1String("--"))) a.remove(0, 1);
        if (a == name) value = arguments[++i];
    }
    return value;
}

QString quoted(const QString& name) { return QStringLiteral("«") + name + QStringLiteral("»"); }

bool connects(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // The path must leave room for a terminating zero, which the zeroed address supplies: sun_path
    // has 108 bytes on Linux, so 107 is the longest path that fits.
    if (size_t(path.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Connecting, rather than looking for the file, tells a listening compositor from a socket
    // file left behind by one that ended.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

QStringList platforms(const QStringList& arguments, const Environment& env) {
    QString chosen = option(arguments, QLatin1String("-platform"));
    if (chosen.isEmpty()) chosen = env("QT_QPA_PLATFORM");
    // "wayland;xcb" gives two candidates in that order. A value of separators alone gives none,
    // and problem() then reports nothing.
    if (!chosen.isEmpty()) return chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QStringList out;
    // The session type is enough without WAYLAND_DISPLAY, since problem() then tries the socket
    // wayland-0.
    if (!env("WAYLAND_DISPLAY").isEmpty() || env("XDG_SESSION_TYPE") == QLatin1String("wayland"))
        out << QStringLiteral("wayland");
    out << QStringLiteral("xcb");
    return out;
}

std::optional<QString> problem(const QStringList& arguments, const Environment& env, const Opener& open) {
    QStringList reasons;
    for (const QString& platform : platforms(arguments, env)) {
        const QString plugin = platform.section(QLatin1Char(':'), 0, 0);
        if (plugin == QLatin1String("xcb")) {
            QString name = option(arguments, QLatin1String("-display"));
            if (name.isEmpty()) name = env("DISPLAY");
            if (name.isEmpty()) {
                reasons << QStringLiteral("DISPLAY non è impostato");
                continue;
            }
            if (open.x11(name)) return std::nullopt;
            reasons << QStringLiteral("il display X ") + quoted(name) + QStringLiteral(" non risponde");
        } else if (plugin.startsWith(QLatin1String("wayland"))) {
            const QString named = env("WAYLAND_DISPLAY");
            const QString name = named.isEmpty() ? QStringLiteral("wayland-0") : named;
            const QString runtime = env("XDG_RUNTIME_DIR");
            // An absolute name is used as it is, and a bare one is placed in the runtime folder:
            // "wayland-1" with /run/user/1000 gives /run/user/1000/wayland-1. Without a runtime
            // folder a bare name leaves the path empty and the opener is not called.
            const QString socket = QDir::isAbsolutePath(name) ? name
                                   : runtime.isEmpty()        ? QString()
                                                              : runtime + QLatin1Char('/') + name;
            if (!socket.isEmpty() && open.wayland(socket)) return std::nullopt;
            reasons << (named.isEmpty() ? QStringLiteral("WAYLAND_DISPLAY non è impostato")
                                        : QStringLiteral("il display Wayland ") + quoted(named) +
                                              QStringLiteral(" non risponde"));
        } else {
            // Needs no display server, or is not ours to judge: Qt says.
            return std::nullopt;
        }
    }
    if (reasons.isEmpty()) return std::nullopt;
    // Candidates such as "wayland" and "wayland-egl" fail with the same words, which should be
    // said once.
    reasons.removeDuplicates();
    const QString why = env("DISPLAY").isEmpty() && env("WAYLAND_DISPLAY").isEmpty()
                            ? QStringLiteral("DISPLAY e WAYLAND_DISPLAY non sono impostati")
                            : reasons.join(QStringLiteral("; "));
    return QStringLiteral("Nessun display trovato: ") + why +
           QStringLiteral(".\nAvvia KIVO Zevor da una sessione grafica, oppure su uno schermo virtuale: "
                          "bash scripts/run-xvfb.sh\n");
}

Probe::Probe(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    Opener open;
    open.x11 = [this](const QString& name) {
        xcb_connection_t* c = xcb_connect(name.toLocal8Bit().constData(), nullptr);
        // xcb_connect returns an object even when it fails, so the error has to be asked for and
        // the failed object still has to be freed.
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return false;
        }
        // problem() stops at the first success, so at most one connection is stored here.
        x11_ = c;
        return true;
    };
    open.wayland = connects;
    // Qualified because the plain name would find the member problem(). For an unset variable
    // getenv gives null, which fromLocal8Bit turns into an empty string.
    problem_ = displayCheck::problem(
        arguments, [](const char* name) { return QString::fromLocal8Bit(std::getenv(name)); }, open);
}

Probe::~Probe() { release(); }

void Probe::release() {
    if (x11_) xcb_disconnect(static_cast<xcb_connection_t*>(x11_));
    // Makes a second call do nothing, such as the destructor's after an explicit release().
    x11_ = nullptr;
}

}  // namespace zevor::displayCheck
