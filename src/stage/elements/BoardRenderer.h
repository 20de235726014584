#pragma once
// The bitmaps of the prize board: plates, the title line and the rounded
// panels (offer, reveal). Drawn in points, origin top left, at a scale.

#include "model/Board.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QSizeF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace zevor {

namespace BoardRenderer {

// What one plate looks like.
struct PlateLook {
    QString label;
    QColor fill;
    QColor textColor;
    QString fontName;
    BoardLayoutStyle layout = BoardLayoutStyle::edges;
    int flat = 0;  // −1 left end square, +1 right end square
    int side = -1; // −1 left columns (text towards the right), +1 right columns
    std::optional<BoardEliminatedStyle> eliminatedLook;  // dim or strike when it applies
};

// The bold font of the board, `fontName` or the system font, at `points`.
QFont boardFont(const QString& fontName, double points);

std::optional<QImage> plate(const PlateLook& look, QSizeF size, double scale);

// One line of text, bold, 0.7 × the height, centred.
std::optional<QImage> label(const QString& text, QSizeF size, double scale, const QColor& textColor,
                            const QString& fontName);

// A rounded panel with lines of text; each line is (text, fraction of the
// panel's height). textColors[i] colours line i (the last one the rest).
std::optional<QImage> panel(const std::vector<std::pair<QString, double>>& lines, QSizeF size, double scale,
                            const QColor& fill, const QColor& border, const std::vector<QColor>& textColors,
                            const QString& fontName, bool gloss);

// Glass sheen inside `path` and a light rim of width `line`.
void applyGloss(QPainter& p, const QPainterPath& path, const QRectF& rect, double line);

}  // namespace BoardRenderer

}  // namespace zevor
