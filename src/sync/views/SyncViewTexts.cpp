/*
 * Turns plain sync values (roles, backups, rights, link status, timings, folders) into the Italian
 * sentences meant for the sync window. The functions hold no state and change nothing they are
 * given, so they can be called in any order. A few build on each other: the kind line rests on the
 * row state, the missing-media line asks the report line whether there is a report to show, and
 * the timing texts share one rounding helper. An empty string stands for "nothing to show". Names
 * reported by another computer are filtered and capped before they are joined into a line.
 */
#include "sync/views/SyncViewTexts.h"

#include <algorithm>
#include <cmath>

namespace zevor::sync::syncView {

// The switch has no default, so a compiler can warn when a role is added without a text; a value
// outside the enum falls through to the empty string.
QString roleOption(SyncRole role) {
    switch (role) {
    case SyncRole::off: return QStringLiteral("Da solo");
    case SyncRole::principal: return QStringLiteral("Principale (fa lo show)");
    case SyncRole::backup: return QStringLiteral("Riserva (segue un altro computer)");
    case SyncRole::outputs: return QStringLiteral("Uscite (fa alcune uscite di un altro computer)");
    case SyncRole::operatorMac: return QStringLiteral("Operatore (comanda parti dello show di un altro computer)");
    }
    return {};
}

QString roleDescription(SyncRole role) {
    switch (role) {
    case SyncRole::off: return QStringLiteral("KIVO Zevor lavora da sola su questo computer.");
    case SyncRole::principal:
        return QStringLiteral("Gli altri computer con KIVO Zevor (riserva o uscite) ricevono lo show con ogni modifica e "
                              "ripetono ogni comando: GO, stop, T-bar, tabellone, uscite.");
    case SyncRole::backup:
        return QStringLiteral("Questo computer riceve lo show dal principale e lo segue passo passo. Se il principale si "
                              "ferma, prende il comando con un clic (o da solo).");
    case SyncRole::outputs:
        return QStringLiteral("Questo computer segue lo show del principale e manda ai suoi display solo le uscite che "
                              "il principale gli assegna: più proiettori di quanti ne regge un computer solo.");
    case SyncRole::operatorMac:
        return QStringLiteral("Da questo computer un secondo operatore comanda lo show del principale, solo nelle parti "
                              "che il principale gli permette (comandi show, linee della griglia, tabellone, master). "
                              "Qui non si apre nessuna uscita: lo show si vede nei monitor di KIVO Zevor.");
    }
    return {};
}

// Halves go away from zero: 12.5 gives 13, -0.4 gives 0. The finite test must come first, because
// clamp lets NaN through and llround has no defined result for it. The clamp keeps huge values
// inside the range of long long.
long long rounded(double value) {
    if (!std::isfinite(value)) return 0;
    return std::llround(std::clamp(value, -9.0e15, 9.0e15));
}

namespace {

// Control characters and the marks that reorder the text after them.
QString cleanName(const QString& text) {
    QString out;
    int count = 0;
    // The limit counts characters kept, not UTF-16 units or characters read: a surrogate pair
    // costs one, a dropped mark costs nothing.
    for (auto it = text.cbegin(); it != text.cend() && count < kMaxMissingName;) {
        char32_t c = it->unicode();
        const QChar* start = it;
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            it += 2;
        } else {
            ++it;
        }
        // A valid pair has already become one code point above 0xFFFF, so this catches only lone
        // halves, which are not valid text.
        if (QChar::isSurrogate(c)) continue;
        const bool control = QChar::category(c) == QChar::Other_Control;
        const bool bidi = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
                          c == 0x200F || c == 0x061C;
        if (control || bidi) continue;
        // Copies the original one or two units from `start`, so a pair is never split.
        out.append(start, it - start);
        ++count;
    }
    return out;
}

QString joinedFirst(const QStringList& names, int count) {
    QStringList first = names.mid(0, count);
    return first.join(QStringLiteral(", "));
}

}  // namespace

// Only the leading entries up to the cap are cleaned, which bounds the work for a long list. A
// name left with no characters stays as an empty entry, so positions still match the input.
QStringList cleanMissing(std::span<const QString> names) {
    QStringList out;
    const qsizetype n = std::min<qsizetype>(qsizetype(names.size()), kMaxMissingKept);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i) out << cleanName(names[i]);
    return out;
}

// The link is tested first: `responding` counts only while connected.
RowState rowState(const SyncBackup& b) {
    if (!b.connected) return RowState::unlinked;
    return b.responding ? RowState::linked : RowState::silent;
}

QString kindAndState(const SyncBackup& b) {
    // Outputs wins if both flags are set; with neither, the computer is a plain backup.
    const QString kind = b.isOutputs    ? QStringLiteral("Computer di uscite · ")
                         : b.isOperator ? QStringLiteral("Operatore · ")
                                        : QStringLiteral("Riserva · ");
    switch (rowState(b)) {
    case RowState::linked: return kind + QStringLiteral("collegato, segue lo show");
    case RowState::silent: return kind + QStringLiteral("collegato, non risponde");
    case RowState::unlinked: return kind + QStringLiteral("non collegato");
    }
    return kind;
}

// A report still held for an unconnected computer is not shown. Otherwise the text is never empty,
// and `missingLine` relies on that.
QString reportLine(const SyncBackup& b) {
    if (!b.connected || !b.report) return {};
    return QString::number(b.report->cues) + QStringLiteral(" cue · ritardo ") + QString::number(rounded(b.report->lagMs)) +
           QStringLiteral(" ms · uscite ") + (b.report->outputsOn ? QStringLiteral("accese") : QStringLiteral("spente"));
}

QString missingLine(const SyncBackup& b) {
    // Also guards the dereferences of `report` below, so it has to stay ahead of them.
    if (reportLine(b).isEmpty()) return {};
    // The names are the follower's; the count is the full one it reported.
    const QStringList names = cleanMissing(b.report->missing);
    if (b.report->missing.empty()) return {};
    // With six missing files this gives "(6): a, b, c, d…". The ellipsis depends on the capped
    // list, so the cap must stay above 4 for it to appear.
    return QStringLiteral("Media mancanti sulla riserva (") + QString::number(b.report->missing.size()) +
           QStringLiteral("): ") + joinedFirst(names, 4) + (names.size() > 4 ? QStringLiteral("…") : QString());
}

QString rightsHint(const OperatorRights& r) {
    const QString base = QStringLiteral("Ogni comando passa da questo computer, che rifiuta quelli non spuntati.");
    // One permitted line is enough to drop the "only watch" sentence.
    if (r.show || r.board || r.master || !r.layers.empty()) return base;
    return QStringLiteral("Per ora può solo guardare. ") + base;
}

// Works on its own copy, so the caller must use the result. Erasing first prevents duplicates and
// makes removal of an absent line harmless; a line switched on again moves to the end: {1, 2, 3}
// with 2 on gives {1, 3, 2}.
OperatorRights withLine(OperatorRights rights, int64_t line, bool on) {
    std::erase(rights.layers, line);
    if (on) rights.layers.push_back(line);
    return rights;
}

QString pairingPrompt(const std::optional<QString>& device, const std::optional<QString>& address) {
    const QString from = address ? QStringLiteral(" (") + *address + QStringLiteral(")") : QString();
    return QStringLiteral("«") + device.value_or(QStringLiteral("computer")) + QStringLiteral("»") + from +
           QStringLiteral(" chiede di fare da riserva. Scrivi questo PIN su quel computer:");
}

// Only the silent and took-over states set the last flag. Empty braces leave the colour unset, and
// a failure shows the service's message instead of the name.
StatusLabel statusLabel(const SyncStatus& s) {
    using C = SyncStatus::Case;
    const QString name = QStringLiteral("«") + s.name + QStringLiteral("»");
    switch (s.state) {
    case C::connecting:
        return {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("Collegamento a ") + name + QStringLiteral("…"), {}};
    case C::pairing: return {QStringLiteral("lock"), QStringLiteral("Abbinamento con ") + name, {}};
    case C::following: return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("Segue ") + name, kGreen};
    case C::silent:
        return {QStringLiteral("exclamationmark.triangle.fill"), name + QStringLiteral(" non risponde"), kRed, true};
    case C::tookOver:
        return {QStringLiteral("play.circle.fill"), QStringLiteral("Questo computer ha il comando dello show"), kOrange,
                true};
    case C::failed: return {QStringLiteral("xmark.octagon"), s.message, kOrange};
    case C::searching: return {QStringLiteral("magnifyingglass"), QStringLiteral("Cerco il computer principale…"), {}};
    }
    return {};
}

QString networkLine(double roundTripMs, double lagMs, int commandsRepeated) {
    return QStringLiteral("Rete ") + QString::number(rounded(roundTripMs)) +
           QStringLiteral(" ms andata e ritorno · ritardo comandi ") + QString::number(rounded(lagMs)) +
           QStringLiteral(" ms · ") + QString::number(commandsRepeated) + QStringLiteral(" comandi ripetuti");
}

// With home "/home/a/", "/home/a" becomes "~" and "/home/a/x" becomes "~/x".
QString homeAbbreviated(const QString& path, const QString& home) {
    if (home.isEmpty() || home == QStringLiteral("/")) return path;
    QString h = home;
    while (h.endsWith(QLatin1Char('/'))) h.chop(1);
    if (path == h) return QStringLiteral("~");
    // The slash in the prefix keeps a sibling such as "/home/ab" from matching "/home/a".
    if (path.startsWith(h + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(h.size());
    return path;
}

QString mediaFolderLine(const std::optional<QString>& folder, const QString& home) {
    if (!folder) return QStringLiteral("Media negli stessi percorsi del principale");
    return QStringLiteral("Media in: ") + homeAbbreviated(*folder, home);
}

// Unlike `rounded`, 4.9 shows as 4. Clamping before the cast keeps the conversion in range, and a
// non-finite value shows as 0.
QString takeoverLabel(double seconds) {
    // The whole seconds, the fraction dropped.
    const long long whole = std::isfinite(seconds) ? (long long)std::trunc(std::clamp(seconds, -1.0e9, 1.0e9)) : 0;
    return QStringLiteral("Allarme dopo ") + QString::number(whole) + QStringLiteral(" s di silenzio");
}

}  // namespace zevor::sync::syncView
