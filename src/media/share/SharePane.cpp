/*
 * Turns the share's switches, receivers and name, together with the live sources, into plain
 * values for a settings pane, without changing any of its inputs.
 */
#include "media/share/SharePane.h"

#include "media/ndi/NdiRuntime.h"
#include "media/share/VideoShare.h"

namespace zevor::media {

SharePaneState sharePaneState(const VideoShare& share, bool ndiReady, const std::optional<QString>& ndiLibrary,
                              const std::vector<LiveSourceInfo>& sources) {
    SharePaneState s;
    s.pipewireOn = share.pipewireEnabled();
    if (s.pipewireOn)
        s.pipewireStatus = share.pipewireClients() ? StatusLine{shareTexts::pipewireReceiving, true}
                                                   : StatusLine{shareTexts::pipewireWaiting, false};
    s.ndiOn = share.ndiEnabled();
    // Kept usable while on, so that it can be switched off.
    s.ndiSwitchEnabled = ndiReady || s.ndiOn;
    // The install text takes the place of the status even with NDI on: the switch can still be
    // used then, and ndiStatus stays empty.
    if (!ndiReady) s.ndiWarning = ndiInstallText();
    else if (s.ndiOn)
        s.ndiStatus = share.ndiConnections() >= 1
                          ? StatusLine{shareTexts::ndiConnected + QString::number(share.ndiConnections()), true}
                          : StatusLine{shareTexts::ndiWaiting, false};
    s.name = share.name();
    s.nameProblem = share.nameProblem();
    const QSize r = share.resolution();
    // VideoShare sets its resolution to 0 × 0 when its drawing timer stops; an empty size leaves
    // the text unset.
    if (!r.isEmpty())
        s.picture = QString::number(r.width()) + QStringLiteral(" × ") + QString::number(r.height()) +
                    shareTexts::pictureRates;
    // The model must match exactly, case included.
    for (const auto& src : sources)
        if (src.model == QLatin1String("PipeWire") || src.model == QLatin1String("NDI")) s.sources.push_back(src);
    s.library = ndiLibrary ? *ndiLibrary : shareTexts::libraryMissing;
    return s;
}

}  // namespace zevor::media
