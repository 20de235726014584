/*
 * Builds the screen bar's contents from plain values: make() puts the all-screens tile first, then
 * one tile per layout screen in layout order, with tile() filling them from the same targets and
 * clips. An absent screen stands for all screens throughout, and it pairs with an empty target
 * list and with clips whose own screen list is empty. No state is kept between calls.
 */
#include "layout/editor/ScreenBarModel.h"

#include <algorithm>
#include <cmath>

namespace zevor::screenBar {

double thumbnailWidth(double aspect) {
    if (!std::isfinite(aspect)) aspect = 16.0 / 9;
    return std::min(200.0, std::max(30.0, aspect * kThumbnailHeight));
}

double tileWidth(double thumb) { return std::max(110.0, thumb); }

namespace {

QString onAir(const std::optional<QUuid>& screen, const std::vector<ClipState>& clips) {
    QStringList numbers;
    for (const auto& c : clips) {
        // A clip on its way out no longer counts, so its number leaves the tile as soon as the
        // fade starts.
        if (c.fadingOut) continue;
        // A clip without a screen list is reported on the all-screens tile alone, not repeated on
        // the tile of every screen.
        const bool here = screen ? std::find(c.screens.begin(), c.screens.end(), *screen) != c.screens.end()
                                 : c.screens.empty();
        if (here && !c.cue.number.isEmpty()) numbers << c.cue.number;
    }
    return numbers.join(QStringLiteral(", "));
}

Tile tile(const ScreenLayout& layout, const StageScreen* screen, const std::vector<QUuid>& targets,
          const std::vector<ClipState>& clips) {
    Tile t;
    if (screen) t.screen = screen->id;
    t.name = screen ? screen->name : QStringLiteral("Tutti gli schermi");
    t.isTarget = screen ? std::find(targets.begin(), targets.end(), screen->id) != targets.end() : targets.empty();
    t.thumbnailWidth = thumbnailWidth(layout.aspect(t.screen));
    t.tileWidth = tileWidth(t.thumbnailWidth);
    const QString air = onAir(t.screen, clips);
    t.help = air.isEmpty() ? QStringLiteral("Nero") : QStringLiteral("In onda: ") + air;
    t.dot = !air.isEmpty();
    t.off = screen && !screen->enabled;
    if (screen)
        t.eyeHelp = screen->enabled ? QStringLiteral("Spegni lo schermo (nero)") : QStringLiteral("Riaccendi lo schermo");
    t.color = screen ? screen->color() : QColor(Qt::white);
    return t;
}

}  // namespace

Bar make(const ScreenLayout& layout, const std::vector<QUuid>& targets, const std::vector<ClipState>& clips,
         WorkMode mode) {
    Bar bar;
    bar.tiles.push_back(tile(layout, nullptr, targets, clips));
    for (const auto& s : layout.screens) bar.tiles.push_back(tile(layout, &s, targets, clips));
    bar.addButton = mode != WorkMode::live;
    return bar;
}

QString captionTitle() { return QStringLiteral("SCHERMI"); }
QString captionClick() { return QStringLiteral("Clic: dove va il prossimo cue"); }
QString captionModifier() { return QStringLiteral("Ctrl-clic: più schermi"); }
QString addHelp() { return QStringLiteral("Aggiungi uno schermo al palco"); }
QString fadeHelp() { return QStringLiteral("Sfuma a nero solo questo schermo"); }

}  // namespace zevor::screenBar
