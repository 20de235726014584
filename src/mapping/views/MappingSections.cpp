#include "mapping/views/MappingSections.h"

#include "mapping/views/MappingEditorWindow.h"

namespace zevor {

// One line per section: window.setModeSection(…), window.setNudgeSection(…),
// window.setReferenceSection(…), window.canvas().setModeOverlay(…).
void installMappingSections(MappingEditorWindow& window) { (void)window; }

}  // namespace zevor
