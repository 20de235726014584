#pragma once
// The LED-wall side of an output without widgets: the pixel map's numbers
// and menus, switching it on, the automatic layout, the parts and the
// overflow warning. `LEDWallEditing` writes one output's map through the
// controller and keeps the note of the last automatic layout.

#include "model/Output.h"
#include "model/ScreenLayout.h"
#include "platform/Displays.h"

#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace zevor {

class ShowController;

namespace ledwall {

// Signal, wall and cabinet numbers are whole pixels within 0…kMaxPixels;
// a slice's numbers within ±kMaxPixels. Canvases stay within 16…kMaxPixels.
inline constexpr double kMaxPixels = 16384;
inline constexpr double kMinCanvas = 16;

// The map of an output that is missing: off, 1920 × 1080, nothing else.
PixelMap defaultMap();
const OutputConfig* findOutput(const std::vector<OutputConfig>& outputs, const QUuid& id);
// The size of the output's display when that display is connected.
std::optional<QSize> displaySize(const OutputConfig* output, const std::vector<ScreenInfo>& screens);
// "Scegli…" under 1 × 1, else "W×H px".
QString wallLabel(const PixelRect& wall);
// A rectangle of the canvas in whole canvas pixels, halves away from zero.
PixelRect pixelRect(const NormRect& r, const ScreenLayout& layout);

// A typed number as stored: rounded half away from zero, then held within the
// bounds; none for text that is not a finite number.
std::optional<double> wholeValue(double typed);
std::optional<double> sliceValue(double typed);
// The number in a field's text (the locale's form, or with a point).
std::optional<double> parseNumber(const QString& text, const QLocale& locale = QLocale());
// A field's text: the whole number, no grouping.
QString numberText(double v, const QLocale& locale = QLocale());

enum class MapField { outputWidth, outputHeight, cabinetWidth, cabinetHeight };
enum class RectField { x, y, width, height };
enum class SliceField { sourceX, sourceY, sourceWidth, sourceHeight, x, y };
double& field(PixelMap& map, MapField f);
double& field(PixelRect& rect, RectField f);
double& field(PixelSlice& slice, SliceField f);
// "signal.width", "wall.x", "cabinet.height", "source.x", "x"…
std::optional<MapField> mapFieldNamed(const QString& name);
std::optional<RectField> rectFieldNamed(const QString& name);
std::optional<SliceField> sliceFieldNamed(const QString& name);

// The toggle: on fills an empty wall with the canvas (and the signal with
// the display's size when known) and an empty slice list with a fold.
PixelMap switched(PixelMap map, bool on, const ScreenLayout& layout, const std::optional<QSize>& display);

struct SignalPreset {
    QString title;
    double width = 0;
    double height = 0;
};
// The four sizes, then "Come il display (W×H)" when the display is known.
std::vector<SignalPreset> signalPresets(const std::optional<QSize>& display);
struct WallChoice {
    QString title;
    PixelRect wall;
};
// "Tela intera (W×H)", then one entry per stage screen.
std::vector<WallChoice> wallChoices(const ScreenLayout& layout);
// "Tela grande come il wall": only when the canvas differs from the wall and
// the stage has no screens.
bool canvasButtonShown(const ScreenLayout& layout, const PixelMap& map);
// The buttons of the section in order, present ones only.
QStringList buttons(const ScreenLayout& layout, const PixelMap& map);
// The canvas size the button sets.
QSizeF canvasLikeWall(const PixelRect& wall);
// "Aggiungi parte": the part appended.
PixelSlice addedPart(const PixelMap& map);
// "A, B esce dal segnale: il processore non la riceve." for overflowing slices.
std::optional<QString> overflowWarning(const PixelMap& map);

// One output's map, edited through the controller; the map is read afresh
// from the engine on every call.
class LEDWallEditing {
public:
    LEDWallEditing(ShowController& controller, QUuid outputID);

    const QUuid& outputID() const { return outputID_; }
    PixelMap map() const;
    std::optional<QSize> displaySize() const;
    // The explanation of the last automatic layout (never saved).
    const std::optional<QString>& foldNote() const { return foldNote_; }

    void set(const std::function<void(PixelMap&)>& change);
    void setEnabled(bool on);
    void setValue(MapField f, double typed);
    void setWallValue(RectField f, double typed);
    void setSliceValue(const QUuid& slice, SliceField f, double typed);
    void setWall(const PixelRect& wall);
    void choosePreset(const SignalPreset& preset);
    // The wall from the menu, then the automatic layout.
    void chooseWall(const WallChoice& choice);
    // "Disponi automaticamente": logged under "LED".
    void autoFold();
    void canvasLikeWall();
    void addPart();
    void removePart(const QUuid& slice);

private:
    ShowController& controller_;
    QUuid outputID_;
    std::optional<QString> foldNote_;
};

}  // namespace ledwall
}  // namespace zevor
