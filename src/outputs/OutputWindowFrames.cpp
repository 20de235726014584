/*
 * Collects the on-screen frames of windowed outputs by walking the coordinator's handles;
 * frameGeometry() includes the title bar and borders.
 */
#include "outputs/OutputWindowFrames.h"

#include "control/DisplayCoordinator.h"
#include "outputs/OutputWindowController.h"

#include <QWidget>

namespace zevor {

std::map<QUuid, QRect> windowedOutputFrames(const DisplayCoordinator* coordinator) {
    std::map<QUuid, QRect> frames;
    if (!coordinator) return frames;
    for (const auto& [id, handle] : coordinator->outputWindows()) {
        // Handles of another type give null here and are skipped.
        const auto* w = dynamic_cast<const OutputWindowController*>(handle.get());
        if (!w || !w->isVisible() || w->fullScreenDisplay() || !w->window()) continue;
        frames[id] = w->window()->frameGeometry();
    }
    return frames;
}

}  // namespace zevor
