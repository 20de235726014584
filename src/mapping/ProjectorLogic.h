#pragma once
// What the projector side of the mapping window shows and writes, without
// widgets: the output's display and flips, the shared-display warning, the
// canvas portion, the edge blend rows and the tiling of the canvas across
// every output.

#include "model/Output.h"
#include "model/ScreenLayout.h"
#include "platform/Displays.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;

namespace projector {

// ---- "Uscita" ---------------------------------------------------------------------

// The outputs not windowed on the edited output's display (both without a
// display count as the same), the edited one included when it qualifies.
int sharedDisplayCount(const std::vector<OutputConfig>& outputs, const OutputConfig& edited);
// The warning for two or more of them.
std::optional<QString> sharedDisplayWarning(const std::vector<OutputConfig>& outputs, const OutputConfig& edited);

// "Nessuno", then each display's label in the list's order.
QStringList displayEntries(const std::vector<ScreenInfo>& screens);
// The entry of the output's display: 0 for no display, -1 when its display
// is not connected (nothing selected).
int displayEntryIndex(const OutputConfig& output, const std::vector<ScreenInfo>& screens);
// The display id of an entry (none for "Nessuno" or an index out of range).
std::optional<uint32_t> displayOfEntry(int index, const std::vector<ScreenInfo>& screens);

// Within 0.0001 of (0, 0, 1, 1) in every field.
bool isWholeCanvas(const NormRect& region);
// "55% × 100%": width and height in whole percent, halves away from zero.
QString portionSummary(const NormRect& region);
// The "Parte della tela" row: only with the advanced view off and a region
// that is not the whole canvas.
std::optional<QString> portionRow(const NormRect& region, bool advanced);

// ---- "Edge blending" --------------------------------------------------------------

// The width sliders run over 0…50 % in steps of 0.5 %: ticks 0…100.
inline constexpr int kBlendTicks = 100;
int blendTicks(double fraction);       // clamped into the slider
double blendFraction(int ticks);       // ticks × 0.5 % as a fraction
QString blendText(double fraction);    // "%.1f%%" of the stored value × 100
// Gamma 1…3 in steps of 0.05 and curve 1…4 in steps of 0.1, as slider ticks.
inline constexpr int kGammaTicks = 40;
inline constexpr int kCurveTicks = 30;
int gammaTicks(double gamma);
double gammaOfTicks(int ticks);
int curveTicks(double curve);
double curveOfTicks(int ticks);
QString gammaText(double gamma, const QLocale& locale = QLocale());
QString curveText(double curve, const QLocale& locale = QLocale());

enum class BlendField { left, right, top, bottom, gamma, curve };
struct BlendRow {
    BlendField field;
    QString label;
    QString text;
};
// The rows under the toggle: none while blending is off; the four widths; gamma
// and curve too with the advanced view.
std::vector<BlendRow> blendRows(const EdgeBlend& blend, bool advanced, const QLocale& locale = QLocale());
double& blendValue(EdgeBlend& blend, BlendField field);

// ---- "Porzione della tela (%)" ----------------------------------------------------

enum class RegionField { x, y, width, height };
// The region after typing `percent` into one field: the size clamped to
// 0.02…1 first, then the position pulled inside the canvas.
NormRect regionWrite(NormRect region, RegionField field, double percent);
double regionValue(const NormRect& region, RegionField field);
// A field's text: the percent with no or one decimal.
QString percentText(double fraction, const QLocale& locale = QLocale());

struct Portion {
    QString title;
    NormRect region;
};
const std::array<Portion, 8>& quickPortions();
// The menu "Porzioni rapide": the eight quick portions, then one entry per
// stage screen ("Schermo «name»", its frame).
std::vector<Portion> portionEntries(const ScreenLayout& layout);

// ---- "Più proiettori" -------------------------------------------------------------

struct Tile {
    NormRect region;
    double left = 0;
    double right = 0;
    bool enabled = false;
};
struct TilePlan {
    double overlapPercent = 0;  // the overlap used
    bool reduced = false;       // lowered to the cap
    std::vector<Tile> tiles;
};
// The largest overlap with which no point of the canvas is lit by three
// outputs: 100 ÷ (n + 1) %.
double overlapCap(int outputs);
TilePlan tilePlan(int outputs, double overlapPercent);
// "Sovrapposizione ridotta al P %: …" when the chosen overlap is over the cap.
std::optional<QString> tilingNote(int outputs, double overlapPercent, const QLocale& locale = QLocale());
QString overlapText(double overlapPercent);  // "10%"
// Region and blend bands of `output` as the tile says; gamma, curve and the
// rest stay.
void applyTile(OutputConfig& output, const Tile& tile);

// ---- writes through the controller -----------------------------------------------

void setName(ShowController& controller, const QUuid& output, const QString& name);
void setWindowed(ShowController& controller, const QUuid& output, bool on);
void setFlip(ShowController& controller, const QUuid& output, bool horizontal, bool on);
void setBlendEnabled(ShowController& controller, const QUuid& output, bool on);
void setBlend(ShowController& controller, const QUuid& output, BlendField field, double value);
void writeRegion(ShowController& controller, const QUuid& output, RegionField field, double percent);
void setRegion(ShowController& controller, const QUuid& output, const NormRect& region);
// Every output, left to right in list order; an output already as the plan
// says is not touched.
void tileOutputs(ShowController& controller, double overlapPercent);

}  // namespace projector
}  // namespace zevor
