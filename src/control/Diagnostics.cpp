/*
 * Keeps a diagnostic log both in memory, for display, and in a text file. A line passed to log
 * moves to the object's own thread if needed, is stamped and stored in a bounded list, then
 * escaped, formatted and appended to the file. File work goes through the writer when there is one
 * and otherwise runs on the spot. When the file has outgrown its limit it becomes the single old
 * log before the next line is written. The rest describes the application version and the machine.
 */
#include "control/Diagnostics.h"
#include "control/Texts.h"

#include "platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>
#include <QThread>

namespace zevor {

Diagnostics::Diagnostics(QString folder, const WallClock& clock, WorkRunner* writer, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), writer_(writer), clock_(clock) {
    onWriter([folder = folder_] { QDir().mkpath(folder); });
}

Diagnostics& Diagnostics::shared() {
    // Created on the first call and never deleted. The thread making that call becomes the one the
    // log belongs to.
    static Diagnostics* d = new Diagnostics(systemAppPaths().logsFolder(), systemWallClock(), &workPools::log());
    return *d;
}

// Callers capture paths and bytes by value, so the work doesn't touch this object when it runs
// later on the writer.
void Diagnostics::onWriter(std::function<void()> work) {
    if (writer_) writer_->run(std::move(work), {});
    else work();
}

QString Diagnostics::logFilePath() const { return folder_ + QLatin1Char('/') + QLatin1String(kLogFileName); }
QString Diagnostics::oldLogFilePath() const { return folder_ + QLatin1Char('/') + QLatin1String(kOldLogFileName); }

QString Diagnostics::escapeForLine(const QString& text) {
    // Besides line breaks, no control character reaches the file raw: escape
    // sequences would drive the terminal that shows the log, NUL and BS hide
    // text, bidi overrides reorder what the reader sees.
    auto isControl = [](char16_t u) {
        return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x061C || u == 0x200E || u == 0x200F ||
               (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x2028 || u == 0x2029;
    };
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        // Doubled so that a backslash typed in the text can't be mistaken for the start of an
        // escape.
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case 0x0B: out += QLatin1String("\\v"); break;
        case 0x0C: out += QLatin1String("\\f"); break;
        default:
            if (isControl(u))
                out += QLatin1String("\\u") + QString::number(uint(u), 16).toUpper().rightJustified(4, u'0');
            else
                out += c;
        }
    }
    return out;
}

QString Diagnostics::line(const Entry& e) {
    // A fixed locale gives the date the same form whatever the machine's settings.
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    return italian.toString(e.date, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QStringLiteral("  [") +
           escapeForLine(e.category) + QStringLiteral("]  ") + escapeForLine(e.text) + QLatin1Char('\n');
}

void Diagnostics::log(const QString& category, const QString& text) {
    // The log belongs to the main thread; a line from elsewhere is handed over
    // instead of racing on the list and the file.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, category, text] { log(category, text); }, Qt::QueuedConnection);
        return;
    }
    // The time is read here, on the log's own thread, so a line handed over from elsewhere carries
    // the time it was taken in.
    Entry e{QUuid::createUuid(), clock_.now(), category, text};
    const QByteArray bytes = line(e).toUtf8();
    entries_.push_back(std::move(e));
    while (entries_.size() > size_t(maxEntries)) entries_.pop_front();
    append(bytes);
    emit entriesChanged();
}

void Diagnostics::append(const QByteArray& bytes) {
    onWriter([path = logFilePath(), old = oldLogFilePath(), bytes] {
        QFileInfo info(path);
        // Checked before writing, so the file may pass the limit by the last line added. The old
        // log is removed first because QFile::rename doesn't replace an existing file.
        if (info.exists() && info.size() > maxFileSize) {
            QFile::remove(old);
            QFile::rename(path, old);
        }
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            f.write(bytes);
            f.close();
        }
    });
}

void Diagnostics::clear() {
    entries_.clear();
    // Handed over before the new line's append; the old log file is left in place.
    onWriter([path = logFilePath()] { QFile::remove(path); });
    log(controlTexts::logDiagnostics, controlTexts::logCleared);
}

QString Diagnostics::appVersion() {
#ifdef ZEVOR_VERSION
    QString version = QStringLiteral(ZEVOR_VERSION);
#else
    QString version;
#endif
#ifdef ZEVOR_BUILD_NUMBER
    QString build = QStringLiteral(ZEVOR_BUILD_NUMBER);
#else
    QString build;
#endif
    // A build with neither macro defined reports "? (?)".
    if (version.isEmpty()) version = QStringLiteral("?");
    if (build.isEmpty()) build = QStringLiteral("?");
    return version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString Diagnostics::describeSystem(const QString& osName, const std::optional<QString>& model) {
    QString m = model ? model->trimmed() : QString();
    if (m.isEmpty()) m = QStringLiteral("?");
    return (osName.isEmpty() ? QStringLiteral("Linux") : osName) + QStringLiteral(" · ") + m;
}

QString Diagnostics::systemDescription() {
    // QSysInfo reads /etc/os-release ("Debian GNU/Linux 12 (bookworm)").
    std::optional<QString> model;
    QFile f(QStringLiteral("/sys/class/dmi/id/product_name"));
    // If the file can't be opened the model stays unset and is shown as "?". The trailing line
    // break is trimmed in describeSystem.
    if (f.open(QIODevice::ReadOnly)) model = QString::fromUtf8(f.read(256));
    return describeSystem(QSysInfo::prettyProductName(), model);
}

}  // namespace zevor
