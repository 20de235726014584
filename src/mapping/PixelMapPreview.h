#pragma once
// The small picture of what an LED processor receives: the signal as a black
// rectangle and each part of the wall as a coloured, named rectangle at its
// place in the signal. `place` is the geometry, `paint` draws it.

#include "model/PixelMap.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPainter;

namespace zevor::PixelMapPreview {

struct Part {
    QRectF rect;
    QColor color;
    QString name;
};

struct Placement {
    QRectF signal;
    double scale = 0;
    std::vector<Part> parts;
    QString label;  // "Segnale W×H"
};

Placement place(const PixelMap& map, QSizeF size);
void paint(QPainter& painter, const PixelMap& map, QSizeF size);
// The preview drawn on a transparent picture of that size.
QImage image(const PixelMap& map, QSize size);

}  // namespace zevor::PixelMapPreview
