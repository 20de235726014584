#pragma once
// The "Configura il palco" window without widgets: which page it shows when
// it opens and when requests arrive, and the home page's texts.

#include "model/ScreenLayout.h"

#include <QString>

#include <cstddef>

namespace zevor {

struct StageWindowRules {
    enum class Mode { home, wizard, editor };
    static QString modeName(Mode mode);

    struct Opened {
        Mode mode;
        bool dropAddRequest;  // a pending add-screen request is cleared
    };
    // When the window's content comes on screen.
    static Opened onShown(Mode current, bool pendingImport, bool hasScreens, size_t outputs, bool addRequested);
    // An add-screen request arrived: the home page takes it, except during the wizard.
    static Mode onAddRequest(Mode current) { return current == Mode::wizard ? current : Mode::home; }
    // The layout gained its first screens (the wizard has just built the stage).
    static Mode onFirstScreens(Mode current) { return current == Mode::wizard ? Mode::home : current; }
    // A file waits to be imported: the editor takes it.
    static Mode onPendingImport(Mode) { return Mode::editor; }

    // "1 schermo · 2 proiettori · tela 3552 × 1080 px"
    static QString summary(const ScreenLayout& layout, size_t outputs);
    static QString blackHint(bool on);
};

}  // namespace zevor
