/*
 * Builds the three views on the window's one editor state and hands each to the window or its
 * canvas. The photo section and the overlay get the same photo runner, and the returned pointers
 * refer to widgets already handed over.
 */
#include "mapping/views/ProjectorSections.h"

#include "mapping/views/MappingCanvas.h"
#include "mapping/views/MappingEditorWindow.h"
#include "mapping/views/ProjectorSection.h"

namespace zevor {

ProjectorSections plugProjectorSections(MappingEditorWindow& window, ReferenceServices services) {
    ProjectorSections s;
    s.projector = new ProjectorSection(window.state());
    window.setModeSection(MappingMode::projector, s.projector);
    s.reference = new ReferenceSection(window.state(), services);
    window.setReferenceSection(s.reference);
    s.overlay = new ReferenceOverlayView(window.state(), services.photos);
    window.canvas().setReferenceOverlay(s.overlay);
    return s;
}

}  // namespace zevor
