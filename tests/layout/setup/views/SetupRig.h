#pragma once
// A controller on the recording engine for the stage setup's views.

#include "control/ControllerRig.h"
#include "control/FakePlayback.h"
#include "control/ShowController.h"
#include "platform/Settings.h"

#include <memory>

namespace zevor::test {

struct SetupRig {
    ServiceFakes fakes;
    FakePlayback engine;
    MemorySettings settings;
    std::unique_ptr<ShowController> show;

    SetupRig() {
        ControllerServices s;
        s.engine = &engine;
        s.settings = &settings;
        show = std::make_unique<ShowController>(fakes.fill(s));
    }

    // A stage of `screens` screens side by side on a canvas of that size.
    void withStage(int screens, double width = 1920, double height = 1080, int outputs = 1) {
        ScreenLayout l = engine.layout();
        l.canvasWidth = width;
        l.canvasHeight = height;
        l.screens.clear();
        for (int i = 0; i < screens; ++i) {
            StageScreen s;
            s.name = QStringLiteral("S") + QString::number(i + 1);
            s.frame = {double(i) / screens, 0, 1.0 / screens, 1};
            l.screens.push_back(s);
        }
        engine.setLayout(l);
        std::vector<OutputConfig> outs;
        for (int i = 0; i < outputs; ++i) outs.emplace_back(QStringLiteral("Uscita ") + QString::number(i + 1));
        engine.setOutputs(outs);
    }
};

}  // namespace zevor::test
