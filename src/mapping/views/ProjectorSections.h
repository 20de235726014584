#pragma once
// Puts the projector section (with edge blending, the LED wall, canvas
// portions and tiling), the reference-photo section and the photo's layer
// on the canvas into a mapping window.

#include "mapping/views/ReferenceSection.h"

namespace zevor {

class LEDWallSection;
class MappingEditorWindow;
class ProjectorSection;

struct ProjectorSections {
    ProjectorSection* projector = nullptr;
    ReferenceSection* reference = nullptr;
    ReferenceOverlayView* overlay = nullptr;
};

ProjectorSections plugProjectorSections(MappingEditorWindow& window, ReferenceServices services);

}  // namespace zevor
