#pragma once
// The support report: program, system, show, displays, outputs, the
// pre-show check and the tail of the log, as one plain text, and the file
// "KIVO Zevor diagnostica <stamp>.txt" in the log folder.

#include <QDateTime>
#include <QString>

#include <optional>

namespace zevor {

class ShowController;

namespace supportReport {

// At most this many log lines are kept.
inline constexpr int kLogLines = 3000;

// The start-up's render path line ("Video: OpenGL"), repeated under the
// system line; empty (the default) leaves it out. Main thread.
void setVideoLine(const QString& line);

// Lines joined by line feeds, no final line feed. `now` is the report's time.
QString text(const ShowController& show, const QDateTime& now);
// "KIVO Zevor diagnostica 2026-01-05 10.00.00.txt"
QString fileName(const QDateTime& now);
// Writes the report atomically into the log folder (or `folder`); its path,
// or none (the failure is logged under "Errore").
std::optional<QString> write(const ShowController& show, const QDateTime& now, const QString& folder = {});

}  // namespace supportReport
}  // namespace zevor
