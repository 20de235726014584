#pragma once
// The layer editor's rules without widgets: which element is current, the
// drag and resize rules of a normalised rectangle, the percent fields and
// quick positions, the element list's edits, the property rows per kind and
// the entries of the live, surface and screen pickers.

#include "model/Cue.h"
#include "model/Output.h"
#include "model/ScreenLayout.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor {

class CueBinding;

namespace LayerEdit {

enum class CanvasMode { position, crop };
QString label(CanvasMode m);

// ---- the current element ----
// A cue that is not a composition is its own current element; in a
// composition the selected element while it is there, else the frontmost
// (last), else none.
std::optional<QUuid> currentElementID(const Cue& cue, const std::optional<QUuid>& selected);
// The element with that id in `cue` (the cue itself when it is not a
// composition); none when the id names nothing.
std::optional<Cue> element(const Cue& cue, const std::optional<QUuid>& id);
// Writes `value` over the element with its id (the cue itself when it is not
// a composition); false, and nothing changed, when it is no longer there.
bool replaceElement(Cue& cue, const Cue& value);
// Video, image and live pictures have a source to crop.
bool cropApplies(CueKind k);

// ---- dragging a normalised rectangle ----
enum class Corner { topLeft, topRight, bottomLeft, bottomRight };
inline constexpr double kMinDragSide = 0.03;
// Dragging the rectangle: its size is kept (cut to 1) and it stays inside the unit square.
NormRect moved(const NormRect& start, double dx, double dy);
// Dragging a corner: the opposite corner stays; at least kMinDragSide wide
// (and high without aspect); with `aspect` width / height is held to it.
// Non-finite input never yields a rectangle that is not finite, negative or empty.
NormRect resized(Corner corner, const NormRect& start, double dx, double dy, std::optional<double> aspect);
// The rectangle in a canvas of `canvas` points, and back.
QRectF toPoints(const NormRect& r, QSizeF canvas);
// The largest rectangle of that aspect (width / height) centred in `space`; empty without space.
QRectF fitted(QSizeF space, double aspect);
inline constexpr double k169 = 16.0 / 9.0;
// The crop's held shape: 16:9 in source pixels.
double cropAspect(double sourceAspect);

// ---- the layout section ----
enum class RectField { x, y, width, height };
double percent(const NormRect& r, RectField f);
// Sets one number from a percent and brings all four back into range (2 %
// least side). A value that is not a number changes nothing.
NormRect withPercent(const NormRect& r, RectField f, double value);
struct QuickPosition {
    QString label;
    NormRect rect;
};
const std::vector<QuickPosition>& quickPositions();
// Within 0.0001 of the whole area on every side.
bool isWhole(const NormRect& r);
// "12", "12,5" in the operator's locale: one decimal at most.
QString percentText(double value);
std::optional<double> parsePercent(const QString& text);

// ---- the element list ----
// A new element of that kind with the common values of a new element.
Cue newElement(CueKind kind);
Cue textElement();
Cue generatorElement(GeneratorStyle style);
Cue liveElement(const QString& sourceID, const QString& name);
Cue fileElement(CueKind kind, const QString& path);
// A complete copy with a new id.
Cue copiedElement(const Cue& cue);
// Appends the element, placing it on the 2×2 grid when it covers the whole
// stage, is not text and is not the first; returns its id.
QUuid addElement(Cue& composition, Cue element);
// Swaps the element at `index` with the one `by` places away; false outside the list.
bool moveElement(Cue& composition, int index, int by);
bool removeElement(Cue& composition, int index);
// The cues a composition may copy, with their labels ("3 · Intro").
struct CopyChoice {
    QUuid id;
    QString label;
};
std::vector<CopyChoice> copyChoices(const std::vector<Cue>& cues);

// ---- the element properties ----
enum class Row { name, file, live, fit, speed, endAction, inPoint, outPoint, volume };
std::vector<Row> rows(CueKind kind);
QString fitLabel(FitMode m);
QString endActionLabel(EndAction a);
QString styleLabel(GeneratorStyle s);
// The file row's text: the file's name, or "nessuno".
QString fileText(const Cue& element);
// "100%": the speed in whole percent, halves away from zero.
QString speedText(double speed);
// Shown in orange: more than 0.001 away from normal speed.
bool speedChanged(double speed);
// The generator and the text an element without one shows.
GeneratorSpec generatorOf(const Cue& element);
TextStyle textOf(const Cue& element);

// ---- pickers ----
struct Choice {
    std::optional<QString> id;  // none: the entry for nothing
    QString label;
    bool operator==(const Choice&) const = default;
};
struct SourceName {
    QString id;
    QString name;
};
// "Nessuna", the sources in order, then "⚠︎ Non collegata" for a stored id that is not listed.
std::vector<Choice> videoChoices(const std::vector<SourceName>& sources, const std::optional<QString>& stored);
// "Nessuno", the inputs in order, and the same warning entry: a stored id is
// never shown as another entry.
std::vector<Choice> audioChoices(const std::vector<SourceName>& sources, const std::optional<QString>& stored);
struct SurfaceChoice {
    std::optional<QUuid> id;
    QString label;
    bool operator==(const SurfaceChoice&) const = default;
};
std::vector<SurfaceChoice> surfaceChoices(const std::vector<OutputConfig>& outputs, const std::optional<QUuid>& stored);
// Ticking appends once; unticking removes every occurrence.
std::vector<QUuid> screensToggled(std::vector<QUuid> list, const QUuid& screen, bool on);

// ---- the probe ----
// One line per entry: "NAME | frame x y w h | crop x y w h", the current one marked.
QStringList describeGeometry(const Cue& cue, const std::optional<QUuid>& current);

}  // namespace LayerEdit
}  // namespace zevor
