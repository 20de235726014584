/*
 * Joins a stage rig's engine, service fakes and a controller, then builds the editor window on
 * demand through open(). Controller and window both work on the same engine, so edits made through
 * either side or through editOutputs() meet there.
 */
#pragma once
// A controller on fakes playing on a real engine (virtual time, inline
// loading), and the mapping editor's window on it, without OpenGL.

#include "control/ControllerRig.h"
#include "mapping/views/MappingEditorWindow.h"
#include "support/stage/StageRig.h"

#include <memory>

namespace zevor::test {

struct MappingWindowRig {
    // Members are destroyed in reverse order, so the window goes before the controller, and both
    // go before the engine they point to.
    StageRig stage;
    ServiceFakes fakes;
    std::unique_ptr<ShowController> controller;
    std::unique_ptr<MappingEditorWindow> window;
    int closes = 0;

    MappingWindowRig() {
        ControllerServices s;
        s.engine = stage.engine.get();
        controller = std::make_unique<ShowController>(fakes.fill(std::move(s)));
    }
    MappingEditorWindow& open(bool live = false) {
        MappingEditorWindow::Services s;
        s.engine = stage.engine.get();
        s.settings = &fakes.settings;
        s.stage = stage.services();
        s.livePicture = live;
        // Closing only counts and hides, so the window can still be inspected afterwards.
        s.close = [this] {
            ++closes;
            window->hide();
        };
        window = std::make_unique<MappingEditorWindow>(*controller, std::move(s));
        window->resize(1200, 760);
        return *window;
    }
    PlaybackEngine& engine() { return *stage.engine; }
    QUuid id(size_t i) const { return stage.engine->outputs().at(i).id; }
    void editOutputs(const std::function<void(std::vector<OutputConfig>&)>& f) {
        auto o = stage.engine->outputs();
        f(o);
        stage.engine->setOutputs(o);
    }
};

}  // namespace zevor::test
