/*
 * Holds the application's windows as one constant table and finds a row by its id. A row that
 * stops after the sizes keeps null member pointers and an empty menu text, so hasFlag() is false
 * for it. The other rows carry the getter, setter and change signal of one ShowController
 * property, which lets generic code drive a window through these pointers without knowing which
 * window it is. The window registry goes through windowSpec() for titles and sizes.
 */
#include "app/WindowCatalogue.h"

#include "control/ShowController.h"

namespace zevor {

// The list is built on the first call and lives until the program ends, so pointers to its rows
// stay valid. Values are positional and must follow the field order of WindowSpec, default size
// before minimum size: "tutorial" opens at 1150 × 760 and cannot shrink below 900 × 600, while
// "guide" has only a minimum, 820 × 560.
const std::vector<WindowSpec>& windowSpecs() {
    using C = ShowController;
    using K = QKeySequence;
    // Marks a size that is not given; the registry then skips the matching resize or minimum-size
    // call.
    const auto none = std::nullopt;
    static const std::vector<WindowSpec> specs = {
        {"main", "KIVO Zevor", none, none},
        {"layout", "Configura il palco", none, none, "layoutEditorVisible", &C::layoutEditorVisible,
         &C::setLayoutEditorVisible, &C::layoutEditorVisibleChanged, "Configura il palco…"},
        {"guide", "Guida KIVO Zevor", none, QSize(820, 560), "guideVisible", &C::guideVisible, &C::setGuideVisible,
         &C::guideVisibleChanged, "Guida KIVO Zevor", K(Qt::CTRL | Qt::Key_Question)},
        {"tutorial", "Tutorial KIVO Zevor", QSize(1150, 760), QSize(900, 600), "tutorialVisible", &C::tutorialVisible,
         &C::setTutorialVisible, &C::tutorialVisibleChanged, "Tutorial passo passo…"},
        {"audioTempo", "Audio e tempo", QSize(560, 720), none, "audioTempoVisible", &C::audioTempoVisible,
         &C::setAudioTempoVisible, &C::audioTempoVisibleChanged, "Audio e tempo…", K(Qt::CTRL | Qt::ALT | Qt::Key_A)},
        {"calls", "Chiamate", none, QSize(600, 560), "callsVisible", &C::callsVisible, &C::setCallsVisible, &C::callsVisibleChanged,
         "Chiamate…", K(Qt::CTRL | Qt::ALT | Qt::Key_K)},
        {"legal", "Note legali", none, none, "legalVisible", &C::legalVisible, &C::setLegalVisible,
         &C::legalVisibleChanged, "Note legali"},
        {"library", "Libreria media", none, QSize(620, 420), "libraryVisible", &C::libraryVisible, &C::setLibraryVisible,
         &C::libraryVisibleChanged, "Libreria media…"},
        {"tests", "Strumenti di test", none, QSize(520, 480), "testsVisible", &C::testsVisible, &C::setTestsVisible,
         &C::testsVisibleChanged, "Strumenti di test…", K(Qt::CTRL | Qt::ALT | Qt::Key_E)},
        {"sync", "Computer di riserva", none, QSize(540, 420), "syncVisible", &C::syncVisible, &C::setSyncVisible,
         &C::syncVisibleChanged, "Computer di riserva…"},
        {"zided", "iPad di zided", none, QSize(520, 360), "zidedVisible", &C::zidedVisible, &C::setZidedVisible,
         &C::zidedVisibleChanged, "iPad di zided…"},
        {"scan", "Scansione palco", none, QSize(1060, 720), "scanVisible", &C::scanVisible, &C::setScanVisible,
         &C::scanVisibleChanged, "Scansione palco…"},
        {"calibration", "Calibrazione proiettore", none, QSize(960, 640), "calibrationVisible", &C::calibrationVisible,
         &C::setCalibrationVisible, &C::calibrationVisibleChanged, "Calibrazione proiettore…"},
        {"mixer", "Mixer audio", QSize(900, 420), QSize(320, 300)},
        {"board", "Tabellone", none, QSize(560, 480), "boardVisible", &C::boardVisible, &C::setBoardVisible,
         &C::boardVisibleChanged, "Tabellone…"},
        {"schedule", "Programmazione", none, none, "scheduleVisible", &C::scheduleVisible, &C::setScheduleVisible,
         &C::scheduleVisibleChanged, "Programmazione…"},
        {"projection", "Studio di proiezione", QSize(1400, 860), none, "projectionVisible", &C::projectionVisible,
         &C::setProjectionVisible, &C::projectionVisibleChanged, "Studio di proiezione 3D…"},
        {"mapping", "Proiettori e mapping", none, none, "mappingEditorVisible", &C::mappingEditorVisible,
         &C::setMappingEditorVisible, &C::mappingEditorVisibleChanged, "Proiettori e mapping…"},
        // Opened from the Show menu and the remote badge, not by a flag.
        {"settings", "Impostazioni", none, none},
    };
    return specs;
}

// Compares ids exactly, case included, and returns null for an undeclared one, so callers must
// check. The row belongs to the static list and must not be deleted.
const WindowSpec* windowSpec(const QString& id) {
    // Iterates by reference because the row's address is returned; the address of a loop copy
    // would dangle.
    for (const auto& s : windowSpecs())
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace zevor
