#pragma once
// What the "PipeWire e NDI" settings pane shows, worked out from the share,
// the NDI runtime and the live sources without any widget.

#include "media/LiveSources.h"

#include <QString>

#include <optional>
#include <vector>

namespace zevor::media {

class VideoShare;

namespace shareTexts {
inline const QString tab = QStringLiteral("PipeWire e NDI");
inline const QString sendHeader = QStringLiteral("Manda PROGRAM");
inline const QString sendFooter =
    QStringLiteral("Manda la tela dello show (prima del mapping dei proiettori). Lavora solo quando qualcuno riceve.");
inline const QString pipewire = QStringLiteral("PipeWire");
inline const QString pipewireDetail = QStringLiteral("Ad altre app su questo computer, attraverso PipeWire");
inline const QString pipewireReceiving = QStringLiteral("Un'app sta ricevendo");
inline const QString pipewireWaiting = QStringLiteral("In attesa di un'app che riceva");
inline const QString ndi = QStringLiteral("NDI");
inline const QString ndiDetail = QStringLiteral("In rete: vMix, OBS, altri computer, monitor NDI");
inline const QString ndiConnected = QStringLiteral("Ricevitori collegati: ");
inline const QString ndiWaiting = QStringLiteral("In attesa di un ricevitore");
inline const QString namePrompt = QStringLiteral("Nome della sorgente");
inline const QString picture = QStringLiteral("Immagine");
inline const QString pictureRates = QStringLiteral(" · PipeWire 60 fps, NDI 30 fps");
inline const QString receiveHeader = QStringLiteral("Ricevi (ingressi live)");
inline const QString receiveFooter = QStringLiteral(
    "Le sorgenti PipeWire e NDI compaiono tra gli ingressi live: Programma ▸ AGGIUNGI ▸ Ingressi live, o la sorgente di un layer.");
inline const QString noSources = QStringLiteral("Nessuna sorgente PipeWire o NDI trovata adesso.");
inline const QString library = QStringLiteral("Libreria NDI");
inline const QString libraryMissing = QStringLiteral("non installata");
}  // namespace shareTexts

struct StatusLine {
    QString text;
    bool on = false;
    bool operator==(const StatusLine&) const = default;
};

struct SharePaneState {
    bool pipewireOn = false;
    std::optional<StatusLine> pipewireStatus;  // only while PipeWire is on
    bool ndiOn = false;
    bool ndiSwitchEnabled = true;              // off and greyed while the runtime is missing
    std::optional<StatusLine> ndiStatus;       // only while NDI is on and the runtime is ready
    std::optional<QString> ndiWarning;         // the install text while the runtime is missing
    QString name;                              // as typed
    QString nameProblem;                       // why the last name typed was refused
    std::optional<QString> picture;            // "1920 × 1080 · PipeWire 60 fps, NDI 30 fps" while drawing
    std::vector<LiveSourceInfo> sources;       // PipeWire and NDI sources only, in the registry's order
    QString library;                           // the NDI runtime's path or "non installata"
};

SharePaneState sharePaneState(const VideoShare& share, bool ndiReady, const std::optional<QString>& ndiLibrary,
                              const std::vector<LiveSourceInfo>& sources);

}  // namespace zevor::media
