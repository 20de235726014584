#pragma once
// Which output and control-monitor window goes on which display, and the
// texts the operator sees when displays come and go. Pure functions of the
// show's outputs and monitors and the connected displays, so that every rule
// is tested without windows.

#include "model/Output.h"
#include "platform/Displays.h"

#include <QRect>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace zevor {

// Where one window opens.
struct WindowPlacement {
    QUuid id;                           // the output's or the monitor's
    std::optional<uint32_t> displayID;  // none: on the main display
    bool windowed = true;               // false: borderless full screen on displayID
    QString title;
    int index = 0;                      // position in the show's whole list (steps the window)
    bool operator==(const WindowPlacement&) const = default;
};

// The display of a stored assignment: the first with that id, else the first
// with the remembered name, else none.
std::optional<ScreenInfo> findDisplay(const std::vector<ScreenInfo>& screens, std::optional<uint32_t> id,
                                      const std::optional<QString>& name);

// The main display: the first marked main, else the first of the list.
std::optional<uint32_t> mainDisplay(const std::vector<ScreenInfo>& screens);

// One placement per output not in `remote`, in list order. A full-screen
// output takes its display unless an earlier one holds it; then, like an
// output whose display is missing, it opens in a window. A windowed output
// neither holds its display nor is refused it.
std::vector<WindowPlacement> planOutputs(const std::vector<OutputConfig>& outputs, const std::set<QUuid>& remote,
                                         const std::vector<ScreenInfo>& screens);

// One placement per enabled monitor, in list order. A monitor never covers
// the main display, a display in `held` (the full-screen outputs while the
// outputs are on) or one an earlier monitor holds: it opens in a window.
std::vector<WindowPlacement> planMonitors(const std::vector<ControlMonitor>& monitors,
                                          const std::vector<ScreenInfo>& screens, const std::set<uint32_t>& held);

// Every window in a window (where the system places windows itself).
std::vector<WindowPlacement> allWindowed(std::vector<WindowPlacement> plan);

// Full-screen outputs whose display is connected neither by id nor by name.
std::vector<OutputConfig> lostOutputs(const std::vector<OutputConfig>& outputs, const std::vector<ScreenInfo>& screens);
// "Display scollegato: A, B passa in finestra finché non torna." (none without lost outputs)
std::optional<QString> lostDisplayMessage(const std::vector<OutputConfig>& lost);

// "Schermi cambiati: " + every display's label joined by " | ".
QString screensChangedText(const std::vector<ScreenInfo>& screens);

// An output whose display id is not connected but whose remembered name is
// takes that display's id (a display back under a new id). An output whose id
// is connected keeps it, even when another display has the same name. Returns
// whether anything changed.
bool reattachByName(std::vector<OutputConfig>& outputs, const std::vector<ScreenInfo>& screens);

// At start-up: the first display not marked main (else the first), or none;
// windowed while fewer than two displays are connected.
void applyDefaultDisplay(OutputConfig& first, const std::vector<ScreenInfo>& screens);

// Some full-screen output is assigned to a display marked main (ids only).
bool outputOnOperatorScreen(const std::vector<OutputConfig>& outputs, const std::vector<ScreenInfo>& screens);

// The windows of outputs and monitors that do not fill a display, centred on
// `available` (the display's free area in Qt's top-down coordinates) and
// stepped 40 points right and down per index; at the origin without a display.
// These are client-area rectangles, as QWidget::setGeometry takes them.
QRect outputWindowRect(const std::optional<QRect>& available, int index);  // 960 × 540
QRect monitorWindowRect(const std::optional<QRect>& available, int index); // 960 × 600, up and left of centre
// An output's window as above, unless it would cover `keepClear` (the
// operator's main window) while the display has room for it beside that
// window: then in that room (the wider side), side by side from the room's
// top-left corner, row after row, and once the room is full stepped 40 points
// right and down over the first ones.
QRect outputWindowRect(const std::optional<QRect>& available, int index, const std::optional<QRect>& keepClear);

// Shown in the bottom bar when windows cannot be placed on a chosen display.
QString windowedSessionMessage();

}  // namespace zevor
