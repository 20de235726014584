#include "app/PanelFlags.h"

#include "app/WindowRegistry.h"
#include "control/ShowController.h"

namespace zevor {

const std::vector<PanelFlag>& panelFlags() {
    using C = ShowController;
    static const std::vector<PanelFlag> flags = {
        {"layoutEditorVisible", "layout", &C::layoutEditorVisible, &C::setLayoutEditorVisible, &C::layoutEditorVisibleChanged},
        {"mappingEditorVisible", "mapping", &C::mappingEditorVisible, &C::setMappingEditorVisible, &C::mappingEditorVisibleChanged},
        {"scheduleVisible", "schedule", &C::scheduleVisible, &C::setScheduleVisible, &C::scheduleVisibleChanged},
        {"callsVisible", "calls", &C::callsVisible, &C::setCallsVisible, &C::callsVisibleChanged},
        {"scanVisible", "scan", &C::scanVisible, &C::setScanVisible, &C::scanVisibleChanged},
        {"zidedVisible", "zided", &C::zidedVisible, &C::setZidedVisible, &C::zidedVisibleChanged},
        {"testsVisible", "tests", &C::testsVisible, &C::setTestsVisible, &C::testsVisibleChanged},
        {"libraryVisible", "library", &C::libraryVisible, &C::setLibraryVisible, &C::libraryVisibleChanged},
        {"legalVisible", "legal", &C::legalVisible, &C::setLegalVisible, &C::legalVisibleChanged},
        {"calibrationVisible", "calibration", &C::calibrationVisible, &C::setCalibrationVisible, &C::calibrationVisibleChanged},
        {"projectionVisible", "projection", &C::projectionVisible, &C::setProjectionVisible, &C::projectionVisibleChanged},
        {"boardVisible", "board", &C::boardVisible, &C::setBoardVisible, &C::boardVisibleChanged},
        {"audioTempoVisible", "audioTempo", &C::audioTempoVisible, &C::setAudioTempoVisible, &C::audioTempoVisibleChanged},
        {"syncVisible", "sync", &C::syncVisible, &C::setSyncVisible, &C::syncVisibleChanged},
        {"guideVisible", "guide", &C::guideVisible, &C::setGuideVisible, &C::guideVisibleChanged},
        {"tutorialVisible", "tutorial", &C::tutorialVisible, &C::setTutorialVisible, &C::tutorialVisibleChanged},
    };
    return flags;
}

void connectPanelFlags(ShowController& c, WindowRegistry& registry, QObject* context) {
    for (const PanelFlag& f : panelFlags()) {
        QObject::connect(&c, f.changed, context, [&c, &registry, f] {
            if (!(c.*f.get)()) return;  // a change to false asks for nothing
            (c.*f.set)(false);
            registry.open(QString::fromLatin1(f.windowId));
        });
    }
}

}  // namespace zevor
