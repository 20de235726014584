#pragma once
// What the "SCHERMI" bar of the main window shows, as a function of the
// layout, the target screens, the clips on air and the work mode: one tile
// for all screens, one per screen, and outside Live the add button.

#include "control/PlaybackApi.h"
#include "control/WorkMode.h"
#include "model/ScreenLayout.h"

#include <QColor>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace zevor::screenBar {

struct Tile {
    std::optional<QUuid> screen;  // none: "Tutti gli schermi"
    QString name;
    bool isTarget = false;
    double thumbnailWidth = 0;
    double tileWidth = 0;
    QString help;  // "In onda: 3, 7" or "Nero"
    bool dot = false;  // something on air
    bool off = false;  // the screen is switched off
    QString eyeHelp;   // empty for the all-screens tile
    QColor color;      // the screen's colour, white for all screens

    bool operator==(const Tile&) const = default;
};

struct Bar {
    std::vector<Tile> tiles;
    bool addButton = false;
};

inline constexpr double kThumbnailHeight = 56;

double thumbnailWidth(double aspect);
double tileWidth(double thumbnailWidth);
Bar make(const ScreenLayout& layout, const std::vector<QUuid>& targets, const std::vector<ClipState>& clips,
         WorkMode mode);

QString captionTitle();
QString captionClick();
QString captionModifier();
QString addHelp();
QString fadeHelp();

}  // namespace zevor::screenBar
