#pragma once
// The captions of the PREVIEW and PROGRAM panes (and of the control monitors)
// and the screen those panes focus on.

#include <QString>
#include <QUuid>

#include <optional>

namespace zevor {

class ShowController;

// "  → A + B" (+ " (dal cue)"), "  → Tutti gli schermi", or "".
QString destinationText(const ShowController& c);
// The first destination screen of the standby cue.
std::optional<QUuid> monitorFocus(const ShowController& c);
QString previewTitle(const ShowController& c);
QString programTitle(const ShowController& c, const std::optional<QUuid>& focus);

}  // namespace zevor
