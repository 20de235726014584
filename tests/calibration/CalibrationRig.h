#pragma once
// The calibration controller on the real engine and show controller, with the
// simulated camera on virtual time and a decoder the test lets finish.
#include "calibration/CalibrationController.h"
#include "control/ControllerRig.h"
#include "playback/EngineOverlays.h"
#include "support/stage/StageRig.h"

namespace zevor::test {

// Holds the decoder's work until the test lets it run, as a worker thread would.
struct HeldRunner final : WorkRunner {
    void run(std::function<void()> work, std::function<void()> done) override { jobs.emplace_back(work, done); }
    void finishAll() {
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& [w, d] : now) {
            w();
            d();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

struct CalibRig {
    StageRig stage;
    ServiceFakes fakes;
    std::unique_ptr<ShowController> show;
    HeldRunner decoder;
    std::unique_ptr<CalibrationController> calib;
    std::vector<QString> phases;
    std::vector<std::optional<QUuid>> patternOutputs;  // the output of each pattern shown

    explicit CalibRig(int outputs = 1) {
        ControllerServices s;
        s.engine = stage.engine.get();
        show = std::make_unique<ShowController>(fakes.fill(std::move(s)));
        stage.screens(1);
        stage.outputs(outputs);
        show->setOutputVisible(true);
        fakes.settings.setValue(QStringLiteral("calibrationSimulator"), true);
    }
    CalibrationController& make() {
        CalibrationController::Services s;
        s.controller = show.get();
        s.engine = stage.engine.get();
        s.settings = &fakes.settings;
        s.scheduler = &stage.time;
        s.cameras.scheduler = &stage.time;
        s.cameras.clock = &stage.time;
        s.decoder = &decoder;
        calib = std::make_unique<CalibrationController>(s);
        QObject::connect(calib.get(), &CalibrationController::phaseChanged, [this] { phases.push_back(calib->phase().describe()); });
        QObject::connect(stage.engine.get(), &PlaybackEngine::calibrationPatternChanged, [this] {
            const auto& p = stage.engine->calibrationPattern();
            if (p) patternOutputs.push_back(p->outputID);
        });
        calib->refreshCameras();
        return *calib;
    }
    // Advances until the phase is no longer capturing (at most 120 s of virtual time).
    void captureAll() {
        for (int i = 0; i < 12000 && calib->phase().kind == CalibrationPhase::Kind::capturing; ++i) stage.time.advance(0.01);
    }
    void runToEnd() {
        calib->start();
        captureAll();
        decoder.finishAll();
    }
    const OutputConfig& output(size_t i = 0) const { return stage.engine->outputs().at(i); }
};


}  // namespace zevor::test
