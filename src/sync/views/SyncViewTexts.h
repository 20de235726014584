#pragma once
// The sync window's composed texts, kept apart from the widgets so each rule is tested alone.

#include "sync/SyncService.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <span>

namespace zevor::sync::syncView {

// The window's own state colours, defined once; the secondary colour comes from the palette.
inline const QColor kGreen(52, 199, 89);
inline const QColor kOrange(255, 149, 0);
inline const QColor kRed(255, 59, 48);
inline const QColor kYellow(255, 204, 0);

inline constexpr int kMaxMissingKept = 1000;
inline constexpr int kMaxMissingName = 255;
inline constexpr int kMissingShownFollower = 12;

QString roleOption(SyncRole role);
QString roleDescription(SyncRole role);

// Nearest whole number, halves away from zero: 12.5 → 13, −0.5 → −1.
long long rounded(double value);

// A follower's missing names as a row may show them: at most 1,000, each at most 255
// characters with control and bidirectional formatting characters removed.
QStringList cleanMissing(std::span<const QString> names);

enum class RowState { linked, silent, unlinked };
RowState rowState(const SyncBackup& b);
QString kindAndState(const SyncBackup& b);
// Empty when the row shows no report line.
QString reportLine(const SyncBackup& b);
// Empty when the row shows no missing-media line.
QString missingLine(const SyncBackup& b);
QString rightsHint(const OperatorRights& rights);
// `rights` with line `line` switched on (appended at the end) or off.
OperatorRights withLine(OperatorRights rights, int64_t line, bool on);

QString pairingPrompt(const std::optional<QString>& device, const std::optional<QString>& address);

// The status label's symbol and text, and its colour (invalid: the normal text colour).
struct StatusLabel {
    QString symbol;
    QString text;
    QColor color;
    bool headline = false;
};
StatusLabel statusLabel(const SyncStatus& status);
QString networkLine(double roundTripMs, double lagMs, int commandsRepeated);
// "~/…" for a path in `home`.
QString homeAbbreviated(const QString& path, const QString& home);
QString mediaFolderLine(const std::optional<QString>& folder, const QString& home);
QString takeoverLabel(double seconds);

}  // namespace zevor::sync::syncView
