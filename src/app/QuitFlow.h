#pragma once
// The questions asked before the running show is closed: leaving while live,
// and unsaved changes.

#include "platform/Alerts.h"

#include <functional>

namespace zevor {

// Only in live mode: "Esci" (true) or "Annulla" (false).
bool confirmQuitWhileLive(AlertService& alerts, bool live);

// Nothing unsaved: true without asking. Otherwise "Salva" returns the result of
// `save`, "Non salvare" true, "Annulla" (or dismissal) false. An empty cue list
// is asked about too: its outputs, layout and mappings are unsaved work.
bool confirmDiscard(AlertService& alerts, bool dirty, const std::function<bool()>& save);

struct QuitContext {
    std::function<bool()> isLive;
    std::function<bool()> isDirty;
    std::function<bool()> save;  // writes the show file or asks for one; true on success
};

// Both confirmations, in order; true when the application may quit.
bool shouldQuit(AlertService& alerts, const QuitContext& ctx);

}  // namespace zevor
