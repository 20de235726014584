/*
 * Turns snapshots of the link and photo state into the words and colours the user reads, and sets
 * the starting values for an imported model. The functions keep no state of their own. Where
 * several conditions can hold at once, the order of the tests decides: the first match wins.
 */
#include "scan/views/ScanViewTexts.h"

#include "shell/Theme.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace zevor::scan::scanViewTexts {

QString statusText(const ScanLinkState& s) {
    // A connected tablet hides the problem here, while dotColor still turns orange for it.
    if (s.problem && !s.deviceName) return *s.problem;
    if (s.deviceName) return QStringLiteral("Collegato: ") + *s.deviceName;
    if (s.listening)
        return QStringLiteral("In attesa dell'iPad (visibile come «") + s.serviceName + QStringLiteral("»)");
    return QStringLiteral("Avvio…");
}

QColor dotColor(const ScanLinkState& s) {
    if (s.pairingPIN) return QColor(Qt::yellow);
    if (s.problem) return QColor(255, 149, 0);
    if (s.deviceName) return Theme::program;
    if (s.listening) return Theme::preview;
    return QColor(Qt::gray);
}

int roundHalfAway(double v) { return int(std::round(v)); }

QString remainingText(const PhotoJobState& p) {
    const QString percent = QString::number(roundHalfAway(p.progress * 100));
    if (p.remaining && *p.remaining > 0) {
        // Minutes round up: 61 s gives 2 and reads "circa 2 min", 60 s gives 1 and takes the other
        // wording.
        const int minutes = int(std::ceil(*p.remaining / 60));
        return percent + QStringLiteral("% · ") +
               (minutes > 1 ? QStringLiteral("circa %1 min").arg(minutes) : QStringLiteral("meno di un minuto"));
    }
    return percent + QStringLiteral("%");
}

QString sourceText(const ScanLinkState& s) {
    if (s.sourceName) return QStringLiteral("File: ") + *s.sourceName;
    return s.pieces > 0 ? QStringLiteral("Scansione iPad") : QStringLiteral("—");
}

QString phaseLine(const PhotoJobState& p) {
    using K = PhotogrammetryPhase::Kind;
    switch (p.phase.kind) {
    case K::finished: {
        QString t = QStringLiteral("Modello creato da «") + p.folderName.value_or(QString()) + QStringLiteral("»");
        if (p.skipped >= 1) t += QStringLiteral(" (%1 foto scartate)").arg(p.skipped);
        return t + QStringLiteral(".");
    }
    case K::cancelled: return QStringLiteral("Ricostruzione annullata.");
    case K::failed: return p.phase.message;
    default: return {};
    }
}

bool isUnder(const QString& path, const QString& folder) {
    if (folder.isEmpty()) return false;
    const QString f = QDir::cleanPath(folder);
    const QString p = QDir::cleanPath(path);
    // The closing slash keeps "/a/Foto2" out of "/a/Foto"; the folder itself does not count as
    // inside. A root such as "/" already ends in one.
    return p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

ModelImportOptions startingOptions(const ImportedModel& model, bool fromPhotos) {
    ModelImportOptions o;
    if (fromPhotos) {
        ModelImportOptions plain;
        plain.recenter = false;
        const auto d = ModelImporter::dimensions(model, plain);
        // Takes the longer of the first and third dimensions, measured without recentring, as a
        // whole number: 7.4 and 5.1 give 7.
        o.realLength = float(roundHalfAway(std::max(d[0], d[2])));
    } else {
        o.unit = ModelImporter::guessUnit(model);
    }
    return o;
}

QString meters(float v) {
    static const QLocale it(QLocale::Italian, QLocale::Italy);
    // The limit is tested before rounding, so 9.996 still gets two decimals: "10,00".
    return it.toString(double(v), 'f', v < 10 ? 2 : 1);
}

}  // namespace zevor::scan::scanViewTexts
