/*
 * Builds a timecode and timeline test setup, with helpers that make cues and read back what
 * happened. Settings, clock, scheduler, engine and log live in one Rig, which the receiver,
 * automation and controller share. Commands from the controller collect in rig.sent, while the
 * lists of goes and fades are parsed from the engine's recorded call strings. Tests make cues with
 * generator and timeline, load them with setCues, then advance rig.time.
 */
#pragma once
// The real controller on fakes with the real timeline runner and timecode
// receiver, all on virtual time.

#include "automation/ShowAutomation.h"
#include "automation/TimecodeReceiver.h"
#include "../control/ControllerRig.h"

#include <memory>
#include <string>
#include <vector>

namespace zevor::test {

struct FakeCapture final : LtcCapture {
    explicit FakeCapture(QString uid, int channel, Handlers h) : uid(std::move(uid)), channel(channel), h(std::move(h)) {}
    QString uid;
    int channel;
    Handlers h;
};

struct AutomationRig {
    Rig rig;
    FakeAudioInputs inputs;
    std::vector<FakeCapture*> captures;  // every capture made, live or not
    int capturesMade = 0;
    FakeCapture* live = nullptr;
    std::unique_ptr<TimecodeReceiver> receiver;
    std::unique_ptr<ShowAutomation> automation;
    std::unique_ptr<ShowController> controller;

    AutomationRig() { build(); }

    // Tears down in reverse order of construction, because the controller is given a pointer to
    // the automation, which is built on the receiver. A second call remakes all three on the same
    // rig and inputs; capturesMade keeps counting across builds.
    void build() {
        controller.reset();
        automation.reset();
        receiver.reset();
        TimecodeReceiver::Services s;
        s.settings = &rig.settings;
        s.clock = &rig.time;
        s.scheduler = &rig.time;
        s.inputs = &inputs;
        s.captures = [this](const QString& uid, int channel, LtcCapture::Handlers h) -> std::unique_ptr<LtcCapture> {
            auto c = std::make_unique<FakeCapture>(uid, channel, std::move(h));
            // The caller owns the capture through the returned pointer; live only borrows it and
            // is valid no longer than that capture.
            live = c.get();
            ++capturesMade;
            return c;
        };
        s.log = [this](const QString& cat, const QString& text) { rig.log.log(cat, text); };
        receiver = std::make_unique<TimecodeReceiver>(std::move(s));
        automation = std::make_unique<ShowAutomation>(rig.time, rig.time, *receiver);
        auto services = rig.services();
        services.automation = automation.get();
        controller = std::make_unique<ShowController>(services);
        controller->onCommand = [this](const ShowCommand& c) { rig.sent.push_back(c); };
        // The controller already got the automation through its services; the link back can be
        // made only now that the controller exists.
        automation->attach(*controller);
    }

    void setCues(std::vector<Cue> cues) {
        ShowController::MirrorScope quiet(*controller);
        controller->setCues(std::move(cues));
        rig.forget();
    }
    const Cue& cue(const QString& number) const {
        for (const auto& c : controller->cues())
            if (c.number == number) return c;
        throw std::runtime_error("no cue " + number.toStdString());
    }

    // The cues that went on air, in order.
    std::vector<std::string> goes() const {
        std::vector<std::string> out;
        // The number runs from after the prefix to the next space: "go 12 0.5" gives "12". With no
        // second space, the huge count makes substr take the rest.
        for (const auto& call : rig.engine.calls)
            if (call.rfind("go ", 0) == 0) out.push_back(call.substr(3, call.find(' ', 3) - 3));
        return out;
    }
    // Unlike goes, keeps everything after the prefix, so further arguments in the call stay in the
    // entry.
    std::vector<std::string> fades() const {
        std::vector<std::string> out;
        for (const auto& call : rig.engine.calls)
            if (call.rfind("fadeOutCue ", 0) == 0) out.push_back(call.substr(11));
        return out;
    }
    int logCount(const QString& category, const QString& start) const {
        int n = 0;
        for (const auto& t : rig.logTexts(category)) n += t.startsWith(start);
        return n;
    }
};

// A timeline cue with events (time, target number, action).
struct Ev {
    double time;
    QString target;
    TimelineAction action = TimelineAction::go;
};

inline Cue generator(const QString& number) { return Rig::cue(number); }

inline Cue timeline(const QString& number, double length, std::vector<Ev> events, const std::vector<Cue>& targets,
                    EndAction end = EndAction::holdLastFrame) {
    Cue t = Rig::cue(number, CueKind::timeline);
    t.outPoint = length;
    t.endAction = end;
    for (const auto& e : events) {
        TimelineEvent ev;
        ev.time = e.time;
        ev.action = e.action;
        ev.cueID = QUuid::createUuid();  // a missing target unless found below
        // The timeline itself is not normally in targets, so an event aimed at its own number is
        // resolved here. A target with the same number would still override it below.
        if (e.target == number) ev.cueID = t.id;
        for (const auto& c : targets)
            if (c.number == e.target) ev.cueID = c.id;
        t.timeline.push_back(ev);
    }
    return t;
}

}  // namespace zevor::test
