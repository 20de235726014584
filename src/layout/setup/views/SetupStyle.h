#pragma once
// Small pieces the stage setup's views share: fonts by role, the secondary
// text colour, the green confirming button and the projector icon row.

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace zevor::setupStyle {

inline const QColor secondary = QColor::fromRgbF(0.6f, 0.6f, 0.6f);

QFont font(double points, bool bold = false);
QLabel* label(const QString& text, double points = 13, bool bold = false, bool secondaryColour = false);
// The confirming button, filled in `tint` with a black label.
void prominent(QPushButton* button, const QColor& tint);
// A small "videoprojector" symbol in the preview orange.
QLabel* projectorIcon(int side = 18);
// The dark palette on a top-level piece.
void darken(QWidget* widget);

}  // namespace zevor::setupStyle
