#pragma once
// The rules of the inspector's embedded sections and pickers, without
// widgets: the payload a section edits when the cue has none yet, the
// entries each picker offers, and the edits that more than one field shares.

#include "model/Board.h"
#include "model/Cue.h"
#include "model/Output.h"
#include "model/Payloads.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor::Inspector {

// One entry of a picker: what it stands for, and its text.
template <typename T> struct Choice {
    std::optional<T> value;
    QString label;
    bool operator==(const Choice&) const = default;
};

// ---- text style, generator, board: the payload shown when the cue has none
TextStyle textStyle(const Cue& cue);
GeneratorSpec generator(const Cue& cue);
BoardSpec board(const Cue& cue);

// The eleven typefaces of the text and board sections, in menu order.
const QStringList& fontNames();
// "7%" for 7.9: the whole part of the size.
QString sizeText(double size);

// ---- image sequence
// 1 … 120; none for a value that is not a number.
std::optional<double> frameRate(double fps);
// Stores the rate, then the duration of the folder at that rate (none when
// the folder holds no pictures). False when the value is not a number.
bool setFrameRate(Cue& cue, double fps,
                  const std::function<std::optional<double>(const QString& folder, double fps)>& duration);

// ---- "Schermi"
// Ticking appends the screen once; unticking removes every occurrence.
std::vector<QUuid> tickScreen(std::vector<QUuid> list, const QUuid& screen, bool on);

// ---- "Superficie": the whole canvas, every surface of every output, and the
// stored surface when it no longer exists.
std::vector<Choice<QUuid>> surfaceChoices(const std::vector<OutputConfig>& outputs,
                                          const std::optional<QUuid>& selection);

// ---- "Poi vai a": "Cue successivo", "Cue eliminato" for a stored id that
// names no cue, then every cue as "number · name"; the cue itself is left
// out while the mode is auto-continue.
std::vector<Choice<QUuid>> followChoices(const std::vector<Cue>& cues, const Cue& cue);

// ---- "Tempi"
enum class TimeField { inPoint, outPoint, endFade };
struct TimeRow {
    TimeField field;
    QString label;
};
// The seconds fields for the cue's kind and end action, in order.
std::vector<TimeRow> timeRows(const Cue& cue);
void setTime(Cue& cue, TimeField field, double seconds);

// ---- live inputs
struct LiveSource {
    QString id;
    QString name;
};
// "Nessuna", every source, and "⚠︎ Non collegata" for a stored id no source has.
std::vector<Choice<QString>> liveVideoChoices(const std::vector<LiveSource>& sources,
                                              const std::optional<QString>& selection);
// "Nessuno" and every audio source; a stored id no longer listed gets no entry.
std::vector<Choice<QString>> liveAudioChoices(const std::vector<LiveSource>& sources);

// The entry to mark for a stored value; -1 when none matches.
template <typename T> int indexOf(const std::vector<Choice<T>>& choices, const std::optional<T>& value) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return int(i);
    return -1;
}

}  // namespace zevor::Inspector

namespace zevor::BoardEdit {

// The prizes' labels, one a line.
QString prizesText(const BoardSpec& spec);
// The prizes after the editor's text: positions keep their prize (id,
// colour, sound), steps of prizes that are gone are undone, and a draw that
// no longer fits the prizes is cleared. False when the labels are the same.
bool applyPrizes(BoardSpec& spec, const QString& text);
// The lower half blue, the upper half red (the middle one of an odd count red).
void lowBlueHighRed(BoardSpec& spec);
// Every prize drawn in the plate colour.
void plateColours(BoardSpec& spec);
// Puts a prize (or none) in box n (from 1); a prize is in one box at most,
// and an assignment that does not fit the prizes starts over empty.
void setBox(BoardSpec& spec, int box, const std::optional<QUuid>& prize);

// The file panel's filter for a prize's sound: every pattern of every audio type the system's
// MIME database knows, sorted ("Audio (*.aac *.flac …)").
QString soundFileFilter();
// A fresh draw: the game's steps undone, then the prizes shuffled into boxes.
void draw(BoardSpec& spec, SecureRandom& random);

}  // namespace zevor::BoardEdit
