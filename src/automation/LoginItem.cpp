/*
 * Writes, reads and deletes the desktop entry that makes a session start the program at login. The
 * file itself is the only record of the state: enabled() reads it again on each call, so an entry
 * changed by another program counts too. Switching on replaces the whole file with freshly built
 * text, and switching off deletes it.
 */
#include "automation/LoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace zevor {

namespace {
constexpr const char* kEntryName = "kivo-zevor.desktop";
}

QString desktopExecValue(const QString& program) {
    // Exec quoting: inside double quotes `"`, `` ` ``, `$` and `\` get a
    // backslash; then the whole value is escaped once more as a string value.
    QString quoted;
    // An empty program is not plain either and becomes a pair of quotes, so the value keeps an
    // argument.
    bool plain = !program.isEmpty();
    for (QChar c : program) {
        if (c.isSpace() || QStringLiteral("\"'\\><~|&;$*?#()`=%").contains(c)) plain = false;
    }
    if (plain) {
        quoted = program;
    } else {
        quoted = QStringLiteral("\"");
        for (QChar c : program) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    }
    // Second layer of escaping, on the result of the first. For /a$b the quoting gives "/a\$b" and
    // this pass gives "/a\\$b". A percent sign is doubled because a single one starts a field code
    // in Exec.
    QString value;
    for (QChar c : quoted) {
        if (c == u'\\') value += QStringLiteral("\\\\");
        else if (c == u'%') value += QStringLiteral("%%");
        else value += c;
    }
    return value;
}

XdgAutostart::XdgAutostart(QString configHome, QString command)
    : configHome_(std::move(configHome)), command_(std::move(command)) {}

XdgAutostart XdgAutostart::forThisApp() {
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored as if it were unset; otherwise the entry's place would
    // depend on the working directory.
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) home = QDir::homePath() + QStringLiteral("/.config");
    return XdgAutostart(home, QCoreApplication::applicationFilePath());
}

QString XdgAutostart::entryPath() const {
    return configHome_ + QStringLiteral("/autostart/") + QLatin1String(kEntryName);
}

QString XdgAutostart::entryText() const {
    QString t;
    t += QStringLiteral("[Desktop Entry]\n");
    t += QStringLiteral("Type=Application\n");
    t += QStringLiteral("Name=KIVO Zevor\n");
    t += QStringLiteral("Comment=Apre KIVO Zevor all'accesso\n");
    t += QStringLiteral("Exec=") + desktopExecValue(command_) + u'\n';
    t += QStringLiteral("Terminal=false\n");
    t += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    return t;
}

bool XdgAutostart::enabled() const {
    QFile f(entryPath());
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(f.readAll());
    // The line break before Hidden ties the match to the start of a line, so a longer key that
    // ends in the same word does not count.
    return !text.contains(QStringLiteral("\nHidden=true")) && !text.contains(QStringLiteral("X-GNOME-Autostart-enabled=false"));
}

std::optional<QString> XdgAutostart::setEnabled(bool on) {
    const QString path = entryPath();
    if (!on) {
        // No entry means it is already off, which is a success.
        if (!QFileInfo::exists(path)) return std::nullopt;
        QFile f(path);
        if (f.remove()) return std::nullopt;
        return QStringLiteral("impossibile togliere %1: %2").arg(path, f.errorString());
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("impossibile creare la cartella %1").arg(folder);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failure leaves the
    // previous entry whole. A failed write also makes commit fail, which is why the write's own
    // result is not tested.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QStringLiteral("impossibile scrivere %1: %2").arg(path, f.errorString());
    f.write(entryText().toUtf8());
    if (!f.commit()) return QStringLiteral("impossibile scrivere %1: %2").arg(path, f.errorString());
    return std::nullopt;
}

}  // namespace zevor
