#pragma once
// Fills the side panel and the canvas of a new mapping window with the
// sections of the other editors (projector, corners, surfaces, masks, nudge,
// reference photo). The window calls it once from its constructor, so the
// application, the probe and the tests all get the same window.

namespace zevor {

class MappingEditorWindow;

void installMappingSections(MappingEditorWindow& window);

}  // namespace zevor
