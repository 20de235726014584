#pragma once
// The reference photo of an output without widgets: where the photo lies on
// the editor's canvas, the section's rows and texts, and its writes through
// the controller.

#include "model/Output.h"

#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>
#include <functional>
#include <vector>

namespace zevor {

class ShowController;

namespace referencephoto {

// The photo's rectangle as fractions of the picture, for a photo of
// `photo` pixels on a picture of aspect width ÷ height: fitted, scaled and
// moved by the offsets. None for a photo without pixels.
std::optional<QRectF> placement(const ReferencePhoto& ref, QSize photo, double aspect);
// The same in points of a canvas picture of `canvas`.
std::optional<QRectF> referenceOverlay(const ReferencePhoto& ref, QSize photo, QSizeF canvas, double aspect);

enum class Field { opacity, scale, offsetX, offsetY };
struct Slider {
    Field field;
    QString label;
    double min = 0;
    double max = 1;
};
const std::vector<Slider>& sliders();
double& value(ReferencePhoto& ref, Field field);
std::optional<Field> fieldNamed(const QString& name);  // "opacity", "scale", "offsetX", "offsetY"
// The value × 100, whole, halves away from zero, then "%".
QString percentText(double value);

inline constexpr auto kPanelTitle = "Scegli una foto della superficie fatta dalla posizione del proiettore";
inline constexpr auto kMissing = "Foto non trovata: è stata spostata o cancellata. Scegline un'altra.";
// The last component of the path.
QString fileName(const QString& path);
// The photo after choosing `path`: only the path changes on an existing one.
ReferencePhoto chosen(const std::optional<ReferencePhoto>& existing, const QString& path);

void choose(ShowController& controller, const QUuid& output, const QString& path);
void setValue(ShowController& controller, const QUuid& output, Field field, double v);
// "Riporta al centro": scale 1, no offsets.
void center(ShowController& controller, const QUuid& output);
// "Togli foto": `stopShowing` takes the output off the projectors first, then
// the photo is cleared.
void remove(ShowController& controller, const QUuid& output, const std::function<void()>& stopShowing);

}  // namespace referencephoto
}  // namespace zevor
