/*
 * Pairs common errno values with Italian reasons and joins these to the system's own text. An
 * errno is looked up directly in the table, while a finished message is searched for the system
 * text of each entry; both ways build their result through withReason.
 */
#include "platform/SystemErrors.h"

#include <cerrno>

namespace zevor {

namespace {

// The text is UTF-8, accents included, and must be read with fromUtf8.
struct Reason {
    int code;
    const char* text;
};

// The errors an operator meets saving and exporting, and opening a network port.
constexpr Reason kReasons[] = {
    {EACCES, "permesso negato"},
    {EPERM, "operazione non permessa"},
    {ENOENT, "il file o la cartella non esiste"},
    {ENOTDIR, "una parte del percorso non è una cartella"},
    {EISDIR, "al suo posto c'è una cartella"},
    {ENOSPC, "spazio su disco esaurito"},
    {EDQUOT, "spazio concesso esaurito"},
    {EROFS, "il disco è in sola lettura"},
    {EFBIG, "file troppo grande"},
    {EMFILE, "troppi file aperti"},
    {ENFILE, "troppi file aperti nel sistema"},
    {EIO, "errore del disco"},
    {ENAMETOOLONG, "nome troppo lungo"},
    {EBUSY, "il file è in uso"},
    {EADDRINUSE, "già in uso da un altro programma"},
    {EADDRNOTAVAIL, "indirizzo non disponibile"},
};

// Without a reason the system text stands alone, and a system text that differs from the reason
// only in case is not repeated in parentheses.
QString withReason(const QString& reason, const QString& system) {
    if (reason.isEmpty()) return system;
    if (system.isEmpty() || system.compare(reason, Qt::CaseInsensitive) == 0) return reason;
    return reason + QStringLiteral(" (") + system + QLatin1Char(')');
}

}  // namespace

QString italianReason(int errnoValue) {
    for (const Reason& r : kReasons)
        if (r.code == errnoValue) return QString::fromUtf8(r.text);
    return {};
}

QString systemErrorText(int errnoValue) { return withReason(italianReason(errnoValue), qt_error_string(errnoValue)); }

// Entries are tried in table order and the first whose text occurs decides; at most one passage is
// replaced.
QString systemErrorText(const QString& text) {
    // Qt's file classes report the C library's text for errno, in the
    // process's locale: the same text identifies the error.
    for (const Reason& r : kReasons) {
        const QString known = qt_error_string(r.code);
        if (known.isEmpty()) continue;
        const qsizetype at = text.indexOf(known, 0, Qt::CaseInsensitive);
        if (at < 0) continue;
        const QString reason = QString::fromUtf8(r.text);
        // The message is already just the Italian reason, so it goes back with its own capitals.
        if (text.compare(reason, Qt::CaseInsensitive) == 0) return text;
        QString out = text;
        // mid() takes the passage from the message itself, keeping its spelling inside the
        // parentheses.
        out.replace(at, known.size(), withReason(reason, text.mid(at, known.size())));
        return out;
    }
    return text;
}

}  // namespace zevor
