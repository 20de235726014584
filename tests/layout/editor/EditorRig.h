#pragma once
// An editor on a controller with the recording engine and settings in memory.

#include "control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/Settings.h"
#include "layout/editor/ScreenLayoutEditor.h"

#include <memory>

namespace zevor::test {

struct EditorRig {
    ServiceFakes fakes;
    FakePlayback engine;
    MemorySettings settings;
    std::unique_ptr<ShowController> show;
    std::unique_ptr<ScreenLayoutEditor> editor;

    // `files`: where the editor reads imported files (none: at once).
    explicit EditorRig(WorkRunner* files = nullptr) {
        ControllerServices s;
        s.engine = &engine;
        s.settings = &settings;
        s.files = files;
        show = std::make_unique<ShowController>(fakes.fill(s));
        editor = std::make_unique<ScreenLayoutEditor>(*show, &settings);
    }

    const ScreenLayout& layout() const { return engine.layout(); }

    // Screens with the given frames, bottom first; returns their ids.
    std::vector<QUuid> withScreens(const std::vector<NormRect>& frames, double canvasW = 1920, double canvasH = 1080) {
        ScreenLayout l = engine.layout();
        l.canvasWidth = canvasW;
        l.canvasHeight = canvasH;
        l.screens.clear();
        std::vector<QUuid> ids;
        int i = 0;
        for (const auto& f : frames) {
            StageScreen s;
            s.name = QStringLiteral("S") + QString::number(++i);
            s.frame = f;
            ids.push_back(s.id);
            l.screens.push_back(s);
        }
        engine.setLayout(l);
        return ids;
    }
};

}  // namespace zevor::test
