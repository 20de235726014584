#pragma once
// The arithmetic of the selected screen's form: pixels shown and stored,
// the frame normalisation, the percent and soft-edge texts, the stacking
// buttons and the copy "Duplica" makes.

#include "model/ScreenLayout.h"

#include <QString>

#include <array>

namespace zevor::screenInspector {

enum class FrameField { x, y, width, height };
enum class Order { front, forward, backward, back };

// Halves away from zero; not a number shows 0.
long long roundedHalfAway(double v);
// value × size as shown in a pixel field.
long long shownPixels(double value, double size);
// A committed pixel value in canvas fractions (a zero canvas counts as 1 px).
double committedFraction(double pixels, double size);
// Width and height held to 0.005…1, then the origin so the frame stays on the canvas.
NormRect normalised(NormRect frame);
// The frame with one field set from pixels on a canvas of the given size.
NormRect withPixels(NormRect frame, FrameField field, double pixels, double canvasWidth, double canvasHeight);

QString percentText(double opacity);
double storedFeather(double value);
QString featherText(double feather);
// "●  1" … "●  8".
QString colorEntry(int index);
QString header(const StageScreen& screen);

// Front, forward, backward, back: whether each is enabled for the screen at
// `index` of `count` screens, and the index each moves it to.
std::array<bool, 4> orderEnabled(int index, int count);
int orderTarget(Order order, int index, int count);

// The copy: new id, " copia", origin moved by 0.02 but kept on the canvas,
// colour index `screenCount`.
StageScreen duplicate(const StageScreen& screen, int screenCount);
// The four corners of the frame, top left clockwise.
std::vector<NormPoint> fourCorners();
bool isShaped(const StageScreen& screen);

}  // namespace zevor::screenInspector
