/*
 * Composes the captions of the preview and program panes from the controller's selection and the
 * engine's state. The preview side starts from the selected cue and the destinations the engine
 * gives for it; the program side starts from the clips now playing, narrowed to a focus screen if
 * one is given. Nothing is stored, so a caption is valid for the moment of the call.
 */
#include "app/MonitorTitles.h"

#include "control/ShowController.h"

#include <algorithm>

namespace zevor {

namespace {

// Gives a copy of the selected cue, or nothing if there is no selection or its id is not in the
// list.
std::optional<Cue> standby(const ShowController& c) {
    if (!c.selection()) return std::nullopt;
    for (const Cue& cue : c.cues())
        if (cue.id == *c.selection()) return cue;
    return std::nullopt;
}

}  // namespace

QString destinationText(const ShowController& c) {
    const auto cue = standby(c);
    const ScreenLayout& layout = c.engine().layout();
    // Without a standby cue the engine is asked with a null pointer, so destinations may still
    // come back.
    const std::vector<QUuid> dest = c.engine().destinations(cue ? &*cue : nullptr);
    QStringList names;
    // Destinations the layout does not know are left out of the names.
    for (const QUuid& id : dest)
        if (auto s = layout.screen(id)) names << s->name;
    if (!names.isEmpty()) {
        QString text = QStringLiteral("  → ") + names.join(QStringLiteral(" + "));
        if (cue && !cue->screenIDs.empty()) text += QStringLiteral(" (dal cue)");
        return text;
    }
    if (!layout.screens.empty()) return QStringLiteral("  → Tutti gli schermi");
    return {};
}

std::optional<QUuid> monitorFocus(const ShowController& c) {
    const auto cue = standby(c);
    const std::vector<QUuid> dest = c.engine().destinations(cue ? &*cue : nullptr);
    if (dest.empty()) return std::nullopt;
    return dest.front();
}

QString previewTitle(const ShowController& c) {
    if (const auto cue = standby(c))
        return QStringLiteral("PREVIEW ") + cue->number + QStringLiteral(" · ") + cue->displayName() +
               destinationText(c);
    return QStringLiteral("PREVIEW — ") +
           (c.advanceInSeries() ? QStringLiteral("fine lista") : QStringLiteral("scegli un cue")) +
           destinationText(c);
}

QString programTitle(const ShowController& c, const std::optional<QUuid>& focus) {
    QString screenPart;
    if (focus)
        if (auto s = c.engine().layout().screen(focus)) screenPart = QStringLiteral(" · ") + s->name;
    // Clips on the focus screen (a clip without screens plays on all), in drawing order.
    std::vector<ClipState> clips;
    for (ClipState& clip : c.engine().clipStates()) {
        if (focus && !clip.screens.empty() &&
            std::find(clip.screens.begin(), clip.screens.end(), *focus) == clip.screens.end())
            continue;
        clips.push_back(std::move(clip));
    }
    // The topmost clip that is not fading out wins. With A, B, C in drawing order and C fading, B
    // is chosen; if all three are fading, C is.
    const ClipState* chosen = nullptr;
    for (auto it = clips.rbegin(); it != clips.rend(); ++it)
        if (!it->fadingOut) {
            chosen = &*it;
            break;
        }
    if (!chosen && !clips.empty()) chosen = &clips.back();
    if (chosen)
        return QStringLiteral("PROGRAM") + screenPart + QStringLiteral("  ") + chosen->cue.number +
               QStringLiteral(" · ") + chosen->cue.displayName();
    return QStringLiteral("PROGRAM") + screenPart + QStringLiteral(" — nero");
}

}  // namespace zevor
