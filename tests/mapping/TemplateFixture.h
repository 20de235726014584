#pragma once
// Stages for the template tests and pixel probes through ImageMagick.

#include "model/Output.h"
#include "model/ScreenLayout.h"

#include <QColor>
#include <QDateTime>
#include <QSize>
#include <QString>

#include <vector>

namespace zevor::test {

// 5 January 2026, 10:00, local time.
QDateTime templateDate();

// A 1920 × 1080 stage: "Fondale" (a rectangle), "Sagoma" (a disabled
// triangle), two projectors on the left and right 55 % with edge blending,
// one output on the whole canvas and one LED-wall output.
struct Stage {
    ScreenLayout layout;
    std::vector<OutputConfig> outputs;
};
Stage projectorStage();
OutputConfig projector(const QString& name, NormRect region, bool blend);
OutputConfig ledWall(const QString& name);

// `convert FILE -format '%[pixel:p{X,Y}]' info:`, as 8-bit RGBA.
QColor pixelAt(const QString& file, int x, int y);
// `identify`: width, height and the channel description ("srgb", "srgba").
struct Identity {
    QSize size;
    QString channels;
};
Identity identify(const QString& file);

}  // namespace zevor::test
