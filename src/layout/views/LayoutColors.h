#pragma once
// The few theme colours the layout page draws with (same values as the
// application's theme, which lives above this library).

#include <QColor>

namespace zevor::layoutColors {
inline const QColor background = QColor::fromRgbF(0.07f, 0.07f, 0.07f);
inline const QColor panel = QColor::fromRgbF(0.12f, 0.12f, 0.12f);
inline const QColor border = QColor::fromRgbF(0.28f, 0.28f, 0.28f);
inline const QColor preview = QColor::fromRgbF(1.0f, 0.58f, 0.0f);
inline const QColor danger = QColor::fromRgbF(0.86f, 0.18f, 0.18f);
}  // namespace zevor::layoutColors
