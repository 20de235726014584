#pragma once
// How the cue inspector builds a section: a table of builders by section.
// A builder fills the section's form for the cue and may say how the
// section follows a later change of the same cue without being built again
// (a slider being dragged must stay). Other views add their sections with
// `registerSection`.

#include "programming/InspectorLogic.h"

#include <functional>

class QWidget;

namespace zevor {

class ColorChooser;
class FormSection;
class ShowController;

namespace Inspector {

struct SectionContext {
    ShowController& controller;
    CueEditor& editor;
    const Cue& cue;
    FormSection* form;
    QWidget* owner;  // the inspector
    // Set by the builder: shows a changed cue in the built widgets; false
    // when the section must be built again.
    std::function<bool(const Cue&)> update;
};
using SectionBuilder = std::function<void(SectionContext&)>;

// Replaces the builder of a section.
void registerSection(Section s, SectionBuilder build);
// None: the inspector's own form of the section.
const SectionBuilder* sectionBuilder(Section s);

// The colour chooser of every colour well of the inspector (the Qt dialog
// unless set; none puts it back).
ColorChooser* colorChooser();
void setColorChooser(ColorChooser* chooser);

}  // namespace Inspector
}  // namespace zevor
