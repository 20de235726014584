/*
 * Collects the state of the running show into plain text and saves it. text() reads the controller
 * section by section and changes nothing in it; write() encodes the result, stores it through
 * QSaveFile and logs the outcome. Names and titles from the show or the system pass through
 * oneLine first, so that a line break inside one cannot start a false line. The video line is
 * shared state and appears only if setVideoLine ran before text().
 */
#include "control/SupportReport.h"
#include "control/Texts.h"

#include "control/ShowController.h"
#include "platform/SystemErrors.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

namespace zevor::supportReport {

namespace {

QString severityWord(ShowCheckIssue::Severity s) {
    // info leaves the switch and gets the note wording, which also serves as the fallback for a
    // value outside the enumeration.
    switch (s) {
    case ShowCheckIssue::Severity::error: return controlTexts::reportProblem;
    case ShowCheckIssue::Severity::warning: return controlTexts::reportWarning;
    case ShowCheckIssue::Severity::info: break;
    }
    return controlTexts::reportNote;
}

QString stamp(const QDateTime& now) {
    static const QLocale italian(QLocale::Italian, QLocale::Italy);
    return italian.toString(now, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A text of the show or the system on one line of the report, its control
// characters escaped as in the log.
QString oneLine(const QString& text) { return Diagnostics::escapeForLine(text); }

// A line of the log file: already escaped when it was written, but the file
// may come from elsewhere; its backslashes stay as they are.
QString logFileLine(const QString& line) {
    // The parts between backslashes contain none themselves, so escaping them cannot double the
    // ones written earlier; the join then puts each back in its place.
    QStringList parts = line.split(QLatin1Char('\\'));
    for (QString& p : parts) p = Diagnostics::escapeForLine(p);
    return parts.join(QLatin1Char('\\'));
}

}  // namespace

QString fileName(const QDateTime& now) {
    // The time is written with dots because Windows does not allow colons in file names.
    return controlTexts::reportFilePrefix + now.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
           QStringLiteral(".txt");
}

static QString& videoLine() {
    // A static inside a function is built at its first use, so it exists however early
    // setVideoLine is called.
    static QString line;
    return line;
}

void setVideoLine(const QString& line) { videoLine() = line; }

QString text(const ShowController& c, const QDateTime& now) {
    QStringList lines;
    lines << controlTexts::reportTitle;
    lines << controlTexts::reportCreated + stamp(now);
    lines << controlTexts::reportVersion + Diagnostics::appVersion();
    lines << controlTexts::reportSystem + oneLine(Diagnostics::systemDescription());
    if (!videoLine().isEmpty()) lines << videoLine();
    lines << QString();
    lines << controlTexts::reportShow(oneLine(c.windowTitle()), c.cues().size(), rawValue(c.workMode()));
    QStringList labels;
    for (const auto& s : c.screens()) labels << oneLine(s.label());
    lines << controlTexts::reportScreens + labels.join(QStringLiteral(" | "));
    for (const auto& o : c.engine().outputs()) {
        QString where;
        // A display counts as connected here only by its id. Without a match, the stored name
        // tells which display the output expects, and without a name the output is reported as
        // having none.
        const auto on = std::find_if(c.screens().begin(), c.screens().end(),
                                     [&](const ScreenInfo& s) { return o.displayID && s.id == *o.displayID; });
        if (on != c.screens().end())
            where = oneLine(on->label());
        else if (o.displayName)
            where = oneLine(*o.displayName) + controlTexts::reportNotConnected;
        else
            where = controlTexts::reportNowhere;
        lines << controlTexts::reportOutput(oneLine(o.name), o.windowed, where);
    }
    lines << controlTexts::reportOutputsOn(c.outputVisible());
    lines << QString();
    lines << controlTexts::reportCheck;
    // The check service may be null. The report then says so, which differs from a check that ran
    // and found nothing.
    if (const auto* check = c.services().showCheck) {
        const auto issues = check->run(c);
        for (const auto& i : issues)
            lines << QStringLiteral("[") + severityWord(i.severity) + QStringLiteral("] ") + oneLine(i.title) +
                         QStringLiteral(" — ") + oneLine(i.detail);
        if (issues.empty()) lines << controlTexts::reportNoIssues;
    } else {
        lines << controlTexts::reportNoCheck;
    }
    lines << QString();
    lines << controlTexts::reportLog;
    const Diagnostics& log = c.log();
    QFile file(log.logFilePath());
    // Stays false unless the file opens, reads without error and decodes as UTF-8. Otherwise the
    // entries held in memory take its place.
    bool fromFile = false;
    if (file.open(QIODevice::ReadOnly)) {
        // The log is bounded by its rotation limit; read a little more to be safe.
        const QByteArray bytes = file.read(Diagnostics::maxFileSize * 2);
        if (file.error() == QFileDevice::NoError) {
            auto decode = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The conversion happens on assignment to the QString, so hasError() has a meaning
            // only after this line.
            const QString content = decode(bytes);
            if (!decode.hasError()) {
                QStringList pieces = content.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
                // Of 5000 pieces, mid(2000) keeps the last 3000. A line feed at the end of the
                // file adds an empty piece that counts too.
                if (pieces.size() > kLogLines) pieces = pieces.mid(pieces.size() - kLogLines);
                for (const QString& piece : pieces) lines << logFileLine(piece);
                fromFile = true;
            }
        }
    }
    if (!fromFile)
        for (const auto& e : log.entries()) {
            QString l = Diagnostics::line(e);
            // The final line feed is dropped because the join at the end supplies one between
            // lines.
            if (l.endsWith(QLatin1Char('\n'))) l.chop(1);
            lines << l;
        }
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> write(const ShowController& c, const QDateTime& now, const QString& folder) {
    Diagnostics& log = c.log();
    const QString dir = folder.isEmpty() ? log.folder() : folder;
    const QString name = fileName(now);
    const QString path = QDir(dir).filePath(name);
    const QByteArray bytes = text(c, now).toUtf8();
    QDir().mkpath(dir);
    QSaveFile f(path);
    // Stays empty on success; a failed step puts its reason here, and that decides between the two
    // log lines below.
    QString error;
    if (!f.open(QIODevice::WriteOnly))
        error = f.errorString();
    else if (f.write(bytes) != bytes.size()) {
        error = f.errorString();
        // After a short write the temporary file is discarded, so an existing report under that
        // name is not replaced by a partial one.
        f.cancelWriting();
    } else if (!f.commit())
        error = f.errorString();
    if (!error.isEmpty()) {
        log.log(controlTexts::logError, controlTexts::reportNotWritten(systemErrorText(error)));
        return std::nullopt;
    }
    log.log(controlTexts::logDiagnostics, controlTexts::reportWritten(name));
    return path;
}

}  // namespace zevor::supportReport
