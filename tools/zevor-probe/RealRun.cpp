/*
 * Ties a run to its folders and settings, and feeds script lines from a descriptor to runLine
 * while the Qt main loop turns. The state folder has to be set before anything asks for runPaths,
 * because the first call fixes the folders for the whole process. Settings are copied into the
 * context at the start and back to an INI file at the end; without a state folder both copies do
 * nothing.
 */
#include "RealRun.h"

#include "Script.h"
#include "Verb.h"

#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace probe {

std::optional<QString>& stateFolder() {
    static std::optional<QString> folder;
    return folder;
}

zevor::AppPaths& runPaths(ScriptContext& ctx) {
    static std::unique_ptr<zevor::AppPaths> paths;
    if (!paths) {
        if (stateFolder()) paths = std::make_unique<StatePaths>(*stateFolder());
        else paths = std::make_unique<zevor::FixedAppPaths>(ctx.dir.path());
    }
    return *paths;
}

namespace {
QString settingsFile() { return *stateFolder() + QStringLiteral("/impostazioni.ini"); }
}  // namespace

void loadStateSettings(ScriptContext& ctx) {
    if (!stateFolder()) return;
    QSettings file(settingsFile(), QSettings::IniFormat);
    for (const QString& key : file.allKeys()) ctx.settings.setValue(key, file.value(key));
}

void saveStateSettings(ScriptContext& ctx) {
    if (!stateFolder()) return;
    QDir().mkpath(*stateFolder());
    QSettings file(settingsFile(), QSettings::IniFormat);
    // Cleared first, so a key the run removed does not come back at the next launch.
    file.clear();
    for (const QString& key : ctx.settings.keys())
        if (auto v = ctx.settings.value(key)) file.setValue(key, *v);
    file.sync();
}

void eventLine(const QString& text) {
    out() << text << "\n";
    out().flush();
}

int runLive(ScriptContext& ctx, int fd, QTextStream& out, QString& error, const std::function<void()>& afterLine) {
    // Non-blocking, so the read loop below can drain the descriptor and then give control back
    // instead of freezing the main loop.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    QEventLoop loop;
    QByteArray pending;
    int rc = 0;
    bool ended = false;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    auto runLines = [&] {
        // A line may run the main loop (advance): nothing more is read until it is done.
        notifier.setEnabled(false);
        qsizetype nl;
        // An unfinished line waits in `pending`: after "dump\nadv" arrives, "dump" runs and "adv"
        // stays until its newline comes.
        while (rc == 0 && (nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            rc = runLine(ctx, line, out, error);
            if (afterLine) afterLine();
        }
        // A last line without a newline can be told from a half-received one only once the input
        // has ended.
        if (rc == 0 && ended && !pending.isEmpty()) {
            rc = runLine(ctx, QString::fromUtf8(std::exchange(pending, {})), out, error);
            if (afterLine) afterLine();
        }
        if (rc != 0 || ended) loop.quit();
        else notifier.setEnabled(true);
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, qsizetype(n));
                continue;
            }
            if (n == 0) ended = true;
            else if (errno == EINTR) continue;
            else if (errno != EAGAIN && errno != EWOULDBLOCK) ended = true;
            break;
        }
        runLines();
    });
    loop.exec();
    return rc;
}

}  // namespace probe
