#pragma once
// The shared colours: every view takes its colours from here.

#include <QColor>

namespace zevor::Theme {

inline const QColor background = QColor::fromRgbF(0.07f, 0.07f, 0.07f);
inline const QColor panel = QColor::fromRgbF(0.12f, 0.12f, 0.12f);
inline const QColor panelRaised = QColor::fromRgbF(0.17f, 0.17f, 0.17f);
inline const QColor control = QColor::fromRgbF(0.23f, 0.23f, 0.23f);
inline const QColor border = QColor::fromRgbF(0.28f, 0.28f, 0.28f);
inline const QColor program = QColor::fromRgbF(0.18f, 0.78f, 0.32f);
inline const QColor preview = QColor::fromRgbF(1.0f, 0.58f, 0.0f);
inline const QColor danger = QColor::fromRgbF(0.86f, 0.18f, 0.18f);
inline const QColor learnAssigned = QColor::fromRgbF(0.2f, 0.75f, 1.0f);
// MIDI learn: a learnable control is outlined in purple; the selected one is
// also filled with the same purple at 35 %.
inline const QColor learnable = QColor::fromRgbF(0.58f, 0.34f, 0.92f);
inline const QColor learnSelectedFill = QColor::fromRgbF(0.58f, 0.34f, 0.92f, 0.35f);

}  // namespace zevor::Theme

class QApplication;
class QPalette;

namespace zevor::Theme {

// The dark palette of every window and dialog: light text on the dark
// backgrounds above, fields a step lighter, disabled texts grey.
QPalette darkPalette();
// Sets it (and the Fusion style, which draws with it) for the application.
void apply(QApplication& app);
// Check boxes on the dark bars: the unchecked box a clearly lighter square.
QPalette checkBoxPalette(const QPalette& base);

}  // namespace zevor::Theme
