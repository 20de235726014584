/*
 * Asks the questions that guard quitting and maps the index of the chosen button to a yes or no.
 */
#include "app/QuitFlow.h"

namespace zevor {

bool confirmQuitWhileLive(AlertService& alerts, bool live) {
    if (!live) return true;
    AlertRequest a;
    a.title = QStringLiteral("Uscire da KIVO Zevor durante lo show?");
    a.text = QStringLiteral("Sei in modalità In scena: le uscite verso i proiettori si spegneranno.");
    a.buttons = {QStringLiteral("Annulla"), QStringLiteral("Esci")};
    return alerts.ask(a) == 1;
}

bool confirmDiscard(AlertService& alerts, bool dirty, const std::function<bool()>& save) {
    if (!dirty) return true;
    AlertRequest a;
    a.title = QStringLiteral("Salvare le modifiche allo show?");
    a.text = QStringLiteral("Se non salvi, le modifiche andranno perse.");
    a.buttons = {QStringLiteral("Salva"), QStringLiteral("Annulla"), QStringLiteral("Non salvare")};
    switch (alerts.ask(a)) {
    // The cases follow the order of a.buttons, so reordering the labels means changing them too.
    // Without a save function, choosing to save gives false.
    case 0: return save ? save() : false;
    case 2: return true;
    default: return false;
    }
}

bool shouldQuit(AlertService& alerts, const QuitContext& ctx) {
    // Refusing here skips the question about unsaved changes. An empty callback counts as false.
    if (!confirmQuitWhileLive(alerts, ctx.isLive && ctx.isLive())) return false;
    return confirmDiscard(alerts, ctx.isDirty && ctx.isDirty(), ctx.save);
}

}  // namespace zevor
