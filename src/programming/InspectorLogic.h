#pragma once
// The cue inspector's rules without widgets: which sections a cue shows and
// in what order, their summaries, and the one way the inspector edits a cue.

#include "model/Cue.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;

namespace Inspector {

enum class Section {
    cue, screens, liveInput, textStyle, board, sequence, generator, composition, media, document, effects,
    modulation, timeline, transition, advancedRow, identity, image, timing, audio, series, notes
};

QString title(Section s, const Cue& cue);
// The sections in order for the cue; `hasScreens`: the stage has a screen.
std::vector<Section> sections(const Cue& cue, bool hasScreens, bool showAdvanced);

// Within 0.0001 of the full area on every side.
bool isFullArea(const NormRect& r);
// "posizione personalizzata · ritaglio della sorgente", or empty.
QString layoutSummary(const Cue& cue);
// The advanced settings that are not at their plain value.
QStringList advancedChanges(const Cue& cue);
// A section's summary line for the probe and the section header (may be empty).
QString summary(Section s, const Cue& cue);

// A time as the inspector stores it; none for a negative or unreadable value.
std::optional<double> seconds(double value);

inline const QString advancedKey = QStringLiteral("inspectorShowAdvanced");

}  // namespace Inspector

// The inspector's hold on one cue: every edit goes to the cue it was opened
// for, whatever the standby is by the time the edit is committed. An edit
// that leaves the cue equal changes nothing.
class CueEditor {
public:
    CueEditor(ShowController& controller, const QUuid& cueID) : c_(controller), id_(cueID) {}
    const QUuid& cueID() const { return id_; }
    // The cue as it is now (none once it is gone).
    std::optional<Cue> cue() const;
    // Applies the change; true when the cue changed.
    bool edit(const std::function<void(Cue&)>& change);
    // "Tipo" is locked while the cue is on air.
    bool kindEditable(const std::function<bool(const QUuid&)>& onAir) const { return !onAir || !onAir(id_); }

private:
    ShowController& c_;
    QUuid id_;
};

}  // namespace zevor
