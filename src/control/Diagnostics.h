#pragma once
// The application log: the last entries in memory for the log viewer, and
// one line per entry appended to "Dorbel-diagnostica.log" in the log folder,
// rotated to "Dorbel-diagnostica.old.log" when it grows past the limit.
// Logging never fails towards the caller: a file that cannot be written loses
// its lines silently and the memory entries stay. The memory list belongs to
// the main thread; the file is written by a writer (a thread of its own in
// the application), in the order the entries were made.

#include "platform/Time.h"
#include "platform/WorkRunner.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <deque>
#include <optional>

namespace zevor {

class Diagnostics : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QUuid id;
        QDateTime date;
        QString category;
        QString text;
    };

    static constexpr int maxEntries = 2000;
    static constexpr qint64 maxFileSize = 2'000'000;
    static constexpr const char* kLogFileName = "Dorbel-diagnostica.log";
    static constexpr const char* kOldLogFileName = "Dorbel-diagnostica.old.log";

    // Creates `folder` (and any missing parents); a failure is ignored.
    // `writer` (not owned) writes the file and must run work in order; none:
    // written at once on the calling thread.
    Diagnostics(QString folder, const WallClock& clock, WorkRunner* writer = nullptr, QObject* parent = nullptr);

    // The one application log, in the user's log folder, on the system clock.
    static Diagnostics& shared();

    // Main thread; called from another thread, the entry is added on the
    // main thread's next turn.
    void log(const QString& category, const QString& text);
    const std::deque<Entry>& entries() const { return entries_; }
    // Empties the memory list, deletes the log file (the old file stays) and
    // logs "Registro svuotato" under "Diagnostica".
    void clear();

    const QString& folder() const { return folder_; }
    QString logFilePath() const;
    QString oldLogFilePath() const;

    // "2026-01-05 10:00:00.000  [GO]  testo\n". Line breaks and backslashes
    // inside the category or the text are escaped, so that no text can start a
    // line of its own and pass for another entry.
    static QString line(const Entry& entry);
    static QString escapeForLine(const QString& text);

    // "0.1.0 (4c18370a1b)": the version and the build (git revision, else the
    // day it was built), "?" for a missing one.
    static QString appVersion();
    // "<distribution and version> · <machine model>", the model "?" when it
    // cannot be read.
    static QString systemDescription();
    static QString describeSystem(const QString& osName, const std::optional<QString>& model);

signals:
    void entriesChanged();

private:
    void append(const QByteArray& bytes);
    void onWriter(std::function<void()> work);

    QString folder_;
    WorkRunner* writer_;
    const WallClock& clock_;
    std::deque<Entry> entries_;
};

}  // namespace zevor
