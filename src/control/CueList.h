#pragma once
// The show's cue list: the cues in order, the change rule's storage (a list
// is stored only when it differs; with grid play every cue gets a column
// first), the look-ups by id, number and grid cell, and numbering. The
// effects of a change (signals, the edited flag, the engine) are the
// controller's.

#include "model/Cue.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

class CueList {
public:
    const std::vector<Cue>& cues() const { return cues_; }

    // Stores `cues` when it differs from the list (filling grid columns first
    // when `gridColumns`); false when nothing changed. The list it replaces
    // goes to `previous` when given.
    bool replace(std::vector<Cue> cues, bool gridColumns, std::vector<Cue>* previous = nullptr);
    // Columns for the cues that have none: after the highest column of their
    // layer, in list order. Held columns, gaps and duplicates stay as they
    // are. False when every cue had one.
    static bool fillGridColumns(std::vector<Cue>& cues);

    // Top-level cues in order and, right after each, its elements.
    std::optional<Cue> find(const QUuid& id) const;
    std::optional<size_t> indexOf(const QUuid& id) const;
    std::optional<Cue> at(CueLayer layer, int column) const;
    // Blanks trimmed; an exact match first, then the first number of equal value.
    std::optional<size_t> indexOfNumber(const QString& cueNumber) const;
    // One above the highest whole number in use, skipping numbers taken.
    QString nextNumber() const;
    // The cue a follow-on of the cue at `index` goes to: its own target, else the next.
    std::optional<size_t> followIndex(const Cue& cue, size_t index) const;

    // The list numbered 1, 2, 3… in its order.
    std::vector<Cue> renumbered() const;
    // The list with what pointed at `from` (follow-ons, timeline events, of
    // the cues and their elements) pointing at `to`.
    std::vector<Cue> redirected(const QUuid& from, const QUuid& to) const;

private:
    std::vector<Cue> cues_;
};

}  // namespace zevor
