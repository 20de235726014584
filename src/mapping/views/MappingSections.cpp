#include "mapping/views/MappingSections.h"

#include "mapping/views/MappingEditorWindow.h"
#include "mapping/views/ProjectorSections.h"

namespace zevor {

// One line per section: window.setModeSection(…), window.setNudgeSection(…),
// window.setReferenceSection(…), window.canvas().setModeOverlay(…).
void installMappingSections(MappingEditorWindow& window) {
    plugProjectorSections(window, {.engine = window.engine()});
}

}  // namespace zevor
